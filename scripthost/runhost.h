#pragma once

// The engine of one module window: prepares runs, starts each in a process
// of its own (programrun.h), stops them, and starts the next once the last
// one is over.
#include <QObject>
#include <QPointer>

class QWidget;
class TPinBoard;
class TProgramRun;
struct ICore;

class TScriptHost : public QObject
{
public:
    TScriptHost(QWidget *AWindow, ICore *ACore);
    // The window goes: its run's process is killed at once.
    ~TScriptHost() override;

    void Prepare();
    void AddGlobalFunctions(const QMetaObject *AClass);
    void AddObject(QObject *AObject, const QString &AName);
    void ObjectCreated(QObject *AObject);
    void Start(const QString &ACode);
    void Stop();

private:
    TProgramRun *NewRun();
    TProgramRun &Prepared();
    void Launch(TProgramRun *ARun, const QString &ACode);
    void Over(TProgramRun *ARun);

    ICore *FCore;
    QPointer<TPinBoard> FPins;
    TProgramRun *FPrepared = nullptr;
    TProgramRun *FPending = nullptr; // starts when the current run is over
    QString FPendingCode;
    TProgramRun *FCurrent = nullptr; // running, or ending
};
