// The program's processes: started, kept spare, ended and reaped.
#include "programprocess.h"

#include "debugtrace.h"
#include "protocol.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The host's environment, handed unchanged to each program's process by posix_spawn below.
extern char **environ;

namespace {

// The one warm process waiting for a run, with the executable it was started from, so that Prepare
// can tell when KB_SCRIPT_PROGRAM has changed and the spare must be replaced.
struct TSpare
{
    TProgramProcess Process;
    QString Executable;
};

TSpare &Spare()
{
    static TSpare S;
    return S;
}

// Leaves AFd at -1, so calling it again on the same field, as Kill then Release may, closes
// nothing twice.
void CloseFd(int &AFd)
{
    if (AFd >= 0)
        ::close(AFd);
    AFd = -1;
}

// A descriptor that becomes readable when APid ends, or -1 when pidfd_open fails; ReapLater and
// the run's exit watch treat -1 as having no way to hear of the end.
int PidFdOf(pid_t APid)
{
    return int(::syscall(SYS_pidfd_open, APid, 0));
}

// Reaps the processes let go of, as each ends, on the user-interface thread.
void ReapLater(pid_t APid, int APidFd)
{
    if (APidFd < 0) {
        // No way to hear of its end: a last look, then the system's init takes it when we go.
        ::waitpid(APid, nullptr, WNOHANG);
        return;
    }
    // Owned by the application: one still waiting when it ends goes with it.
    auto *N = new QSocketNotifier(APidFd, QSocketNotifier::Read, QCoreApplication::instance());
    // The notifier fires once the pidfd is readable; waitpid returning 0 means the child is not
    // reapable yet, so it waits on. The notifier is deleted later rather than at once because it
    // is the object emitting this signal.
    QObject::connect(N, &QSocketNotifier::activated, N, [N, APid, APidFd] {
        if (::waitpid(APid, nullptr, WNOHANG) == 0)
            return;
        N->setEnabled(false);
        N->deleteLater();
        ::close(APidFd);
    });
}

// Each socket pair is made close-on-exec, so only the two copies put at the protocol's fixed
// descriptors by dup2 survive into the program. The host's pid goes to the program as its only
// argument. Any failure returns P with Pid -1, which Started() reports as not started.
TProgramProcess Start(const QString &AExecutable)
{
    TProgramProcess P;
    int Data[2], Control[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Data) != 0)
        return P;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Control) != 0) {
        ::close(Data[0]);
        ::close(Data[1]);
        return P;
    }
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Data[1], Protocol::KDataFd);
    posix_spawn_file_actions_adddup2(&Actions, Control[1], Protocol::KControlFd);
    // The program's process takes no signal the host blocks or ignores.
    posix_spawnattr_t Attr;
    posix_spawnattr_init(&Attr);
    sigset_t None, All;
    sigemptyset(&None);
    sigfillset(&All);
    // An empty mask and every signal reset to its default, so the child does not inherit the
    // host's blocked or ignored signals.
    posix_spawnattr_setsigmask(&Attr, &None);
    posix_spawnattr_setsigdefault(&Attr, &All);
    posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const QByteArray Exe = QFile::encodeName(AExecutable);
    const QByteArray Parent = QByteArray::number(qint64(::getpid()));
    char *Argv[] = {const_cast<char *>(Exe.constData()), const_cast<char *>(Parent.constData()), nullptr};
    pid_t Pid = -1;
    const int Error = posix_spawn(&Pid, Exe.constData(), &Actions, &Attr, Argv, environ);
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attr);
    ::close(Data[1]);
    ::close(Control[1]);
    if (Error != 0) {
        DebugTrace(QStringLiteral("ScriptHost - cannot start %1: %2\r\n").arg(AExecutable, QString::fromLocal8Bit(strerror(Error))));
        ::close(Data[0]);
        ::close(Control[0]);
        return P;
    }
    ::fcntl(Data[0], F_SETFL, ::fcntl(Data[0], F_GETFL) | O_NONBLOCK);
    P.Pid = Pid;
    P.Data = Data[0];
    P.Control = Control[0];
    P.PidFd = PidFdOf(Pid);
    return P;
}

} // namespace

QString ProgramProcesses::Executable()
{
    const QString Override = qEnvironmentVariable("KB_SCRIPT_PROGRAM");
    if (!Override.isEmpty())
        return Override;
    Dl_info Info{};
    // dladdr names the file of the loaded library holding this function, so the program is looked
    // for in the same directory.
    if (!dladdr(reinterpret_cast<void *>(&ProgramProcesses::Executable), &Info) || !Info.dli_fname)
        return QStringLiteral("kitebench-program");
    return QFileInfo(QFile::decodeName(Info.dli_fname)).absolutePath() + QStringLiteral("/kitebench-program");
}

void ProgramProcesses::Prepare()
{
    TSpare &S = Spare();
    const QString Exe = Executable();
    // A spare started from another executable is killed, and the branch below starts one from the
    // current path.
    if (S.Process.Started() && S.Executable != Exe)
        Kill(S.Process);
    if (!S.Process.Started()) {
        S.Process = Start(Exe);
        S.Executable = Exe;
    }
}

TProgramProcess ProgramProcesses::Take()
{
    Prepare();
    // The exchange empties the spare slot, so the second Prepare starts a replacement for the
    // process handed out.
    TProgramProcess P = std::exchange(Spare().Process, TProgramProcess{});
    int Status = 0;
    // Ended has reaped a dead spare, so Release closes its pidfd directly rather than waiting on
    // it.
    if (P.Started() && Ended(P, Status)) {
        // The spare died while it waited (killed from outside): start afresh.
        Release(P);
        P = Start(Executable());
    }
    Prepare();
    return P;
}

void ProgramProcesses::Kill(TProgramProcess &AProcess)
{
    if (AProcess.Pid > 0)
        ::kill(AProcess.Pid, SIGKILL);
    Release(AProcess);
}

void ProgramProcesses::Release(TProgramProcess &AProcess)
{
    CloseFd(AProcess.Data);
    CloseFd(AProcess.Control);
    if (AProcess.Pid > 0)
        ReapLater(AProcess.Pid, AProcess.PidFd);
    else
        CloseFd(AProcess.PidFd);
    AProcess = TProgramProcess{};
}

bool ProgramProcesses::Ended(TProgramProcess &AProcess, int &AStatus)
{
    // A process that never started or was already reaped counts as ended.
    if (AProcess.Pid <= 0)
        return true;
    const pid_t R = ::waitpid(AProcess.Pid, &AStatus, WNOHANG);
    if (R == 0)
        return false;
    // waitpid failed, for example when the child was reaped already, so there is no status to
    // report.
    if (R < 0)
        AStatus = 0;
    AProcess.Pid = -1; // reaped
    return true;
}
