// One run of a learner's program in the program's process: its phases,
// delay() and the run's own reports.
#include "scriptrun.h"

#include "memorywatch.h"
#include "shownlines.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSManagedValue>
#include <poll.h>
#include <unistd.h>

using Protocol::TOp;
using Protocol::TOpKind;

namespace {
// The prelude's counts of reactions, by index: a name would be made into
// the engine's string at every look, several times a call.
constexpr quint32 KRan = 0;
constexpr quint32 KFailed = 1;
} // namespace

TScriptRun::TScriptRun(std::shared_ptr<TRunState> AState, TLink &ALink, QJSEngine *AEngine, const QJSValue &APrelude)
    : S(std::move(AState)), FLink(ALink), FObjects(S, FLink), FEngine(AEngine), FPreludeFn(APrelude),
      FLines(ProgramLines(S->Code))
{
}

TScriptRun::~TScriptRun()
{
    FReactions = QJSValue();
    FRepeaters = QJSValue();
    FPrelude = QJSValue();
    FPreludeFn = QJSValue();
    FGlobal = QJSValue();
    FObjects.Release();
}

void TScriptRun::Exec()
{
    {
        std::lock_guard L(S->Lock);
        S->Engine = FEngine;
        if (S->Interrupting())
            FEngine->setInterrupted(true);
    }
    FGlobal = FEngine->globalObject();
    auto State = S;
    TLink *Link = &FLink;
    FMemory = std::make_unique<TMemoryWatch>([State] { State->Enter(TRunPhase::Stopping, TStopReason::Memory); },
                                             [Link] { Link->FlushAside(); });
    if (InstallPrelude() && Evaluate(S->Code) && !Ending()) {
        if (const QJSValue Setup = Global("setup"); !Setup.isCallable() || Invoke(Setup))
            MainLoop();
    }
    AwaitCarried();
    RunShutdown();
    FMemory.reset();
    S->Enter(TRunPhase::Ended);
    TOp End;
    End.Kind = TOpKind::Ended;
    Queue(End, true);
    FLink.Flush();
}

bool TScriptRun::Ending() const
{
    return S->Interrupting();
}

bool TScriptRun::InstallPrelude()
{
    if (!FPreludeFn.isCallable())
        return false;
    FPrelude = FPreludeFn.callWithInstance(FGlobal, {FEngine->newQObject(this)});
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    FRepeaters = FPrelude.property("rep");
    FReactions = FPrelude.property("reactions");
    FObjects.Bind(FEngine, FPrelude.property("idOf"), FPrelude.property("wrap"));
    for (int Id : std::as_const(S->FunctionHosts)) {
        const Protocol::TClassInfo *C = S->ClassOf(Id);
        if (!C)
            continue;
        const QStringList Names = ScriptMethods(*C);
        QJSValue Arr = FEngine->newArray(uint(Names.size()));
        for (int I = 0; I < Names.size(); ++I)
            Arr.setProperty(quint32(I), Names[I]);
        FPrelude.property("functions").call({Id, Arr, FObjects.Signatures(*C, Names)});
    }
    QJSValue Define = FPrelude.property("define");
    for (const auto &[Name, Id] : std::as_const(S->Named))
        Define.call({Name, FObjects.Wrap(Id)});
    return true;
}

QJSValue TScriptRun::Global(const char *AName) const
{
    return FGlobal.property(QLatin1String(AName));
}

bool TScriptRun::Evaluate(const QString &ACode)
{
    QStringList Trace;
    const QJSValue R = FEngine->evaluate(ACode, KProgramFile, 1, &Trace);
    // A thrown error comes with its trace; an interruption leaves none. (The
    // text may end in an error value that it did not throw.)
    return Settle(R, Trace, !Trace.isEmpty() || (R.isError() && Ending()), true) && RunReactions();
}

bool TScriptRun::CallProgram(const QJSValue &AFn, QJSValue &AError, QStringList &ATrace)
{
    QJSManagedValue(AFn, FEngine).call();
    if (!FEngine->hasError())
        return true;
    // evaluate() hands over a pending exception with the stack it was thrown
    // with, a thrown value that is not an error included.
    AError = FEngine->evaluate(QString(), QString(), 1, &ATrace);
    return false;
}

bool TScriptRun::Invoke(const QJSValue &AFn)
{
    QJSValue Error;
    QStringList Trace;
    const bool Returned = CallProgram(AFn, Error, Trace);
    const bool Ok = Settle(Error, Trace, !Returned, false) && RunReactions();
    FLink.Flush();
    return Ok;
}

