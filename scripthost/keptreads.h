#pragma once

// The host's side of the kept reads (the program's side: keptvalues.h). A
// property whose change announcement (its notify signal) fires for every way
// it can change may be kept by the program once read; the host watches the
// object and tells the program to forget its values when it announces a
// change. A property without one always makes the round trip.
#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>

class QMetaProperty;

class TKeptWatch : public QObject
{
    Q_OBJECT

public:
    // AForget: the program must forget the values of object AId.
    explicit TKeptWatch(std::function<void(int)> AForget) : FForget(std::move(AForget)) {}

    // After AProp of AObject (id AId) was read: whether the program may keep it.
    bool Keep(QObject *AObject, int AId, const QMetaProperty &AProp);

private slots:
    void Changed();

private:
    std::function<void(int)> FForget;
    QHash<QObject *, int> FIds;             // watched objects and their ids
    QSet<QPair<QObject *, int>> FConnected; // object and change signal, connected once
};
