// The run's shared state: its phase, and its objects by id.
#include "runstate.h"

#include <QJSEngine>
#include <sys/eventfd.h>
#include <unistd.h>

// Each phase change adds one to this eventfd. It is non-blocking, so the write in EnterLocked
// never stalls the thread changing phase; if eventfd fails, WakeFd stays negative and those writes
// just fail.
TRunState::TRunState() : WakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TRunState::~TRunState()
{
    if (WakeFd >= 0)
        ::close(WakeFd);
}

bool TRunState::Enter(TRunPhase APhase, TStopReason AReason)
{
    std::lock_guard L(Lock);
    return EnterLocked(APhase, AReason);
}

bool TRunState::EnterShutdown(TStopReason &AWhy)
{
    std::lock_guard L(Lock);
    AWhy = FReason.load();
    return EnterLocked(TRunPhase::InShutdown, TStopReason::Finished);
}

// Outside InShutdown, an unmarked run ignores the cut and returns false. In InShutdown, a worker
// waiting in delay() is stopped at once; otherwise the run is marked. A second call on a marked
// run forces Stopping.
bool TRunState::CutShutdown()
{
    std::lock_guard L(Lock);
    if (FCutMarked) {
        FCutMarked = false;
        EnterLocked(TRunPhase::Stopping, TStopReason::GivenUp);
        return true;
    }
    if (FPhase.load() != TRunPhase::InShutdown)
        return false;
    // In shutdown(), the worker waits for the time only in delay().
    if (Waiting != TWait::Time || !EnterLocked(TRunPhase::Stopping, TStopReason::GivenUp))
        FCutMarked = true;
    return true;
}

void TRunState::TakeCutLocked()
{
    if (FCutMarked && FPhase.load() == TRunPhase::InShutdown)
        EnterLocked(TRunPhase::Stopping, TStopReason::GivenUp);
}

bool TRunState::EnterLocked(TRunPhase APhase, TStopReason AReason)
{
    // No case allows SetUp, so a run never goes back to set-up.
    const TRunPhase From = FPhase.load();
    bool Allowed = false;
    switch (APhase) {
    case TRunPhase::SetUp:
        break;
    case TRunPhase::Running:
        Allowed = From == TRunPhase::SetUp;
        break;
    case TRunPhase::Stopping:
        // Stop, the memory watch and the program's own error interrupt the
        // program; once shutdown() runs, Stop no longer does.
        Allowed = From == TRunPhase::Running || (From == TRunPhase::InShutdown && AReason != TStopReason::User);
        break;
    case TRunPhase::InShutdown:
        Allowed = From == TRunPhase::Running || From == TRunPhase::Stopping;
        break;
    case TRunPhase::Ended:
        Allowed = From != TRunPhase::Ended && From != TRunPhase::Detached;
        break;
    case TRunPhase::Detached:
        Allowed = From != TRunPhase::Detached;
        break;
    }
    if (!Allowed)
        return false;
    FPhase = APhase;
    // Stopping always replaces the reason, so the last stop is the one reported. Other phases only
    // fill an empty reason.
    if (AReason != TStopReason::None && (APhase == TRunPhase::Stopping || FReason.load() == TStopReason::None))
        FReason = AReason;
    if (Engine) {
        if (APhase == TRunPhase::Stopping || APhase == TRunPhase::Detached)
            Engine->setInterrupted(true);
        else if (APhase == TRunPhase::InShutdown)
            Engine->setInterrupted(false); // shutdown() runs even after Stop
    }
    const uint64_t One = 1;
    // The write's result is ignored: it only wakes a worker polling WakeFd.
    [[maybe_unused]] const ssize_t N = ::write(WakeFd, &One, sizeof One);
    return true;
}

bool TRunState::Describe(const QList<Protocol::TClassInfo> &AClasses, const QList<Protocol::TObjectInfo> &AObjects)
{
    // The classes are appended first, so objects may name classes given in this same call. Because
    // Classes is a deque, pointers already handed out stay valid.
    Classes.insert(Classes.end(), AClasses.begin(), AClasses.end());
    for (const Protocol::TObjectInfo &O : AObjects) {
        // The id cap keeps a bad description from forcing a huge resize.
        if (O.Id < 0 || O.Id > 1000000 || O.Class < 0 || size_t(O.Class) >= Classes.size())
            return false;
        // Skipped ids keep their default entry; per runstate.h that is Class -1, which ClassOf
        // rejects.
        if (size_t(O.Id) >= Objects.size())
            Objects.resize(size_t(O.Id) + 1);
        Objects[size_t(O.Id)] = O;
    }
    return true;
}

const Protocol::TClassInfo *TRunState::ClassOf(int AId, QString *AName) const
{
    if (AId < 0 || size_t(AId) >= Objects.size() || Objects[size_t(AId)].Class < 0)
        return nullptr;
    const Protocol::TObjectInfo &O = Objects[size_t(AId)];
    if (AName)
        *AName = O.Name;
    return &Classes[size_t(O.Class)];
}