bool TScriptRun::RunReactions()
{
    // shutdown() runs alone, as it does without the repeaters; a reaction
    // that waits does not run the others inside itself (each would nest one
    // more), as a repeater does not.
    if (FRepeatersOver || FInReactions)
        return true;
    FInReactions = true;
    // A reaction may make more: deliver until a pass runs none of them, and
    // once more, for a thenable of the program's own, whose then() the
    // engine calls in a pass of its own before its reaction.
    double Ran = FReactions.property(KRan).toNumber();
    for (int Quiet = 0; Quiet < 2 && !Ending();) {
        QCoreApplication::sendPostedEvents();
        const double Now = FReactions.property(KRan).toNumber();
        Quiet = Now == Ran ? Quiet + 1 : 0;
        Ran = Now;
    }
    FInReactions = false;
    // What stopped the run meanwhile (the memory it took, a call that
    // failed) is reported as after any call of the program's.
    if (!Settle(QJSValue(), {}, false, false))
        return false;
    if (Ending() || FReactions.property(KFailed).toNumber() == 0)
        return true;
    const QJSValue Unhandled = FReactions.property(QStringLiteral("unhandled")).call();
    if (!Unhandled.isArray())
        return true;
    const QJSValue Error = Unhandled.property(0);
    Report(DiagnoseError(Error, ErrorTrace(Error), FLines, false));
    S->Enter(TRunPhase::Stopping, TStopReason::Error);
    return false;
}

bool TScriptRun::Settle(const QJSValue &AError, const QStringList &ATrace, bool AFailed, bool AWholeProgram)
{
    if (S->Reason() == TStopReason::Memory && S->Phase() == TRunPhase::Stopping && !FMemoryReported) {
        FMemoryReported = true;
        Report(ReportOn(-1,
                        QStringLiteral("The program took more than %1 MB of memory and was stopped")
                            .arg(TMemoryWatch::Limit() / (1024 * 1024)),
                        FLines));
        return false;
    }
    if (!AFailed)
        return true;
    if (Ending())
        return false; // the error came from the interruption itself
    Report(DiagnoseError(AError, ATrace, FLines, AWholeProgram));
    S->Enter(TRunPhase::Stopping, TStopReason::Error);
    return false;
}

void TScriptRun::AwaitCarried()
{
    // A stopping run has nothing more to report.
    if (!S->Interrupting())
        FLink.Sync();
}

void TScriptRun::Report(const TErrorReport &AReport)
{
    TOp Op;
    Op.Kind = TOpKind::Report;
    Op.Line = AReport.Line;
    Op.Text = AReport.Message;
    Op.Text2 = AReport.Text;
    Queue(Op, true);
}

void TScriptRun::message(const QString &AText)
{
    QueueMessage(AText, false);
}

void TScriptRun::QueueMessage(const QString &AText, bool AAlways)
{
    TOp Op;
    Op.Kind = TOpKind::Print;
    // Cut here, so that neither the socket nor the bus carries what the
    // pane would not show.
    Op.Text = CutForShowing(AText);
    Queue(Op, AAlways);
}

void TScriptRun::MainLoop()
{
    auto NextLoop = TClock::now();
    while (!Ending()) {
        if (!RunDueRepeaters())
            return;
        // Looked up on every pass: the program may define loop() anew.
        const QJSValue Loop = Global("loop");
        const bool HasLoop = Loop.isCallable();
        const auto Now = TClock::now();
        if (HasLoop && Now >= NextLoop) {
            NextLoop = Now + KLoopPeriod;
            if (!Invoke(Loop))
                return;
            continue;
        }
        const auto Due = FScheduler.NextDue();
        if (!HasLoop && !Due)
            return; // nothing left to run: the program has finished
        auto First = HasLoop ? NextLoop : TClock::time_point::max();
        if (Due && *Due < First)
            First = *Due;
        auto Until = First;
        if (HasLoop && NextLoop <= First + KMerge)
            Until = std::max(Until, NextLoop);
        if (const auto Last = FScheduler.LatestDueBy(First + KMerge))
            Until = std::max(Until, *Last);
        WaitUntil(Until);
    }
}

void TScriptRun::BeforeShutdown(TStopReason AWhy)
{
    // Stop is a reset of the board: every pin falls back to LOW, before
    // shutdown() writes its own. A program that ended by itself or with an
    // error leaves the board as it was. The host counts the lines it
    // dropped with those dropped here.
    TOp Op;
    Op.Kind = TOpKind::Shutdown;
    Op.Flag = AWhy == TStopReason::User;
    {
        std::lock_guard L(S->Lock);
        Op.Count = quint32(std::min<size_t>(std::exchange(S->DroppedReports, 0), UINT32_MAX));
    }
    Queue(Op, true);
    FLink.Flush();
}

