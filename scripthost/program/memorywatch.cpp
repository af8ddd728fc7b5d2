// Watches the process's memory while a run goes.
#include "memorywatch.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace {
// Often enough that a program doubling a string cannot get far past the
// limit between two looks: every 10 ms of the run's CPU.
constexpr long KPeriodNs = 10'000'000;
// The signal of the CPU-time timer, taken by the watch's thread alone.
int LookSignal()
{
    return SIGRTMIN + 3;
}

// The resident set from the text of statm: its second field, in pages.
qint64 ResidentFrom(const char *AText)
{
    char *End = nullptr;
    std::strtoll(AText, &End, 10);
    const long long Pages = std::strtoll(End, nullptr, 10);
    return Pages > 0 ? Pages * sysconf(_SC_PAGESIZE) : 0;
}
} // namespace

TMemoryWatch::TMemoryWatch(std::function<void()> AOnExceeded, std::function<void()> AOnLook)
    : FOnExceeded(std::move(AOnExceeded)), FOnLook(std::move(AOnLook))
{
    FStatm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    FBase = Resident();
    if (pthread_getcpuclockid(pthread_self(), &FRunClock) != 0)
        FRunClock = CLOCK_MONOTONIC; // a clock's period, as good if dearer
    // The watch's thread starts with the signal blocked: one sent before it
    // waits is kept for it, not taken by the default action.
    sigset_t Set, Was;
    sigemptyset(&Set);
    sigaddset(&Set, LookSignal());
    pthread_sigmask(SIG_BLOCK, &Set, &Was);
    FThread = std::thread([this] {
        pthread_setname_np(pthread_self(), "ScriptMemory");
        Watch();
    });
    pthread_sigmask(SIG_SETMASK, &Was, nullptr);
}

TMemoryWatch::~TMemoryWatch()
{
    FEnd = true;
    pthread_kill(FThread.native_handle(), LookSignal());
    FThread.join();
    if (FStatm >= 0)
        ::close(FStatm);
}

void TMemoryWatch::Rebase()
{
    const qint64 Now = Resident();
    std::lock_guard L(FLock);
    FBase = Now;
    FArmed = true;
}

namespace {
std::atomic<qint64> GLimit{qint64(1024) * 1024 * 1024};
}

qint64 TMemoryWatch::Limit()
{
    return GLimit.load();
}

void TMemoryWatch::SetLimit(qint64 ABytes)
{
    if (ABytes > 0)
        GLimit = ABytes;
}

qint64 TMemoryWatch::ResidentBytes()
{
    FILE *F = std::fopen("/proc/self/statm", "r");
    if (!F)
        return 0;
    char Text[128] = {};
    const size_t N = std::fread(Text, 1, sizeof Text - 1, F);
    std::fclose(F);
    return N > 0 ? ResidentFrom(Text) : 0;
}

qint64 TMemoryWatch::Resident()
{
    if (FStatm < 0)
        return ResidentBytes();
    char Text[128] = {};
    const ssize_t N = ::pread(FStatm, Text, sizeof Text - 1, 0);
    return N > 0 ? ResidentFrom(Text) : 0;
}

void TMemoryWatch::Watch()
{
    // The timer's signal is sent to this thread alone, which has it blocked
    // and waits for it.
    sigset_t Set;
    sigemptyset(&Set);
    sigaddset(&Set, LookSignal());
    sigevent Ev{};
    Ev.sigev_notify = SIGEV_THREAD_ID;
    Ev.sigev_signo = LookSignal();
    Ev._sigev_un._tid = gettid();
    timer_t Timer{};
    const bool Timed = timer_create(FRunClock, &Ev, &Timer) == 0;
    if (Timed) {
        const itimerspec Every{{0, KPeriodNs}, {0, KPeriodNs}};
        timer_settime(Timer, 0, &Every, nullptr);
    }
    const qint64 Limit = TMemoryWatch::Limit();
    const timespec Backstop{0, KPeriodNs}; // without the timer, a clock's period
    while (!FEnd) {
        siginfo_t Info;
        sigtimedwait(&Set, &Info, Timed ? nullptr : &Backstop);
        if (FEnd)
            break;
        if (FOnLook)
            FOnLook();
        std::unique_lock L(FLock);
        if (!FArmed)
            continue;
        const qint64 Base = FBase;
        L.unlock();
        const qint64 Now = Resident();
        L.lock();
        if (FArmed && Base == FBase && Now > Base + Limit) {
            FArmed = false;
            L.unlock();
            FOnExceeded();
        }
    }
    if (Timed)
        timer_delete(Timer);
}
