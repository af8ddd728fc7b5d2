// The benchmarks' two ways of letting the event loop run.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

// Runs the event loop until ADone() holds, looking after every pass, so that
// the moment it first holds is timed (QTest::qWaitFor sleeps 10 ms between
// passes, which the web engine's start-up feels most: a cold start measured
// 2.8 s instead of 0.1 s with it). False when ATimeoutMs passed first.
inline bool Until(const std::function<bool()> &ADone, int ATimeoutMs = 10000)
{
    QElapsedTimer T;
    T.start();
    while (!ADone()) {
        if (T.elapsed() > ATimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Runs the event loop for AMs, sleeping while nothing happens, as the
// application does, so that CPU figures are the program's and not a busy
// wait's.
inline void Pump(int AMs)
{
    QEventLoop Loop;
    QTimer::singleShot(AMs, &Loop, &QEventLoop::quit);
    Loop.exec();
}

// The processes this one started that still run (the learner's program runs
// in one of its own), by process id.
inline QList<int> ChildProcesses()
{
    QList<int> Pids;
    const QDir Proc(QStringLiteral("/proc"));
    for (const QString &Pid : Proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile Stat(Proc.filePath(Pid + QStringLiteral("/stat")));
        if (!Pid.front().isDigit() || !Stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray Line = Stat.readAll();
        const QList<QByteArray> F = Line.mid(Line.lastIndexOf(')') + 2).split(' ');
        if (F.size() > 2 && F[1].toInt() == getpid())
            Pids << Pid.toInt();
    }
    return Pids;
}

// CPU seconds of this process and every process it started, those still
// running and those ended and reaped, so that a difference of two readings
// is what the host and the program's process took together in between.
inline double CpuSecondsWithPrograms()
{
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    double S = double(T.tv_sec) + double(T.tv_nsec) / 1e9;
    rusage U{};
    getrusage(RUSAGE_CHILDREN, &U);
    S += double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) + double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
    const double Tick = double(sysconf(_SC_CLK_TCK));
    for (int Pid : ChildProcesses()) {
        QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
        if (!Stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray Line = Stat.readAll();
        const QList<QByteArray> F = Line.mid(Line.lastIndexOf(')') + 2).split(' ');
        if (F.size() > 12)
            S += double(F[11].toLongLong() + F[12].toLongLong()) / Tick;
    }
    return S;
}