void TScriptRun::RunShutdown()
{
    // Entering shutdown() clears the interruption; a detached run goes no further.
    TStopReason Why;
    if (!S->EnterShutdown(Why))
        return;
    FRepeatersOver = true;
    BeforeShutdown(Why);
    const QJSValue Shutdown = Global("shutdown");
    if (!Shutdown.isCallable())
        return;
    // The host limits shutdown() to the give-up time, from Stop or from now.
    TOp Begins;
    Begins.Kind = TOpKind::ShutdownBegins;
    Queue(Begins, true);
    FLink.Flush();
    // shutdown() of a greedy program starts the count afresh from what the
    // program still holds.
    if (FMemoryReported) {
        FEngine->collectGarbage();
        FMemory->Rebase();
    }
    QJSValue Error;
    QStringList Trace;
    const bool Returned = CallProgram(Shutdown, Error, Trace);
    if (S->Phase() == TRunPhase::Stopping && S->Reason() == TStopReason::GivenUp) {
        // The interruption leaves no trace; a shutdown() cut in delay() knows its line.
        const int Line = Trace.isEmpty() ? FCutLine : DiagnoseError(Error, Trace, FLines, false).Line;
        Report(ReportOn(Line,
                        QStringLiteral("shutdown() did not end within %1 ms of Stop (or of its own start) and was "
                                       "stopped")
                            .arg(KGiveUpMs),
                        FLines));
        return;
    }
    if (Settle(Error, Trace, !Returned, false))
        AwaitCarried();
}

void TScriptRun::WaitUntil(TClock::time_point AUntil)
{
    FLink.Flush();
    for (;;) {
        {
            std::lock_guard L(S->Lock);
            S->TakeCutLocked();
            if (S->Interrupting())
                break;
            S->Waiting = TRunState::TWait::Time;
        }
        const auto Now = TClock::now();
        if (Now >= AUntil)
            break;
        // Rounded up, so that the wait never ends a little early.
        const auto Us = std::chrono::duration_cast<std::chrono::microseconds>(AUntil - Now).count();
        pollfd P{S->WakeFd, POLLIN, 0};
        const timespec T{time_t(Us / 1000000), long(Us % 1000000) * 1000 + 999};
        if (::ppoll(&P, 1, &T, nullptr) > 0) {
            uint64_t Count;
            [[maybe_unused]] const ssize_t D = ::read(S->WakeFd, &Count, sizeof Count);
        }
    }
    {
        std::lock_guard L(S->Lock);
        S->Waiting = TRunState::TWait::Nothing;
    }
}

bool TScriptRun::RunDueRepeaters()
{
    // A repeater that waits does not run the others inside itself, and
    // shutdown() runs alone.
    if (FInRepeater || FRepeatersOver)
        return true;
    FInRepeater = true;
    bool Ok = true;
    for (size_t I = 0; I < FScheduler.Count() && Ok && !Ending(); ++I)
        if (FScheduler.TakeDue(I, TClock::now()))
            if (const QJSValue Fn = FRepeaters.property(quint32(I)); Fn.isCallable())
                Ok = Invoke(Fn);
    FInRepeater = false;
    return Ok;
}

void TScriptRun::delay(double AMs)
{
    if (!(AMs > 0))
        AMs = 0;
    {
        // shutdown() marked at the give-up time is cut short here, even by
        // a delay() that would not wait.
        std::lock_guard L(S->Lock);
        S->TakeCutLocked();
    }
    // What the program set going before it waits runs now, as a wait lets it.
    if (!RunReactions())
        return;
    const auto Deadline = TClock::now() + std::chrono::duration_cast<TClock::duration>(
                                              std::chrono::duration<double, std::milli>(std::min(AMs, 1e12)));
    while (!Ending()) {
        if (!RunDueRepeaters())
            return; // a repeater failed: the run is stopping, and the program unwinds
        if (TClock::now() >= Deadline)
            return;
        auto Until = Deadline;
        if (const auto Due = FScheduler.NextDue(); Due && *Due < Until && !FInRepeater && !FRepeatersOver)
            Until = *Due;
        WaitUntil(Until);
    }
    if (S->Reason() == TStopReason::GivenUp && FCutLine < 0)
        FCutLine = CurrentLine(FEngine); // where the script waits
}

bool TScriptRun::key(int AKey)
{
    FLink.Poll();
    return AKey >= 0 && AKey < 8 && (FLink.Keys() >> AKey & 1);
}

void TScriptRun::digitalWrite(int APin, bool AHigh)
{
    if (APin < 0 || APin >= 20)
        return;
    TOp Op;
    Op.Kind = TOpKind::Pin;
    Op.Member = APin;
    Op.Flag = AHigh;
    Queue(Op);
}
