// The learner's program in its own process: whatever becomes of that
// process (killed, crashed, stuck in a built-in call, speaking nonsense,
// flooding, left behind by a host that died), the host and its window carry
// on, the pane says what happened, and the next Run works.
#include "programrun.h"
#include "scripthostfixture.h"

#include <QElapsedTimer>
#include <QTimer>
#include <csignal>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

class ProgramProcessTest : public ScriptHostTest
{
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        Probe = new TProbe(Window.get());
        Probe->setObjectName("Probe");
    }
    // The next Run still works, and nothing of an earlier one reaches it.
    void ExpectNextRunWorks()
    {
        Core.Messages.clear();
        Run(QStringLiteral("print('again ' + Probe.Fixed);"), {Probe});
        ASSERT_TRUE(WaitForMessages(1));
        EXPECT_EQ(Core.Messages, QStringList{"again 7"});
    }
    QString LastError() const { return Core.Errors.empty() ? QString() : Core.Errors.back().ErrorMsg; }

    TProbe *Probe = nullptr;
};

// The process killed from outside, or crashed, in every phase of a run.
TEST_F(ProgramProcessTest, AProcessThatDiesInAnyPhaseIsAMessageAndTheNextRunWorks)
{
    const struct
    {
        const char *Phase;
        const char *Code;
        bool StopFirst;
    } Phases[] = {
        {"top", "print('ready');\nwhile (true) {}", false},
        {"setup", "function setup() { print('ready'); while (true) {} }", false},
        {"loop", "var n = 0;\nfunction loop() { if (n++ == 0) print('ready'); }", false},
        {"repeater", "createRepeater(2000).OnInterval = function () { print('ready'); while (true) {} };", false},
        {"delay", "print('ready');\ndelay(1e9);", false},
        {"round trip", "print('ready');\nvar s = 0;\nwhile (true) s += Probe.Value;", false},
        {"shutdown", "function shutdown() { print('ready'); while (true) {} }\nprint('going');\nwhile (true) {}", true},
    };
    for (const int Signal : {SIGKILL, SIGSEGV})
        for (const auto &P : Phases) {
            SCOPED_TRACE(std::string(P.Phase) + " " + strsignal(Signal));
            Core.Messages.clear();
            Core.Errors.clear();
            const QList<int> Spare = LiveProgramProcesses();
            ASSERT_EQ(Spare.size(), 1);
            Run(QString::fromUtf8(P.Code), {Probe});
            if (P.StopFirst) {
                // Stopped before its text began, a program has no shutdown() to run.
                ASSERT_TRUE(WaitForMessages(1));
                StopScriptHost();
            }
            ASSERT_TRUE(WaitForMessages(P.StopFirst ? 2 : 1));
            ::kill(Spare[0], Signal); // the spare the run took
            ASSERT_TRUE(WaitForErrors(1));
            EXPECT_TRUE(LastError().contains(Signal == SIGKILL ? "ended from outside" : "crashed"))
                << qPrintable(LastError());
            EXPECT_TRUE(LastError().contains("press Run to start again")) << qPrintable(LastError());
            ASSERT_TRUE(processEventsUntil([&] { return !LiveProgramProcesses().contains(Spare[0]); }));
            ExpectNextRunWorks();
            StopScriptHost();
            ASSERT_TRUE(processEventsUntil([&] { return LiveProgramProcesses().size() == 1; }));
        }
}

// The table of programs that took Kitebench down while they ran inside it:
// each ends as a message at the worst, and the next Run works.
TEST_F(ProgramProcessTest, ProgramsThatCrashedTheHostNoLongerCan)
{
    // A symbol written to a member.
    Run(QStringLiteral("Probe.Caption = Symbol('t');\nprint('not here');"), {Probe});
    ASSERT_TRUE(WaitForErrors(1));
    EXPECT_EQ(Core.Errors.back().LineNo, 1);
    EXPECT_TRUE(Core.Messages.isEmpty());
    ExpectNextRunWorks();

    // A misspelt member written in a loop, stopped again and again.
    for (int I = 0; I < 20; ++I) {
        Run(QStringLiteral("print('go');\nwhile (true) { try { Probe.Valeu = 1; } catch (e) {} }"), {Probe});
        ASSERT_TRUE(WaitForMessages(1));
        StopScriptHost();
    }
    ExpectNextRunWorks();

    // A million objects through JSON and back.
    Core.Errors.clear();
    Run(QStringLiteral("var a = [];\nfor (var i = 0; i < 1e6; i++) a.push({ x: i, y: 'v' + i });\n"
                       "var b = JSON.parse(JSON.stringify(a));\nprint('parsed ' + b.length);"),
        {Probe});
    ASSERT_TRUE(processEventsUntil([&] { return !Core.Messages.isEmpty() || !Core.Errors.empty(); }));
    ExpectNextRunWorks();

    // Stop during a long sort: the sort does not look at Stop, so the
    // program is ended at the give-up time, with a word why.
    Core.Errors.clear();
    Core.Messages.clear();
    Run(QStringLiteral("function shutdown() { print('down'); }\n"
                       "var a = [];\nfor (var i = 0; i < 3e6; i++) a.push(Math.random());\n"
                       "Probe.Value = 1;\na.sort();\nprint('sorted');"),
        {Probe});
    ASSERT_TRUE(processEventsUntil([&] { return Probe->Writes == QList<int>{1}; }));
    QTest::qWait(50);
    StopScriptHost();
    ASSERT_TRUE(WaitForErrors(1));
    EXPECT_TRUE(LastError().contains("did not stop within")) << qPrintable(LastError());
    EXPECT_TRUE(Core.Messages.isEmpty()) << qPrintable(Core.Messages.join('|'));
    ASSERT_TRUE(processEventsUntil([&] { return LiveProgramProcesses().size() == 1; }));
    ExpectNextRunWorks();
}

