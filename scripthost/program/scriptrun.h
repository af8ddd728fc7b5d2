#pragma once

// One run of a learner's program in the program's process: the engine and
// its prelude, the order of the phases (the program's text, setup(), loop()
// and the repeaters, shutdown()), delay() and the run's own reports.
#include "link.h"
#include "diagnostics.h"
#include "scheduler.h"
#include "scriptobjects.h"

#include <QJSValue>
#include <QObject>
#include <chrono>
#include <memory>

class QJSEngine;
class TMemoryWatch;

// Made on the engine's thread once the set-up has come. Its invokable
// methods are the engine's side of the script's globals; the prelude holds
// the only reference to them, so the program cannot reach them directly.
class TScriptRun : public QObject
{
    Q_OBJECT

public:
    // AEngine has evaluated the prelude's text to APrelude (the process does
    // so while it waits for its run, to start at once).
    TScriptRun(std::shared_ptr<TRunState> AState, TLink &ALink, QJSEngine *AEngine, const QJSValue &APrelude);
    ~TScriptRun() override;

    // The whole run: program text, setup(), loop() and repeaters, shutdown().
    void Exec();

    // loop() starts at most once a millisecond, so that a loop() that never
    // waits does not spin a core.
    static constexpr std::chrono::microseconds KLoopPeriod{1000};
    // What falls due this close together is run after one wake: the first
    // waits for the last, and a wake is saved for each one merged.
    static constexpr std::chrono::microseconds KMerge{500};

    Q_INVOKABLE QJSValue get(int AId, int AProp) { return FObjects.Get(AId, AProp); }
    Q_INVOKABLE void set(int AId, int AProp, const QJSValue &AValue) { FObjects.Set(AId, AProp, AValue); }
    Q_INVOKABLE QJSValue call(int AId, const QString &AName, const QJSValue &AArgs)
    {
        return FObjects.Call(AId, AName, AArgs);
    }
    Q_INVOKABLE bool key(int AKey);
    Q_INVOKABLE void digitalWrite(int APin, bool AHigh);
    Q_INVOKABLE void delay(double AMs);
    Q_INVOKABLE int addRepeater(double AMicroseconds) { return FScheduler.Add(AMicroseconds); }
    Q_INVOKABLE void setRepeaterActive(int AId, bool AActive) { FScheduler.SetActive(AId, AActive); }
    Q_INVOKABLE double repeaterInterval(int AId) { return FScheduler.Interval(AId); }
    Q_INVOKABLE void setRepeaterInterval(int AId, double AMicroseconds) { FScheduler.SetInterval(AId, AMicroseconds); }
    Q_INVOKABLE bool repeaterEnabled(int AId) { return FScheduler.Enabled(AId); }
    Q_INVOKABLE void setRepeaterEnabled(int AId, bool AEnabled) { FScheduler.SetEnabled(AId, AEnabled); }
    Q_INVOKABLE void message(const QString &AText);

private:
    bool InstallPrelude();
    // Runs the program's text; reports an uncaught error. False ends the run.
    bool Evaluate(const QString &ACode);
    // Calls the program's function AFn: setup(), loop(), a repeater's or
    // shutdown(). On an uncaught error, AError and ATrace hold it and its
    // stack, and the result is false.
    bool CallProgram(const QJSValue &AFn, QJSValue &AError, QStringList &ATrace);
    // CallProgram, then Settle; what the call did goes to the host as one
    // frame. False ends the run.
    bool Invoke(const QJSValue &AFn);
    // After the program ran: reports what stopped it (the memory it took) or
    // AError (with its stack ATrace) unless the run is being stopped. A call
    // that failed at the host was reported there, and stopped the run.
    // False if anything failed.
    bool Settle(const QJSValue &AError, const QStringList &ATrace, bool AFailed, bool AWholeProgram);
    // Waits until the host has carried out what the program did, so that a
    // call of the program's last lines that fails stops it before shutdown().
    void AwaitCarried();
    // Runs the promise reactions that are due: the engine posts each one to
    // this thread as an event, and this thread runs no event loop. An error
    // that one threw and no reaction took up is reported, and the run stops:
    // false then.
    bool RunReactions();
    QJSValue Global(const char *AName) const;
    void MainLoop();
    void RunShutdown();
    // Queued ahead of shutdown(): Stop's reset of the board, and how many of
    // the program's lines Stop kept from the pane.
    void BeforeShutdown(TStopReason AWhy);
    // Calls the repeaters that are due once each. False: one failed.
    bool RunDueRepeaters();
    void WaitUntil(TClock::time_point AUntil);
    bool Ending() const;
    void Report(const TErrorReport &AReport);
    // Queues a line for the message pane; AAlways: the engine's own, even
    // while the run is being stopped.
    void QueueMessage(const QString &AText, bool AAlways);
    void Queue(const Protocol::TOp &AOp, bool AAlways = false) { FLink.Queue(AOp, AAlways); }

    std::shared_ptr<TRunState> S;
    TLink &FLink;
    TScriptObjects FObjects;
    TScheduler FScheduler;
    std::unique_ptr<TMemoryWatch> FMemory;
    QJSEngine *FEngine = nullptr;
    QJSValue FGlobal;
    QJSValue FPreludeFn; // the prelude's function, evaluated
    QJSValue FPrelude; // the prelude's exports
    QJSValue FRepeaters; // the repeaters' functions, by id
    QJSValue FReactions; // the prelude's count of reactions run and of errors they threw
    QStringList FLines; // the program's lines, for "ErrorText"
    bool FMemoryReported = false;
    bool FInRepeater = false;
    bool FInReactions = false;
    bool FRepeatersOver = false; // the program's main part is over: shutdown() runs alone
    int FCutLine = -1; // where shutdown() waited when the give-up time cut it short
};
