#pragma once

// Watches the process's memory from outside the script while a run goes:
// a program that allocates without bound is stopped before it takes the
// machine down, whether it allocates in a loop or inside one built-in call.
// It looks each time the run's thread has spent another KPeriod of CPU
// (memory grows only while the program runs): a program that waits between
// short runs, as a game's repeaters do, wakes it seldom, and one that runs
// on is looked at as often as by a clock.
#include <QtGlobal>
#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

class TMemoryWatch
{
public:
    // Calls AOnExceeded (on the watch's own thread) when the process holds
    // more than Limit() above what it held when the watch began or was
    // last rebased. Stops watching once it has called. AOnLook, if given,
    // is called at every look while the program runs (the run sends what
    // a program that never waits has done).
    explicit TMemoryWatch(std::function<void()> AOnExceeded, std::function<void()> AOnLook = {});
    ~TMemoryWatch();

    // Counts from what the process holds now, and watches again.
    void Rebase();

    // What a run may take above its start, as the host set it (SetLimit).
    static qint64 Limit();
    static void SetLimit(qint64 ABytes);
    // The process's resident memory in bytes; 0 when it cannot be read.
    static qint64 ResidentBytes();

private:
    void Watch();
    qint64 Resident();

    std::function<void()> FOnExceeded;
    std::function<void()> FOnLook;
    std::mutex FLock;
    qint64 FBase = 0;
    bool FArmed = true;
    std::atomic<bool> FEnd{false};
    clockid_t FRunClock{};               // the CPU time of the run's thread
    int FStatm = -1;                     // /proc/self/statm, kept open
    std::thread FThread;
};
