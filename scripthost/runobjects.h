#pragma once

// The objects of one run at the host, by their id in the run: those the
// module added, those its calls handed back, and their classes, with what
// the program has been told of them and what the host's decoder accepts.
#include "protocol.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <vector>

class TRunObjects
{
public:
    // Registers AObject (once) and returns its id; -1 for null.
    int Add(QObject *AObject, const QString &AName = {});
    // The live object of an id, or null (an unknown id, or freed).
    QObject *At(int AId) const;

    const Protocol::TSchema &Schema() const { return FSchema; }
    // The classes and objects the program has not been told of yet, now told.
    void TakeNew(QList<Protocol::TClassInfo> &AClasses, QList<Protocol::TObjectInfo> &AObjects);

private:
    struct TEntry
    {
        QPointer<QObject> Obj;
        QString Name; // script name, or the class name for objects handed back
    };
    std::vector<TEntry> FObjects;
    std::vector<const QMetaObject *> FClasses;
    Protocol::TSchema FSchema;
    qsizetype FToldClasses = 0;
    size_t FToldObjects = 0;
};
