#pragma once

// What the run in the program's process shares between the engine's thread,
// the thread that hears the host's control commands and the memory watch:
// the set-up, the objects the script may use, and the run's phase.
//
// A run's phases, each entered only through TRunState::Enter (or, for the
// cut of shutdown(), CutShutdown and TakeCutLocked, which share its rules):
//
//   SetUp --start--> Running --Stop / memory / error--> Stopping
//                      |                                   |
//                      +-------- end ---------+------------+
//                                             v
//                                        InShutdown --give-up time / memory / error--> Stopping
//                                             |                                          |
//                                             +----------- end --------+-----------------+
//                                                                      v
//                                                                    Ended
//
// The repeaters run only while the phase is Running: shutdown() runs alone.
// Detached (the host is gone) may follow any phase.

#include "keptvalues.h"
#include "protocol.h"

#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

class QJSEngine;

enum class TRunPhase { SetUp, Running, Stopping, InShutdown, Ended, Detached };

// Why a run left Running, or shutdown(). Finished is given only to a run that
// nothing stopped; a later stop (the give-up time after Stop, the memory
// watch) replaces an earlier reason, so that the last one is reported.
enum class TStopReason { None, Finished, Error, User, Memory, GivenUp };

// The run's shared state. The set-up fields are the engine thread's; the
// phase is guarded by Lock.
class TRunState
{
public:
    TRunState();
    ~TRunState();

    // set-up, as the host described it; objects handed back during the run
    // are added by the engine's thread alone
    QString Code;
    QList<QPair<QString, int>> Named; // script name and object id, in order of adding
    QList<int> FunctionHosts;         // objects whose methods become global functions
    std::deque<Protocol::TClassInfo> Classes; // never moved: the run holds on to them
    std::vector<Protocol::TObjectInfo> Objects; // by id; Class -1 for an id not described

    std::mutex Lock;
    QJSEngine *Engine = nullptr;

    // What the engine's thread waits for, told by the control thread and
    // the memory watch through WakeFd (an eventfd that poll() can wait on
    // beside the data socket).
    enum class TWait { Nothing, Result, Room, Time };
    TWait Waiting = TWait::Nothing;
    int WakeFd = -1;
    size_t DroppedReports = 0; // messages refused once the run was stopping

    TKeptValues Kept; // see keptvalues.h; the engine's thread only

    TRunPhase Phase() const { return FPhase.load(); }
    TStopReason Reason() const { return FReason.load(); }
    // Neither running nor in shutdown(): the program is being interrupted or is gone.
    bool Interrupting() const
    {
        const TRunPhase P = FPhase.load();
        return P == TRunPhase::Stopping || P == TRunPhase::Detached;
    }

    // The worker, when the program's main part is over: enters InShutdown
    // and tells why the program stopped, in one step, so that a Stop
    // landing at that moment is never missed.
    bool EnterShutdown(TStopReason &AWhy);

    // The one place a run changes phase. Takes Lock. Interrupts the engine
    // when the phase is Stopping or Detached, and wakes the worker. False
    // when the change is not allowed from the present phase.
    bool Enter(TRunPhase APhase, TStopReason AReason = TStopReason::None);

    // shutdown()'s give-up time, told by the host. shutdown() waiting in
    // delay() is cut short at once; one running script is marked, and cut
    // short at its next delay(), so that its report names the line it waits
    // on wherever the give-up time found it. Called again on a marked run,
    // it cuts it short wherever it is, if delay() has not. True when it cut
    // or marked: shutdown() then has a last while to end.
    bool CutShutdown();
    // The worker in delay(), Lock held: takes the cut CutShutdown() marked.
    void TakeCutLocked();

    // Takes up the classes and objects the host describes; false for a
    // description that names a class it never gave.
    bool Describe(const QList<Protocol::TClassInfo> &AClasses, const QList<Protocol::TObjectInfo> &AObjects);
    // The class and name recorded for an id; null for none.
    const Protocol::TClassInfo *ClassOf(int AId, QString *AName = nullptr) const;

private:
    bool EnterLocked(TRunPhase APhase, TStopReason AReason);

    bool FCutMarked = false; // guarded by Lock
    std::atomic<TRunPhase> FPhase{TRunPhase::SetUp};
    std::atomic<TStopReason> FReason{TStopReason::None};
};

using Protocol::KGiveUpMs;
