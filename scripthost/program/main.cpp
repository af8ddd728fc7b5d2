// kitebench-program: the learner's program in a process of its own, one
// process a run. Started ahead of its run by libScriptHost, it makes its
// engine and evaluates the prelude, then waits for the set-up; it runs the
// program, tells the host the run is over and ends. It ends at once when
// the host goes: its control socket reaches its end, and the kernel kills it
// when the process that started it dies.
#include "link.h"
#include "memorywatch.h"
#include "protocol.h"
#include "runstate.h"
#include "scriptrun.h"

#include <QCoreApplication>
#include <QFile>
#include <QJSEngine>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

const QString KPreludeFile = QStringLiteral("kitebench-engine.js");

QString PreludeText()
{
    QFile F(QStringLiteral(":/scripthost/prelude.js"));
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

// A command that came before the run began waits for it.
std::mutex GEarlyLock;
char GEarly = 0;

void Obey(TRunState &S, char ACommand)
{
    switch (Protocol::TControl(ACommand)) {
    case Protocol::TControl::Stop:
        S.Enter(TRunPhase::Stopping, TStopReason::User);
        break;
    case Protocol::TControl::Fail:
        S.Enter(TRunPhase::Stopping, TStopReason::Error);
        break;
    case Protocol::TControl::Cut:
        S.CutShutdown();
        break;
    }
}

// The control thread: the host's commands, heard however busy the program is.
void Listen(std::shared_ptr<TRunState> S)
{
    pthread_setname_np(pthread_self(), "ScriptControl");
    for (;;) {
        char C = 0;
        const ssize_t N = ::read(Protocol::KControlFd, &C, 1);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            ::_exit(0); // the host has gone, or let this run go
        {
            std::lock_guard L(GEarlyLock);
            if (S->Phase() == TRunPhase::SetUp) {
                if (GEarly != char(Protocol::TControl::Stop)) // Stop outranks the rest
                    GEarly = C;
                continue;
            }
        }
        Obey(*S, C);
    }
}

// A backstop under the memory watch: an allocation far past its limit fails
// in the process itself, which then ends (the host reports how).
void LimitMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    return; // the sanitizer's own mappings count too, and far beyond any limit of ours
#endif
    const rlim_t Limit = rlim_t(TMemoryWatch::Limit()) * 2 + (rlim_t(1) << 30);
    rlimit R{Limit, Limit};
    setrlimit(RLIMIT_DATA, &R);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// A signal that ends the process ends it as it would without the sanitizer,
// so that the host sees and reports it as such.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:handle_sigill=0";
}
#endif

int main(int argc, char **argv)
{
    // The host passes its process id: a host that died before the kernel
    // was told to follow it is noticed here.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 2 || QByteArray(argv[1]).toLongLong() != getppid())
        return 1;
    signal(SIGPIPE, SIG_IGN);
    QCoreApplication App(argc, argv);

    auto S = std::make_shared<TRunState>();
    std::thread(Listen, S).detach();
    QJSEngine *Engine = new QJSEngine;
    const QJSValue Prelude = Engine->evaluate(PreludeText(), KPreludeFile);

    TLink Link(S, Protocol::KDataFd);
    Protocol::TSetUp SetUp;
    if (!Link.ReadSetUp(SetUp) || !S->Describe(SetUp.Classes, SetUp.Objects))
        ::_exit(0);
    S->Code = SetUp.Code;
    S->Named = SetUp.Named;
    S->FunctionHosts = SetUp.FunctionHosts;
    Link.SetKeys(SetUp.Keys);
    TMemoryWatch::SetLimit(SetUp.MemoryLimit);
    LimitMemory();
    char Early = 0;
    {
        std::lock_guard L(GEarlyLock);
        S->Enter(TRunPhase::Running);
        Early = GEarly;
    }
    if (Early)
        Obey(*S, Early);
    {
        TScriptRun Run(S, Link, Engine, Prelude);
        Run.Exec();
    }
    // Nothing of the run is kept: the process goes, and the system takes
    // back all it held at once.
    ::_exit(0);
}