// A process that speaks nonsense, floods, or stops mid-message ends its run
// with a message; the host stays responsive throughout.
TEST_F(ProgramProcessTest, AMalformedOrHostileStreamEndsTheRunNotTheHost)
{
    const struct
    {
        const char *Mode;
        const char *Said;
    } Modes[] = {{"garbage", "does not accept"}, {"object", "does not accept"}, {"member", "does not accept"},
                 {"long", "does not accept"},    {"cut", "ended unexpectedly"}, {"flood", "did not stop within"}};
    for (const auto &M : Modes) {
        SCOPED_TRACE(M.Mode);
        Core.Messages.clear();
        Core.Errors.clear();
        qputenv("KB_SCRIPT_PROGRAM", KB_BROKEN_PROGRAM);
        qputenv("KB_BROKEN_MODE", M.Mode);
        Run(QStringLiteral("print(1);"), {Probe});
        ASSERT_TRUE(WaitForMessages(1));
        qunsetenv("KB_SCRIPT_PROGRAM");
        EXPECT_EQ(Core.Messages.front(), QStringLiteral("broken ") + QLatin1String(M.Mode));
        if (QByteArray(M.Mode) == "flood") {
            // The event loop turns while the flood comes, and Stop ends it.
            int Turns = 0;
            QTimer Turn;
            QObject::connect(&Turn, &QTimer::timeout, [&] { ++Turns; });
            Turn.start(0);
            ASSERT_TRUE(processEventsUntil([&] { return Turns >= 20 && Core.Messages.size() > 500; }));
            StopScriptHost();
        }
        ASSERT_TRUE(WaitForErrors(1));
        EXPECT_TRUE(LastError().contains(QLatin1String(M.Said))) << qPrintable(LastError());
        ASSERT_TRUE(processEventsUntil([&] { return LiveProgramProcesses().size() <= 1; }));
        ExpectNextRunWorks();
        StopScriptHost();
    }
}

// The host killed outright: its program's process follows it at once,
// though nothing closes the sockets the program waits on.
TEST(ProgramProcessOrphan, TheProgramEndsWhenItsHostIsKilled)
{
    int Data[2], Control[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, Data), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, Control), 0);
    // A stand-in host: a shell that starts the program as its child and waits.
    posix_spawn_file_actions_t A;
    posix_spawn_file_actions_init(&A);
    posix_spawn_file_actions_adddup2(&A, Data[1], 3);
    posix_spawn_file_actions_adddup2(&A, Control[1], 4);
    const char *Argv[] = {"/bin/sh", "-c", "\"$0\" $$ & wait", KB_SCRIPT_PROGRAM_EXE, nullptr};
    pid_t Host = -1;
    ASSERT_EQ(posix_spawn(&Host, "/bin/sh", &A, nullptr, const_cast<char **>(Argv), environ), 0);
    posix_spawn_file_actions_destroy(&A);
    // The program, once it runs.
    auto Program = [&] {
        QFile Children(QStringLiteral("/proc/%1/task/%1/children").arg(Host));
        return Children.open(QIODevice::ReadOnly) ? Children.readAll().trimmed().toInt() : 0;
    };
    ASSERT_TRUE(WaitFor([&] { return Program() > 0; }));
    const int Pid = Program();
    QTest::qWait(100); // its engine made, waiting for its run
    ::kill(Host, SIGKILL);
    ::waitpid(Host, nullptr, 0);
    auto Alive = [&] {
        QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
        return Stat.open(QIODevice::ReadOnly) && !Stat.readAll().contains(") Z ");
    };
    EXPECT_TRUE(WaitFor([&] { return !Alive(); })) << "the program outlived its host";
    for (int Fd : {Data[0], Data[1], Control[0], Control[1]})
        ::close(Fd);
}

} // namespace

#include "moc_scripthostfixture.cpp"
