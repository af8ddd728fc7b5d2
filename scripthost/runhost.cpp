// The engine of one module window: its runs, one after the other.
#include "runhost.h"

#include "controls.h"
#include "debugtrace.h"
#include "programprocess.h"
#include "programrun.h"

#include <QWidget>

TScriptHost::TScriptHost(QWidget *AWindow, ICore *ACore)
    : QObject(AWindow), FCore(ACore), FPins(TPinBoard::For(AWindow))
{
    // A process waits warm for the first Run.
    ProgramProcesses::Prepare();
}

TScriptHost::~TScriptHost()
{
    // The runs go with this object, their processes killed at once.
    delete FCurrent;
    delete FPending;
    delete FPrepared;
}

void TScriptHost::Prepare()
{
    Stop();
    delete FPrepared;
    FPrepared = NewRun();
}

void TScriptHost::AddGlobalFunctions(const QMetaObject *AClass)
{
    if (!AClass)
        return;
    QObject *I = AClass->newInstance();
    if (!I)
        I = AClass->newInstance(Q_ARG(QObject *, nullptr));
    if (!I) {
        DebugTrace(QStringLiteral("AddGlobalFunctions - %1 has no invokable constructor\r\n")
                       .arg(QString::fromLatin1(AClass->className())));
        return;
    }
    auto &R = Prepared();
    R.OwnedInstances.push_back(I);
    R.FunctionHosts << R.Objects.Add(I);
}

void TScriptHost::AddObject(QObject *AObject, const QString &AName)
{
    if (!AObject || AName.isEmpty())
        return;
    auto &R = Prepared();
    R.Named << qMakePair(AName, R.Objects.Add(AObject, AName));
}

void TScriptHost::ObjectCreated(QObject *AObject)
{
    // During a call from the script the object belongs to that run.
    if (TProgramRun *D = TProgramRun::Draining; D && (D == FCurrent))
        D->Objects.Add(AObject);
    else if (FCurrent)
        FCurrent->Objects.Add(AObject);
    else
        Prepared().Objects.Add(AObject);
}

void TScriptHost::Start(const QString &ACode)
{
    TProgramRun *R = FPrepared ? std::exchange(FPrepared, nullptr) : NewRun();
    Stop();
    if (!FCurrent) {
        Launch(R, ACode);
    } else {
        FPending = R;
        FPendingCode = ACode;
    }
}

void TScriptHost::Stop()
{
    delete std::exchange(FPending, nullptr);
    if (FCurrent)
        FCurrent->Stop();
}

TProgramRun *TScriptHost::NewRun()
{
    return new TProgramRun(this, FCore, FPins);
}

TProgramRun &TScriptHost::Prepared()
{
    if (!FPrepared)
        FPrepared = NewRun();
    return *FPrepared;
}

void TScriptHost::Launch(TProgramRun *ARun, const QString &ACode)
{
    // A new run powers the board up afresh.
    if (FPins)
        FPins->Reset();
    FCurrent = ARun;
    ARun->OnOver = [this, ARun] { Over(ARun); };
    ARun->Start(ACode);
}

void TScriptHost::Over(TProgramRun *ARun)
{
    if (ARun != FCurrent)
        return;
    FCurrent = nullptr;
    // Its last call may be on the stack yet.
    ARun->deleteLater();
    if (FPending) {
        TProgramRun *P = std::exchange(FPending, nullptr);
        Launch(P, FPendingCode);
    }
}
