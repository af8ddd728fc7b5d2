// The run as a learner meets it: phases in order, a fresh environment per
// run, errors with their lines, and Stop in every situation.
#include "programrun.h"
#include "scripthostfixture.h"

#include <QDir>
#include <QRegularExpression>
#include <QTimer>

namespace {

TEST_F(ScriptHostTest, PhasesRunInOrderAndShutdownOnStop)
{
    Run(QStringLiteral("print('top');\n"
                       "function setup() { print('setup'); }\n"
                       "var n = 0;\n"
                       "function loop() { if (n < 3) print('loop ' + n); n++; }\n"
                       "function shutdown() { print('shutdown'); }\n"));
    ASSERT_TRUE(WaitForMessages(5));
    StopScriptHost();
    ASSERT_TRUE(WaitForMessages(6));
    EXPECT_EQ(Core.Messages, QStringList({"top", "setup", "loop 0", "loop 1", "loop 2", "shutdown"}));
    EXPECT_TRUE(Core.Errors.empty());
    EXPECT_FALSE(Core.WrongThread);
}

TEST_F(ScriptHostTest, ProgramWithoutLoopEndsAndShutsDownOnce)
{
    Run(QStringLiteral("function setup() { print('setup'); }\n"
                       "function shutdown() { print('shutdown'); }\n"),
        {}, true);
    ASSERT_TRUE(WaitForRunsToEnd());
    StopScriptHost(); // no run any more: nothing happens
    StopScriptHost();
    EXPECT_EQ(Core.Messages, QStringList({"setup", "shutdown"}));
}

TEST_F(ScriptHostTest, EachRunStartsFromAFreshEnvironment)
{
    Run(QStringLiteral("var kept = 41; print(typeof kept);"));
    ASSERT_TRUE(WaitForMessages(1));
    Run(QStringLiteral("print(typeof kept); print(typeof setup);"));
    ASSERT_TRUE(WaitForMessages(3));
    EXPECT_EQ(Core.Messages, QStringList({"number", "undefined", "undefined"}));
}

TEST_F(ScriptHostTest, StartDuringARunEndsTheOldRunFirst)
{
    Run(QStringLiteral("function loop() { }\nfunction shutdown() { print('old shutdown'); }\nprint('old top');"));
    ASSERT_TRUE(WaitForMessages(1));
    Run(QStringLiteral("print('new top');"));
    ASSERT_TRUE(WaitForMessages(3));
    EXPECT_EQ(Core.Messages, QStringList({"old top", "old shutdown", "new top"}));
}

TEST_F(ScriptHostTest, ConsoleLogJoinsItsArguments)
{
    Run(QStringLiteral("console.log('a', 1, true, null, {x: 2}, [1, 2]);"));
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(Core.Messages.value(0), QStringLiteral("a 1 true null {\"x\":2} [1,2]"));
}

// Promise reactions run when the program's text, a call of setup(), loop()
// or a repeater has returned, and when it waits in delay(); an error thrown
// in one that no later reaction takes up is the program's error, on its line.
// A reaction that waits runs no others inside itself; a great many of them
// are no more than the engine's collector can take.
TEST_F(ScriptHostTest, PromiseReactionsRunBetweenTheProgramsCalls)
{
    Run(QStringLiteral("Promise.resolve(1).then(function (v) { print('then ' + v); });\n"
                       "Promise.reject(new Error('no')).catch(function (e) { print('caught ' + e.message); });\n"
                       "Promise.resolve().then(function () { throw new Error('handled'); })\n"
                       "  .then(function () { print('skipped'); }).catch(function (e) { print('caught ' + e.message); });\n"
                       "Promise.resolve({then: function (ok) { ok(7); }}).then(function (v) { print('thenable ' + v); });\n"
                       "var count = 0;\n"
                       "for (var i = 0; i < 30000; i++) Promise.resolve(i).then(function () { count++; });\n"
                       "Promise.resolve().then(function () { print('made ' + count); });\n"
                       "Promise.resolve().then(function () { print('a'); delay(1); print('b'); });\n"
                       "Promise.resolve().then(function () { print('c'); });\n"
                       "print('text');\n"
                       "function setup() {\n"
                       "  Promise.resolve().then(function () { print('in delay'); });\n"
                       "  delay(1);\n"
                       "  print('setup');\n"
                       "}\n"
                       "var n = 0;\n"
                       "function loop() {\n"
                       "  if (++n == 1) Promise.resolve().then(function () { print('after loop'); });\n"
                       "}\n"
                       "createRepeater(2000).OnInterval = function () {\n"
                       "  if (n > 0) Promise.resolve().then(function () {\n"
                       "    throw new Error('inside');\n"
                       "  });\n"
                       "};\n"
                       "function shutdown() { print('down'); }\n"));
    ASSERT_TRUE(WaitForErrors(1));
    ASSERT_TRUE(WaitForMessages(13));
    EXPECT_EQ(Core.Messages, QStringList({"text", "then 1", "caught no", "made 30000", "a", "b", "c", "thenable 7",
                                          "caught handled", "in delay", "setup", "after loop", "down"}));
    EXPECT_EQ(Core.Errors[0].LineNo, 23);
    EXPECT_EQ(Core.Errors[0].ErrorMsg, QStringLiteral("Error: inside"));
}

// A program's WeakMap and WeakSet hold a great many keys that come and go,
// frozen keys among them, as the language has them do.
TEST_F(ScriptHostTest, WeakMapsAndWeakSetsOutliveTheirKeys)
{
    Run(QStringLiteral("var w = new WeakMap(), s = new WeakSet();\n"
                       "for (var i = 0; i < 100000; i++) {\n"
                       "  var o = {};\n"
                       "  w.set(o, i); s.add(o);\n"
                       "  if (w.get(o) !== i || !s.has(o)) throw new Error('lost ' + i);\n"
                       "}\n"
                       "var k = {}, f = Object.freeze({}), m = new WeakMap([[k, 1], [f, 2]]);\n"
                       "print(m.get(k), m.get(f), m.has({}), m.delete(f), m.has(f), Object.keys(k).length, String(m));\n"
                       "Object.freeze(k); m.set(k, 3);\n"
                       "print(m.get(k), m.delete(k), m.has(k), m.delete(k), w instanceof WeakMap);\n"
                       "try { m.set(1, 2); } catch (e) { print(e.name); }\n"));
    ASSERT_TRUE(WaitForMessages(3));
    EXPECT_EQ(Core.Messages, QStringList({"1 2 false true false 0 [object WeakMap]", "3 true false false true",
                                          "TypeError"}));
    EXPECT_TRUE(Core.Errors.empty()) << qPrintable(Core.Errors.empty() ? QString() : Core.Errors[0].ErrorMsg);
}

TEST_F(ScriptHostTest, ScriptsReachNoHostFacilities)
{
    Run(QStringLiteral("print([typeof require, typeof XMLHttpRequest, typeof Qt, typeof process,"
                       " typeof importScripts].join(','));"));
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(Core.Messages.value(0), QStringLiteral("undefined,undefined,undefined,undefined,undefined"));
}

// --- errors ------------------------------------------------------------------

struct TErrorCase
{
    const char *Name;
    const char *Code;
    int Line;
    const char *Text;
    const char *MsgPart;
};

class ScriptErrorTest : public ScriptHostTest, public ::testing::WithParamInterface<TErrorCase>
{
};

TEST_P(ScriptErrorTest, ReportsLineMessageAndTextAndEndsTheRun)
{
    const TErrorCase &C = GetParam();
    Run(QString::fromUtf8(C.Code), {}, true);
    ASSERT_TRUE(WaitForRunsToEnd());
    ASSERT_EQ(Core.Errors.size(), 1u);
    EXPECT_EQ(Core.Errors[0].LineNo, C.Line);
    EXPECT_EQ(Core.Errors[0].ErrorText, QString::fromUtf8(C.Text));
    EXPECT_TRUE(Core.Errors[0].ErrorMsg.contains(QString::fromUtf8(C.MsgPart))) << qPrintable(Core.Errors[0].ErrorMsg);
    EXPECT_FALSE(Core.WrongThread);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, ScriptErrorTest,
    ::testing::Values(
        TErrorCase{"Syntax", "var a = 1;\r\nvar b = ;\r\n", 2, "var b = ;", "SyntaxError"},
        TErrorCase{"TopLevel", "var a = 1;\n\nnothing.here = 2;\n", 3, "nothing.here = 2;", "ReferenceError"},
        TErrorCase{"Setup", "function setup() {\n  null.x;\n}\n", 2, "  null.x;", "TypeError"},
        TErrorCase{"Loop", "var n = 0;\nfunction loop() {\n  if (++n == 5)\n    throw new Error('five');\n}\n", 4,
                   "    throw new Error('five');", "five"},
        TErrorCase{"ThrownValue", "function setup() {\n  throw 42;\n}\n", 2, "  throw 42;", "42"},
        TErrorCase{"ThrownValueInLoop", "function loop() {\n  throw 'stop';\n}\n", 2, "  throw 'stop';", "stop"},
        TErrorCase{"Repeater", "createRepeater(2000).OnInterval = function () {\n  undefinedFn();\n};\n", 2,
                   "  undefinedFn();", "undefinedFn"},
        TErrorCase{"RepeaterDuringDelay",
                   "createRepeater(2000).OnInterval = function () {\n  bad();\n};\nfunction loop() {\n  delay(100000);\n}\n",
                   2, "  bad();", "bad"},
        TErrorCase{"Shutdown", "function shutdown() {\n  x.y;\n}\n", 2, "  x.y;", "x"},
        TErrorCase{"BadPin", "function setup() {\n  digitalWrite(99, HIGH);\n}\n", 2, "  digitalWrite(99, HIGH);",
                   "no pin 99"},
        TErrorCase{"DeepRecursion", "function r(n) { return r(n + 1) + 1; }\nr(0);\n", 1,
                   "function r(n) { return r(n + 1) + 1; }", "RangeError"},
        TErrorCase{"LineSeparators", "var a = 1;\u2028var b = c;\n", 2, "var b = c;", "ReferenceError"}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(ScriptHostTest, ShutdownRunsOnceAfterAnError)
{
    Run(QStringLiteral("function loop() { boom(); }\nfunction shutdown() { print('down'); }\n"), {}, true);
    ASSERT_TRUE(WaitForRunsToEnd());
    EXPECT_EQ(Core.Messages, QStringList{"down"});
    EXPECT_EQ(Core.Errors.size(), 1u);
}

// --- stop ------------------------------------------------------------------------

struct TStopCase
{
    const char *Name;
    const char *Code;
};

class ScriptStopTest : public ScriptHostTest, public ::testing::WithParamInterface<TStopCase>
{
};

// The program signals that it is under way, then runs away; Stop must end it
// and let shutdown() run, and never report the interruption as an error.
TEST_P(ScriptStopTest, StopEndsTheRunawayAndRunsShutdown)
{
    auto *P = new TProbe(Window.get());
    P->setObjectName("Probe");
    Run(QStringLiteral("function shutdown() { print('down'); }\nprint('going');\n") + QString::fromUtf8(GetParam().Code),
        {P});
    ASSERT_TRUE(WaitForMessages(1));
    QTest::qWait(30); // most likely into the runaway by then; Stop must end the run either way
    StopScriptHost();
    ASSERT_TRUE(WaitForMessages(2));
    EXPECT_EQ(Core.Messages, QStringList({"going", "down"}));
    EXPECT_TRUE(Core.Errors.empty()) << qPrintable(Core.Errors.empty() ? QString() : Core.Errors[0].ErrorMsg);
    // A new run works afterwards.
    Run(QStringLiteral("print('again');"));
    ASSERT_TRUE(WaitForMessages(3));
}

INSTANTIATE_TEST_SUITE_P(
    Runaways, ScriptStopTest,
    ::testing::Values(TStopCase{"BusyLoop", "while (true) {}"},
                      TStopCase{"CatchingLoop", "while (true) { try { while (true) {} } catch (e) {} }"},
                      TStopCase{"LongDelay", "delay(1e9);"},
                      TStopCase{"DelayInLoop", "function loop() { delay(100000); }"},
                      TStopCase{"Recursion", "function r() { r(); }\nwhile (true) { try { r(); } catch (e) {} }"},
                      TStopCase{"WriteFlood", "while (true) Probe.Value = 1;"},
                      TStopCase{"ReadFlood", "var s = 0; while (true) s += Probe.Value;"},
                      TStopCase{"CallFlood", "while (true) Probe.Start(1);"},
                      TStopCase{"BusyRepeater", "createRepeater(2000).OnInterval = function () { while (true) {} };"}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// A shutdown() that never ends is cut off at the give-up time and reported,
// when it calls delay(), on the line it was on: the cut waits for its next
// delay() when the give-up time finds it running script (here half of the
// time); the run still ends as any run does, not given up.
TEST_F(ScriptHostTest, RunawayShutdownIsCutOffAtItsTimeLimit)
{
    TraceCapture Trace;
    const QString Spinning = QStringLiteral("  while (true) { delay(10); for (var t = Date.now(); Date.now() - t < 10;) spins++; }");
    Run(QStringLiteral("function shutdown() {\n"
                       "  var spins = 0;\n")
            + Spinning
            + QStringLiteral("\n"
                             "}\n"
                             "function loop() {}\n"
                             "print('going');\n"),
        {}, true);
    ASSERT_TRUE(WaitForMessages(1)); // under way, so shutdown() is defined
    StopScriptHost();
    ASSERT_TRUE(WaitForRunsToEnd());
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(Core.Errors.size(), 1u);
    EXPECT_EQ(Core.Errors[0].LineNo, 3);
    EXPECT_EQ(Core.Errors[0].ErrorText, Spinning) << qPrintable(Core.Errors[0].ErrorText);
    EXPECT_TRUE(Core.Errors[0].ErrorMsg.contains("shutdown()")) << qPrintable(Core.Errors[0].ErrorMsg);
    EXPECT_TRUE(Core.Errors[0].ErrorMsg.contains("stopped")) << qPrintable(Core.Errors[0].ErrorMsg);
    EXPECT_TRUE(Trace.lines().filter("given up").isEmpty()) << qPrintable(Trace.lines().join(""));
    Run(QStringLiteral("print('next');"));
    ASSERT_TRUE(WaitForMessages(2));
}

// shutdown() may take as long as a stopped run may take to end.
TEST_F(ScriptHostTest, ShutdownMayTakeAsLongAsAStoppedRunMayTakeToEnd)
{
    Run(QStringLiteral("function shutdown() { delay(1000); print('done'); }\nfunction loop() {}\nprint('going');\n"), {},
        true);
    ASSERT_TRUE(WaitForMessages(1));
    StopScriptHost();
    ASSERT_TRUE(WaitForRunsToEnd());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Core.Messages, QStringList({"going", "done"})) << qPrintable(Core.Messages.join(" | "));
    EXPECT_TRUE(Core.Errors.empty()) << qPrintable(Core.Errors.empty() ? QString() : Core.Errors[0].ErrorMsg);
}

// Stop resets the board before shutdown() runs: what shutdown() writes stays.
TEST_F(ScriptHostTest, StopResetsTheBoardBeforeShutdownRuns)
{
    TPinBoard *Board = TPinBoard::For(Window.get());
    Run(QStringLiteral("var n = 0;\n"
                       "function loop() {\n"
                       "  digitalWrite(12, HIGH);\n"
                       "  digitalWrite(13, LOW);\n"
                       "  if (n++ == 0) print('looping');\n"
                       "  delay(5);\n"
                       "}\n"
                       "function shutdown() { digitalWrite(13, HIGH); }\n"),
        {}, true);
    ASSERT_TRUE(WaitForMessages(1));
    StopScriptHost();
    ASSERT_TRUE(WaitForRunsToEnd());
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(Board->IsHigh(12)); // reset
    EXPECT_TRUE(Board->IsHigh(13));  // written by shutdown() after the reset
}

// What the program printed before Stop and the window has not shown yet is
// dropped with the rest of what the stopped run still has waiting: one line
// counts it, before shutdown()'s lines. However much waits, the count is
// every line the program printed.
TEST_F(ScriptHostTest, LinesPrintedBeforeStopAreCountedBeforeShutdownsLines)
{
    // Runs ACode while the UI thread takes no events, so that none of its
    // lines is shown before Stop; then stops it and waits for the run's end.
    // shutdown()'s line tells whether the program got as far as the case
    // needs before Stop; a slow start is given longer, never taken for a fault.
    auto StopWhileLinesWait = [&](const QString &ACode, const QString &AReady) {
        for (int HoldMs = 150;; HoldMs *= 4) {
            Core.Messages.clear();
            Run(ACode, {}, true);
            QThread::msleep(HoldMs * TimeScale());
            StopScriptHost();
            if (!WaitForRunsToEnd())
                return false;
            QCoreApplication::sendPostedEvents();
            if (Core.Messages.last().startsWith(AReady) || HoldMs >= 2400)
                return true;
        }
    };
    static const QRegularExpression KNote(QStringLiteral("^(\\d+) lines? .*(were|was) not shown$"));

    // Twenty lines, then loop(): every line waits when Stop comes.
    ASSERT_TRUE(StopWhileLinesWait(QStringLiteral("var looping = false;\n"
                                                  "for (var i = 0; i < 20; i++) print('line ' + i);\n"
                                                  "function loop() { looping = true; }\n"
                                                  "function shutdown() { print('down ' + looping); }\n"),
                                   QStringLiteral("down true")));
    EXPECT_EQ(Core.Messages, QStringList({"20 lines printed before Stop took effect were not shown", "down true"}))
        << qPrintable(Core.Messages.join(" | "));

    // More lines than may wait: the program is held until Stop, and what it
    // printed by then is counted whole, nothing shown.
    // (A print that Stop cut short counts, and its i++ may not have run.)
    const int Many = int(KQueueBudget);
    ASSERT_TRUE(StopWhileLinesWait(QStringLiteral("var i = 0;\n"
                                                  "function shutdown() { print('down ' + (i >= 1000) + ' ' + i); }\n"
                                                  "for (; i < %1; i++) print('line ' + i);\n")
                                       .arg(Many),
                                   QStringLiteral("down true")));
    ASSERT_EQ(Core.Messages.size(), 2) << qPrintable(Core.Messages.mid(0, 5).join('\n'));
    const auto Note = KNote.match(Core.Messages[0]);
    ASSERT_TRUE(Note.hasMatch()) << qPrintable(Core.Messages[0]);
    const int Printed = Core.Messages.back().section(u' ', 2).toInt();
    EXPECT_GE(Note.captured(1).toInt(), Printed) << qPrintable(Core.Messages.join(" | "));
    EXPECT_LE(Note.captured(1).toInt(), Printed + 1) << qPrintable(Core.Messages.join(" | "));
}

TEST_F(ScriptHostTest, StopWithoutRunDoesNothing)
{
    StopScriptHost();
    StopScriptHost();
    PrepareScriptHost();
    StopScriptHost();
    QTest::qWait(20);
    EXPECT_TRUE(Core.Messages.isEmpty());
    EXPECT_TRUE(Core.Errors.empty());
}

TEST_F(ScriptHostTest, WindowClosedDuringARun)
{
    auto *P = new TProbe(Window.get());
    P->setObjectName("Probe");
    Run(QStringLiteral("function shutdown() { Probe.Value = 5; print('never'); }\n"
                       "function loop() { Probe.Value = Probe.Value + 1; }"),
        {P});
    ASSERT_TRUE(processEventsUntil([&] { return P->Writes.size() > 10; }));
    Window.reset(); // frees the probe and the engine together
    QTest::qWait(50);
    StopScriptHost(); // the engine went with its window: nothing to act on
    EXPECT_TRUE(Core.Messages.isEmpty());
}

// The window goes while its program is inside a built-in call that does not
// look at Stop (a sort of three million numbers, which would take a minute):
// the window goes at once, and the program's process with it, every time;
// nothing of the run reaches anything afterwards.
TEST_F(ScriptHostTest, WindowClosedDuringALongBuiltInCallGoesAtOnce)
{
    const qsizetype Spare = LiveProgramProcesses().size();
    for (int I = 0; I < 5; ++I) {
        if (!Window) {
            Window = std::make_unique<QWidget>();
            CreateScriptHost(qApp, Window.get(), &Core);
        }
        auto *P = new TProbe(Window.get());
        P->setObjectName("Probe");
        Run(QStringLiteral("function shutdown() { print('down'); }\n"
                           "var a = [];\nfor (var i = 0; i < 3e6; i++) a.push(Math.random());\n"
                           "Probe.Value = 1;\na.sort();\nProbe.Value = 2;\nprint('after');\n"),
            {P});
        ASSERT_TRUE(processEventsUntil([&] { return P->Writes == QList<int>{1}; }));
        QTest::qWait(50); // well into the sort
        Window.reset();
        ASSERT_TRUE(processEventsUntil([&] { return LiveProgramProcesses().size() <= Spare; }))
            << "the program's process outlived its window";
    }
    QTest::qWait(50);
    EXPECT_TRUE(Core.Messages.isEmpty()) << qPrintable(Core.Messages.join('|'));
    EXPECT_TRUE(Core.Errors.empty());
}

TEST_F(ScriptHostTest, ThousandStartStopCycles)
{
    auto *P = new TProbe(Window.get());
    P->setObjectName("Probe");
    for (int I = 1; I <= 1000; ++I) {
        Run(QStringLiteral("function loop() { Probe.Value = %1; }").arg(I), {P});
        // Every run gets under way before it is stopped; some are stopped at once.
        if (I % 4 != 0) {
            ASSERT_TRUE(processEventsUntil([&] { return !P->Writes.isEmpty() && P->Writes.last() == I; }));
        }
        StopScriptHost();
    }
    Run(QStringLiteral("print(Probe.Fixed);"), {P});
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(Core.Messages, QStringList{"7"});
    EXPECT_TRUE(Core.Errors.empty());
    EXPECT_FALSE(P->WrongThread);
}

} // namespace

#include "moc_scripthostfixture.cpp"

