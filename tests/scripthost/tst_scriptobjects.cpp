// What the script does to a module's objects: every access on the UI thread
// and in order, the engine's LED, dial, pins, keyboard and repeaters.
#include "controls.h"
#include "scripthostfixture.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

namespace {

// The name set here is the global the script reaches the probe by, since Run adds each object
// under its object name; AOwner, the fixture's Window in every call, frees it when Window is
// reset.
TProbe *NewProbe(QWidget *AOwner, const char *AName)
{
    auto *P = new TProbe(AOwner);
    P->setObjectName(AName);
    return P;
}

TEST_F(ScriptHostTest, PropertiesAndMethodsRunOnTheUiThread)
{
    // Run reads the Probe name from the object itself, so NewProbe's second argument and the
    // script's identifier must match.
    auto *P = NewProbe(Window.get(), "Probe");
    Run(QStringLiteral("Probe.Value = 5;\n"
                       "Probe.Caption = 'hello';\n"
                       "print(Probe.Value, Probe.Caption, Probe.Fixed, Probe.Add(2, 3), Probe.Name());\n"),
        {P});
    ASSERT_TRUE(WaitForMessages(1));
    // print joins its arguments with single spaces: the written Value 5, the written Caption,
    // Fixed's constant 7, Add(2, 3) = 5, and Name() returning the object name.
    EXPECT_EQ(Core.Messages.value(0), QStringLiteral("5 hello 7 5 Probe"));
    EXPECT_FALSE(P->WrongThread);
    // Two writes and five reads make at least seven Touch() calls; the bound only asks for more
    // than five, and WrongThread stays false only if every one of them ran on qApp's thread.
    EXPECT_GT(P->Accesses, 5);
}

TEST_F(ScriptHostTest, QueuedWritesKeepTheirOrderAgainstReads)
{
    auto *P = NewProbe(Window.get(), "Probe");
    // Every hundredth pass reads Value straight after writing it, so a read that overtook a
    // still-queued write would see an older number and raise bad.
    Run(QStringLiteral("var bad = 0;\n"
                       "for (var i = 1; i <= 2000; i++) { Probe.Value = i; if (i % 100 == 0 && Probe.Value != i) bad++; }\n"
                       "print(bad);"),
        {P});
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(Core.Messages.value(0), QStringLiteral("0"));
    // Writes must hold 1 to 2000 exactly and in that order: no write dropped, doubled or reordered
    // against the 20 reads between them.
    ASSERT_EQ(P->Writes.size(), 2000);
    for (int I = 0; I < 2000; ++I)
        ASSERT_EQ(P->Writes[I], I + 1);
}

TEST_F(ScriptHostTest, ObjectsPassBackIntoMethodsAsThemselves)
{
    auto *A = NewProbe(Window.get(), "Ship");
    auto *B = NewProbe(Window.get(), "Missile");
    // Ship.Same(Ship) is false because Other now holds Missile; Same(null) is false because Same
    // needs a non-null pointer equal to Other; Other === Missile shows that reading an object
    // member back gives the very script object for Missile.
    Run(QStringLiteral("Ship.Other = Missile;\n"
                       "print(Ship.Same(Missile), Ship.Same(Ship), Ship.Other === Missile, Ship.Same(null));"),
        {A, B});
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(Core.Messages.value(0), QStringLiteral("true false true false"));
    // The write landed on the C++ side as the real Missile pointer, not a copy.
    EXPECT_EQ(A->GetOther(), B);
}

TEST_F(ScriptHostTest, MissingArgumentsArriveEmpty)
{
    auto *P = NewProbe(Window.get(), "Ship");
    // The first Start gets no argument, and the int parameter arrives as 0; the second passes 3
    // through unchanged.
    Run(QStringLiteral("Ship.Start(); Ship.Start(3); print('ok');"), {P});
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(P->Started, QList<int>({0, 3}));
}

TEST_F(ScriptHostTest, MistakesOnObjectsAreReportedWithTheirLine)
{
    auto *P = NewProbe(Window.get(), "Probe");
    struct TCase { const char *Code; const char *MsgPart; } Cases[] = {
        {"var a = 1;\nProbe.Fixed = 3;\n", "read-only"},
        {"var a = 1;\nProbe.value = 3;\n", "no property \"value\""},
        {"var a = 1;\nProbe.FailRead();\n", "probe read failed"},
    };
    // Core.Errors is never cleared between these runs, so N counts errors across all of them and
    // each run must add exactly one more.
    int N = 0;
    for (const auto &C : Cases) {
        Run(QString::fromUtf8(C.Code), {P});
        ASSERT_TRUE(WaitForErrors(++N));
        EXPECT_EQ(Core.Errors.back().LineNo, 2) << C.Code;
        EXPECT_TRUE(Core.Errors.back().ErrorMsg.contains(QString::fromUtf8(C.MsgPart)))
            << qPrintable(Core.Errors.back().ErrorMsg);
    }
    // A queued call that fails ends the run at the program's next call.
    Run(QStringLiteral("Probe.Fail();\nwhile (true) Probe.Value = 1;\n"), {P});
    // Fail() returns nothing, so the program does not wait for it; its exception reaches the
    // program at the next call, here a write inside an endless loop, and ends the run there
    // instead of the loop running forever.
    ASSERT_TRUE(WaitForErrors(++N));
    EXPECT_TRUE(Core.Errors.back().ErrorMsg.contains("probe failed"));
}

// A call that fails stops the program at its statement, though the program
// did not wait for it: nothing the program did after it reaches the window,
// neither a write nor a line, and shutdown() still runs.
TEST_F(ScriptHostTest, AFailedCallStopsTheProgramAtItsStatement)
{
    auto *P = new TProbe(Window.get());
    P->setObjectName("Probe");
    // Passing true adds TProbeFunctions, so the run has an instance whose destruction lets
    // WaitForRunsToEnd tell that nothing more of this run can arrive.
    Run(QStringLiteral("function shutdown() { print('down'); }\nProbe.Value = 1;\nProbe.Fail();\n"
                       "print('after');\nProbe.Value = 2;\nfor (var i = 0; i < 1000; i++) Probe.Value = 3;\n"),
        {P}, true);
    ASSERT_TRUE(WaitForErrors(1));
    ASSERT_TRUE(WaitForRunsToEnd());
    // Delivers any events still posted, so a late write or message from the run would have landed
    // before the checks below.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Core.Errors.back().LineNo, 3);
    EXPECT_EQ(P->Writes, QList<int>{1});
    EXPECT_EQ(Core.Messages, QStringList{"down"});
}

// What a member or argument takes: a number, a text or true/false (the
// object a member names, an object of numbers for a map); anything else is a
// TypeError that names the member, and nothing lands.
TEST_F(ScriptHostTest, ValuesThatAreNoNumberTextOrTruthAreTypeErrors)
{
    auto *P = NewProbe(Window.get(), "Probe");
    // outcome() turns a thrown error into one printed line, so each rejected value shows as a
    // message and the program carries on to the next line.
    Run(QStringLiteral("function outcome(f) { try { f(); return 'ok'; } catch (e) { return e.name + ': ' + e.message; } }\n"
                       "var s = Symbol('t');\n"
                       "print(outcome(function () { Probe.Caption = s; }));\n"
                       "print(outcome(function () { Probe.Value = s; }));\n"
                       "print(outcome(function () { Probe.Caption = {a: 1}; }));\n"
                       "print(outcome(function () { Probe.Caption = [1, 2]; }));\n"
                       "print(outcome(function () { Probe.Caption = function () {}; }));\n"
                       "print(outcome(function () { Probe.Caption = Probe; }));\n"
                       "print(outcome(function () { Probe.Add(s, 1); }));\n"
                       "print(outcome(function () { Probe.Add(1, function () {}); }));\n"
                       "print(outcome(function () { Probe.Same(s); }));\n"
                       "print(outcome(function () { Probe.Same({}); }));\n"
                       "print(outcome(function () { Probe.Area = {Left: s}; }));\n"
                       "print(outcome(function () { Probe.Area = {Left: {}}; }));\n"
                       "print(outcome(function () { Probe.Area = 5; }));\n"
                       "print(outcome(function () { Probe.Area = Probe; }));\n"
                       "print(JSON.stringify([Probe.Caption, Probe.Value, Probe.Area]));\n"
                       "Probe.Caption = new String('boxed'); Probe.Other = Probe;\n"
                       "Probe.Area = {Left: 1, Top: '2', Right: new Number(3), Bottom: 4};\n"
                       "print(Probe.Caption, Probe.Same(Probe), JSON.stringify(Probe.Area));\n"),
        {P});
    // Fourteen outcome lines, the JSON snapshot and the final line make sixteen messages.
    ASSERT_TRUE(WaitForMessages(16));
    // The snapshot ["",0,{}] shows that no rejected write landed: Caption, Value and Area keep
    // their starting values. In the last line a boxed String is taken as text, '2' and new
    // Number(3) become numbers in the map, and the keys come back sorted because a QVariantMap is
    // ordered by key.
    EXPECT_EQ(Core.Messages.join('\n').toStdString(),
              QStringList({"TypeError: Probe.Caption takes a text, not Symbol(t)",
                           "TypeError: Probe.Value takes a number, not Symbol(t)",
                           "TypeError: Probe.Caption takes a text, not [object Object]",
                           "TypeError: Probe.Caption takes a text, not 1,2",
                           "TypeError: Probe.Caption takes a text, not a function",
                           "TypeError: Probe.Caption takes a text, not [object Probe]",
                           "TypeError: Probe.Add takes a number, not Symbol(t)",
                           "TypeError: Probe.Add takes a number, not a function",
                           "TypeError: Probe.Same takes a TProbe, not Symbol(t)",
                           "TypeError: Probe.Same takes a TProbe, not [object Object]",
                           "TypeError: Probe.Area.Left takes a number, not Symbol(t)",
                           "TypeError: Probe.Area.Left takes a number, not [object Object]",
                           "TypeError: Probe.Area takes an object of numbers, not 5",
                           "TypeError: Probe.Area takes an object of numbers, not [object Probe]",
                           "[\"\",0,{}]", "boxed true {\"Bottom\":4,\"Left\":1,\"Right\":3,\"Top\":2}"})
                  .join('\n')
                  .toStdString());
    // Every TypeError was caught by the program itself, so none reaches the pane as a run error.
    EXPECT_TRUE(Core.Errors.empty());
}

// A number member or argument takes what JavaScript's Number() makes of a
// value, then the rule for whole numbers; a valueOf that throws is the
// program's error on its line, and the program goes no further.
TEST_F(ScriptHostTest, NumberLikeValuesConvertAsNumberDoes)
{
    auto *P = NewProbe(Window.get(), "Probe");
    // Writes trace as follows: new Number(7) gives 7, [8] gives 8, valueOf gives 9, new Date(10)
    // gives 10, '90.7' gives 91, '1e2' gives 100 and '0x10' gives 16; the Adds are 1 + 16 = 17 and
    // 2 + 3 = 5.
    Run(QStringLiteral("function outcome(f) { try { f(); return 'ok'; } catch (e) { return e.name + ': ' + e.message; } }\n"
                       "Probe.Value = new Number(7); Probe.Value = [8]; Probe.Value = {valueOf: function () { return 9; }};\n"
                       "Probe.Value = new Date(10); Probe.Value = '90.7'; Probe.Value = '1e2'; Probe.Value = '0x10';\n"
                       "print(Probe.Add(new Number(1), '0x10'), Probe.Add([2], {valueOf: function () { return 3; }}));\n"
                       "print(outcome(function () { Probe.Value = new Date(2e12); }));\n"
                       "print(outcome(function () { Probe.Value = [1, 2]; }));\n"
                       "delay(new Number(1)); delay('1e0'); print(createRepeater([2000]).Interval);\n"
                       "Probe.Value = {valueOf: function () {\n"
                       "  throw new Error('no number'); }};\n"
                       "print('after');\n"),
        {P});
    ASSERT_TRUE(WaitForErrors(1));
    // new Date(2e12) is a number, but 2000000000000 lies outside the accepted range, so it is a
    // RangeError; [1, 2] has no number at all and is a TypeError; neither is written.
    EXPECT_EQ(Core.Messages.join('\n').toStdString(),
              QStringList({"17 5",
                           "RangeError: Probe.Value takes a whole number from -1000000000 to 1000000000, not "
                           "2000000000000",
                           "TypeError: Probe.Value takes a number, not 1,2", "2000"})
                  .join('\n')
                  .toStdString());
    EXPECT_EQ(Core.Errors[0].LineNo, 9);
    EXPECT_EQ(Core.Errors[0].ErrorMsg, QStringLiteral("Error: no number"));
    // '90.7' landing as 91 shows that a fraction is rounded, not cut off.
    EXPECT_EQ(P->Writes, QList<int>({7, 8, 9, 10, 91, 100, 16}));
}

// The program may replace any global and the built-ins' methods; the
// engine's own functions and objects keep working.
TEST_F(ScriptHostTest, GlobalsReplacedByTheProgramLeaveTheEngineWhole)
{
    auto *P = NewProbe(Window.get(), "Probe");
    // Number is shadowed by a var and the other built-ins, plus several Array and Function
    // prototype methods, are replaced before any engine function is used, so each later line
    // checks that the engine does not rely on the program's globals.
    Run(QStringLiteral("var Number = 3;\n"
                       "String = null; Array = null; Object = null; JSON = null; Math = null; Reflect = null;\n"
                       "Proxy = null; WeakMap = null; Symbol = null; isNaN = null; Error = null; TypeError = null;\n"
                       "RangeError = null; Boolean = null; Date = null; Function = null;\n"
                       "[].__proto__.forEach = [].__proto__.map = [].__proto__.slice = [].__proto__.join = null;\n"
                       "(function () {}).__proto__.call = (function () {}).__proto__.apply = null;\n"
                       "print(pin(13), {a: [1]}, Keyboard.IsUp);\n"
                       "digitalWrite(13, HIGH); delay(1);\n"
                       "Probe.Value = '5'; print(Probe.Value, Probe.Add(2, 3));\n"
                       "var p = makeProbe(); p.Value = {valueOf: function () { return 4; }}; print(p.Value, twice(2));\n"
                       "try { Probe.Valu = 1; } catch (e) { print(e.message); }\n"
                       "try { Probe.Value = 'x'; } catch (e) { print(e.message); }\n"
                       "try { delay(-1); } catch (e) { print(e.message); }\n"
                       "var r = createRepeater(2000);\n"
                       "r.OnInterval = function () { r.Enabled = false; print('tick'); };\n"),
        {P}, true);
    ASSERT_TRUE(WaitForMessages(7));
    // The caught messages come from e.message, so they lack the error name that
    // ValuesThatAreNoNumberTextOrTruthAreTypeErrors shows; print still renders {a: [1]} as JSON
    // though JSON is null.
    EXPECT_EQ(Core.Messages.join('\n').toStdString(),
              QStringList({"13 {\"a\":[1]} false", "5 5", "4 4", "Probe has no property \"Valu\"",
                           "Probe.Value takes a number, not \"x\"",
                           "delay() takes a time that is not negative, not -1", "tick"})
                  .join('\n')
                  .toStdString());
    // The streamed message gives the first error's text if any arrived, so a failure shows what
    // went wrong.
    EXPECT_TRUE(Core.Errors.empty()) << qPrintable(Core.Errors.empty() ? QString() : Core.Errors[0].ErrorMsg);
}

TEST_F(ScriptHostTest, GlobalFunctionsRunOnTheUiThreadAndReturnObjects)
{
    // Pings is static and outlives each test, so it is reset before this run counts its own calls.
    TProbeFunctions::Pings = 0;
    Run(QStringLiteral("ping(); ping();\n"
                       "var p = makeProbe();\n"
                       "p.Value = 12;\n"
                       "print(twice(21), p.Name(), p.Value, makeProbe() === p);"),
        {}, true);
    ASSERT_TRUE(WaitForMessages(1));
    // twice(21) = 42, the made probe names itself "made", the write of 12 reads back, and a second
    // makeProbe() builds a new TProbe, so it is not === p.
    EXPECT_EQ(Core.Messages.value(0), QStringLiteral("42 made 12 false"));
    // Two ping() calls, each on the UI thread as OnUiThread records.
    EXPECT_EQ(TProbeFunctions::Pings, 2);
    EXPECT_TRUE(TProbeFunctions::OnUiThread);
}

TEST_F(ScriptHostTest, FreedObjectReadsUndefinedAndIgnoresWrites)
{
    auto *P = NewProbe(Window.get(), "Probe");
    // Each loop() pass writes Value, so Writes grows while the run is live; once the probe is
    // gone, reading Fixed gives undefined, and the 'gone' branch's Start(2) must be ignored rather
    // than become an error.
    Run(QStringLiteral("function loop() { Probe.Value = 1; if (Probe.Fixed === undefined) { print('gone'); "
                       "Probe.Start(2); } }"),
        {P});
    // More than three writes proves loop() is running before the probe is deleted; P must not be
    // touched after the delete.
    ASSERT_TRUE(processEventsUntil([&] { return P->Writes.size() > 3; }));
    delete P;
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_TRUE(Core.Errors.empty());
}

// --- pins and the LED ------------------------------------------------------------

TEST_F(ScriptHostTest, LedLightsWhilePlusPinIsHigh)
{
    // CreateObject leaves the LED without a QObject parent, as the next check shows, so the
    // unique_ptr holds it until setParent below hands it to Window.
    std::unique_ptr<QWidget> Led(CreateObject(Window.get(), u"TLED", u"Color=red", nullptr));
    ASSERT_TRUE(Led);
    EXPECT_EQ(Led->parent(), nullptr);
    Led->setParent(Window.get());
    Led->setObjectName("LED");
    auto Lit = [&] { return Led->property("Lit").toBool(); };
    auto *Pins = TPinBoard::For(Window.get());

    // The LED lights only with current from plus to minus: plus on pin 13 driven HIGH and minus on
    // GND.
    Run(QStringLiteral("LED.minus = pin(GND);\nLED.plus  = pin(13);\ndigitalWrite(13, HIGH);\nprint(LED.Lit);\n"),
        {Led.get()});
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(Core.Messages.value(0), QStringLiteral("true"));
    EXPECT_TRUE(Lit());
    EXPECT_EQ(Led->property("plus").toInt(), 13);
    EXPECT_EQ(Led->property("minus").toInt(), TPinBoard::GND);

    // The levels are set straight on the board from C++, outside any script, and the LED must
    // follow each change at once.
    Pins->SetLevel(12, true); // another pin changes nothing
    Pins->SetLevel(13, false);
    EXPECT_FALSE(Lit());
    // With minus on pin 12, still HIGH from the line above, both ends are HIGH; lowering 12
    // afterwards lets current flow again.
    Led->setProperty("minus", 12); // both ends HIGH: no current
    Pins->SetLevel(13, true);
    EXPECT_FALSE(Lit());
    Pins->SetLevel(12, false);
    EXPECT_TRUE(Lit());

    // A new run powers the board up afresh: every pin LOW.
    Run(QStringLiteral("print(LED.Lit);"), {Led.get()});
    // Messages are not cleared, so this run's line is the second message.
    ASSERT_TRUE(WaitForMessages(2));
    EXPECT_EQ(Core.Messages.value(1), QStringLiteral("false"));
}

TEST_F(ScriptHostTest, BlinkLessonTogglesTheLed)
{
    QWidget *Led = CreateObject(Window.get(), u"TLED", u"Color=red", nullptr);
    Led->setParent(Window.get());
    Led->setObjectName("LED");
    // Counting on the board's Changed signal catches every toggle, even one that comes and goes
    // within a single pass of the event loop.
    TLitChanges Changes(TPinBoard::For(Window.get()), Led);
    Run(QStringLiteral("function setup() {\n  LED.minus = pin(GND);\n  LED.plus  = pin(13);\n}\n\n"
                       "function loop() {\n  digitalWrite(13, HIGH);\n  delay(20);\n  digitalWrite(13, LOW);\n"
                       "  delay(20);\n}"),
        {Led});
    // Four changes are two full on-off cycles of loop(), so the blink repeats rather than lighting
    // once.
    ASSERT_TRUE(processEventsUntil([&] { return Changes.Count >= 4; }));
}

TEST_F(ScriptHostTest, ControlsAreOwnedByTheirOwner)
{
    QPointer<QWidget> Led = CreateObject(Window.get(), u"TLED", u"Color=$0000FF00", nullptr);
    QPointer<QWidget> Dial = CreateObject(Window.get(), u"TDial", u"MinAngle=145; MaxAngle=3450", nullptr);
    ASSERT_TRUE(Led && Dial);
    // The Color text given to CreateObject reads back as QColor(0, 255, 0), and both dial angles
    // reach their properties unchanged.
    EXPECT_EQ(Led->property("Color").value<QColor>(), QColor(0, 255, 0));
    EXPECT_EQ(Dial->property("MinAngle").toInt(), 145);
    EXPECT_EQ(Dial->property("MaxAngle").toInt(), 3450);
    // An unknown class name yields no object.
    EXPECT_EQ(CreateObject(Window.get(), u"TButton", u"", nullptr), nullptr);
    // No parent is set here; Led and Dial still vanish with Window, through the owner passed to
    // CreateObject, which the QPointers observe.
    Window.reset();
    EXPECT_TRUE(Led.isNull());
    EXPECT_TRUE(Dial.isNull());
}

// --- the dial ------------------------------------------------------------------------

TEST_F(ScriptHostTest, DialFollowsMouseWheelAndKeys)
{
    // A null owner leaves the dial to the unique_ptr alone.
    std::unique_ptr<QWidget> W(CreateObject(nullptr, u"TDial", u"MinAngle=145; MaxAngle=3450", nullptr));
    auto *D = static_cast<TDial *>(W.get());
    D->resize(120, 120);
    D->show();
    // Straight up is half way round from down: 1800 tenths, (1800-145)/3305 of the scale.
    QTest::mouseClick(D, Qt::LeftButton, {}, QPoint(60, 5));
    // (1800 - 145) / 3305 is about 50.08 of the scale, giving 50.
    EXPECT_EQ(D->GetPosition(), 50);
    QTest::mouseClick(D, Qt::LeftButton, {}, QPoint(5, 60)); // left: 900 tenths
    // (900 - 145) / 3305 is about 22.8, reported as 23, so positions are rounded rather than cut
    // off.
    EXPECT_EQ(D->GetPosition(), 23);
    QTest::mouseClick(D, Qt::LeftButton, {}, QPoint(115, 60)); // right: 2700 tenths
    // (2700 - 145) / 3305 is about 77.3, giving 77.
    EXPECT_EQ(D->GetPosition(), 77);
    QTest::mouseClick(D, Qt::LeftButton, {}, QPoint(59, 118)); // dead zone, nearer the start
    EXPECT_EQ(D->GetPosition(), 0);
    QTest::mouseClick(D, Qt::LeftButton, {}, QPoint(61, 118)); // dead zone, nearer the end
    EXPECT_EQ(D->GetPosition(), 100);

    D->SetPosition(50);
    QTest::keyClick(D, Qt::Key_Up);
    QTest::keyClick(D, Qt::Key_Right);
    // From 50, Up and Right each add one step, giving 52.
    EXPECT_EQ(D->GetPosition(), 52);
    QTest::keyClick(D, Qt::Key_PageDown);
    // PageDown moves ten steps at once: 52 falls to 42.
    EXPECT_EQ(D->GetPosition(), 42);
    QTest::keyClick(D, Qt::Key_End);
    QTest::keyClick(D, Qt::Key_Up);
    // End goes to 100, and the Up after it stays at 100: keys cannot push past the end of the
    // scale.
    EXPECT_EQ(D->GetPosition(), 100);

    D->SetPosition(50);
    // An angle delta of 240 is two standard notches of 120; from 50 the dial goes to 60, five per
    // notch.
    QWheelEvent Wheel(QPointF(60, 60), D->mapToGlobal(QPointF(60, 60)), {}, QPoint(0, 240), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(D, &Wheel);
    EXPECT_EQ(D->GetPosition(), 60);

    D->SetPosition(250);
    // SetPosition clamps to 0..100: 250 gives 100 and -3 gives 0.
    EXPECT_EQ(D->GetPosition(), 100);
    D->SetPosition(-3);
    EXPECT_EQ(D->GetPosition(), 0);
}

TEST_F(ScriptHostTest, ScriptReadsAndSetsTheDial)
{
    QWidget *Dial = CreateObject(Window.get(), u"TDial", u"MinAngle=145; MaxAngle=3450", nullptr);
    Dial->setParent(Window.get());
    Dial->setObjectName("Dial");
    auto *Label = NewProbe(Window.get(), "Label");
    // setup() sets the dial once; loop() then copies Position times ten into Label's Caption, so
    // the caption shows what the script reads.
    Run(QStringLiteral("function setup() { Dial.Position = 50; }\n"
                       "function loop() { var p = Dial.Position * 10; Label.Caption = p.toString(); }"),
        {Dial, Label});
    ASSERT_TRUE(processEventsUntil([&] { return Label->GetCaption() == "500"; }));
    // Moving the dial from C++ while the program runs must reach the script's next reads: 20 times
    // ten gives "200".
    static_cast<TDial *>(Dial)->SetPosition(20); // the learner turns the dial
    ASSERT_TRUE(processEventsUntil([&] { return Label->GetCaption() == "200"; }));
}

// --- the keyboard ----------------------------------------------------------------------

TEST_F(ScriptHostTest, KeyboardReportsHeldGameKeys)
{
    auto *Probe = NewProbe(Window.get(), "Probe");
    Run(QStringLiteral("function loop() { Probe.Caption = [Keyboard.IsUp, Keyboard.IsDown, Keyboard.IsFire].join(); }"),
        {Probe});
    // Events go to Window, the module window whose keyboard the script's Keyboard object reports;
    // Repeat marks auto-repeat events.
    auto Key = [&](QEvent::Type T, int K, bool Repeat = false) {
        QKeyEvent E(T, K, Qt::NoModifier, QString(), Repeat);
        QCoreApplication::sendEvent(Window.get(), &E);
    };
    // Waiting for the all-false caption first makes sure loop() is running before any key is
    // pressed.
    ASSERT_TRUE(processEventsUntil([&] { return Probe->GetCaption() == "false,false,false"; }));
    Key(QEvent::KeyPress, Qt::Key_Up);
    Key(QEvent::KeyPress, Qt::Key_Space);
    ASSERT_TRUE(processEventsUntil([&] { return Probe->GetCaption() == "true,false,true"; }));
    Key(QEvent::KeyRelease, Qt::Key_Up, true); // auto-repeat: still held
    Key(QEvent::KeyPress, Qt::Key_Up, true);
    Key(QEvent::KeyRelease, Qt::Key_Space);
    Key(QEvent::KeyPress, Qt::Key_Down);
    // Up stays held through its auto-repeat release, Space has been let go, and Down has been
    // pressed.
    ASSERT_TRUE(processEventsUntil([&] { return Probe->GetCaption() == "true,true,false"; }));
    Key(QEvent::KeyRelease, Qt::Key_Up);
    Key(QEvent::KeyRelease, Qt::Key_Down);
    ASSERT_TRUE(processEventsUntil([&] { return Probe->GetCaption() == "false,false,false"; }));
}

// --- repeaters and delay -----------------------------------------------------------------

// Their rates are the timetable's (tst_scheduler); here, that a program
// with a loop() still gets its repeaters, and its loop() still runs.
TEST_F(ScriptHostTest, RepeatersFireBetweenLoops)
{
    // Each counts what the other side did since it last looked.
    Run(QStringLiteral("var a = 0, b = 0, loops = 0, seenA = 0, seenB = 0, loopsSeen = 0, done = false;\n"
                       "var lastA = 0, lastB = 0, lastLoops = 0;\n"
                       "createRepeater(2000).OnInterval = function () { a++; };\n"
                       "createRepeater(8000).OnInterval = function () {\n"
                       "  b++;\n"
                       "  if (loops != lastLoops) { loopsSeen++; lastLoops = loops; }\n"
                       "};\n"
                       "function loop() {\n"
                       "  loops++;\n"
                       "  if (a != lastA) { seenA++; lastA = a; }\n"
                       "  if (b != lastB) { seenB++; lastB = b; }\n"
                       "  if (!done && seenA >= 5 && seenB >= 5 && loopsSeen >= 5) { print('both'); done = true; }\n"
                       "}\n"));
    // 'both' needs each side to see the other make progress at least five times: loop() seeing a
    // and b change, and the slower repeater seeing loops change; done keeps it to a single print.
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(Core.Messages, QStringList{"both"});
    EXPECT_TRUE(Core.Errors.empty());
}

TEST_F(ScriptHostTest, RepeatersRunDuringDelayAndKeepTheProgramAlive)
{
    Run(QStringLiteral("var n = 0;\n"
                       "var r = createRepeater(5 * 1000);\n"
                       "r.OnInterval = function () { n++; if (n == 3) print('three'); if (n == 10) r.Enabled = false; };\n"
                       // Waits on the repeater, not the clock: a loaded machine may skip ticks.
                       "function setup() { while (n < 3) delay(1); print('setup done'); }\n"
                       "function shutdown() { print('down ' + n); }\n"));
    // 'three' comes from the repeater while setup() waits in delay(), 'setup done' follows once n
    // reaches 3, and shutdown() reports n after the repeater has disabled itself at 10.
    ASSERT_TRUE(WaitForMessages(3));
    EXPECT_EQ(Core.Messages.value(0), QStringLiteral("three"));
    EXPECT_EQ(Core.Messages.value(1), QStringLiteral("setup done"));
    // With its only repeater disabled and no loop(), the program ends by itself.
    EXPECT_EQ(Core.Messages.value(2), QStringLiteral("down 10"));
}

TEST_F(ScriptHostTest, DelayWaitsAtLeastItsTime)
{
    // A lower bound only, which a slower machine meets all the more; how
    // closely delay() keeps its time is scripthost_bench's figure.
    Run(QStringLiteral("var t = Date.now(); delay(30); var d = Date.now() - t; print(d >= 29);\n"
                       "delay(0); delay('5'); print('ok');"));
    // d >= 29 leaves one millisecond for the rounding of Date.now(); delay(0) and the text '5' are
    // both accepted without error.
    ASSERT_TRUE(WaitForMessages(2));
    EXPECT_EQ(Core.Messages, QStringList({"true", "ok"}));
}

// An interval too long for the clock (or infinite) is the longest one, which
// reads back as such and does not come round while a short one fires often.
TEST_F(ScriptHostTest, HugeRepeaterIntervalsAreTheLongestAndNeverFire)
{
    Run(QStringLiteral("var fired = 0, ticks = 0;\n"
                       "var made = createRepeater(1e16);\n"
                       "made.OnInterval = function () { fired++; };\n"
                       "var set = createRepeater(2000);\n"
                       "set.Interval = 1e16;\n"
                       "set.OnInterval = function () { fired++; };\n"
                       "var endless = createRepeater(Infinity);\n"
                       "endless.OnInterval = function () { fired++; };\n"
                       "var clock = createRepeater(2000);\n"
                       "clock.OnInterval = function () {\n"
                       "  if (++ticks < 50) return;\n"
                       "  print(fired + ' ' + made.Interval + ' ' + set.Interval + ' ' + endless.Interval);\n"
                       "  made.Enabled = set.Enabled = endless.Enabled = clock.Enabled = false;\n"
                       "};\n"));
    ASSERT_TRUE(WaitForMessages(1));
    // All three huge intervals, 1e16 given at creation, 1e16 set later and Infinity, read back as
    // the same longest value, and fired stays 0 across fifty ticks of the short repeater;
    // disabling all four lets the program end.
    EXPECT_EQ(Core.Messages.value(0), QStringLiteral("0 1000000000000 1000000000000 1000000000000"));
    EXPECT_TRUE(Core.Errors.empty());
}

TEST_F(ScriptHostTest, RepeaterRejectsNonFunctions)
{
    Run(QStringLiteral("var r = createRepeater(2000);\nr.OnInterval = 5;\n"));
    ASSERT_TRUE(WaitForErrors(1));
    // Errors[0] is safe here because WaitForErrors(1) passed.
    EXPECT_EQ(Core.Errors[0].LineNo, 2);
}

// --- the game's program, shortened ----------------------------------------------------------

TEST_F(ScriptHostTest, GameStyleProgramMovesAndStops)
{
    auto *Ship = NewProbe(Window.get(), "Ship");
    auto *Screen = NewProbe(Window.get(), "Screen");
    // Ship.Start() with no argument records 0; each repeater tick adds DOWN, one, to Value and
    // caps it at Screen.Fixed * 10, which is 70.
    Run(QStringLiteral("Ship.Value = 0;\nShip.Start();\n"
                       "function on_RepeatForShip() {\n"
                       "  const\n    STEADY = 0,\n    UP = -1,\n    DOWN = 1;\n"
                       "  var iUpAndDown = DOWN;\n"
                       "  Ship.Value = Ship.Value + iUpAndDown;\n"
                       "  if (Ship.Value > Screen.Fixed * 10) Ship.Value = Screen.Fixed * 10;\n"
                       "}\n"
                       "createRepeater( 5 * 1000 ).OnInterval = on_RepeatForShip;\n"
                       "function shutdown() {\n  Ship.Start(99);\n}\n"
                       "function loop() {\n}\n"),
        {Ship, Screen});
    // Value sits at 70 once the cap is reached, so this wait ends whatever the tick rate.
    ASSERT_TRUE(processEventsUntil([&] { return Ship->GetValue() == 70; }));
    StopScriptHost();
    // Stop runs shutdown(), whose Start(99) makes the second entry; with loop() empty, only the
    // repeater and shutdown touch Ship.
    ASSERT_TRUE(processEventsUntil([&] { return Ship->Started.size() == 2; }));
    EXPECT_EQ(Ship->Started, QList<int>({0, 99}));
    EXPECT_FALSE(Ship->WrongThread);
    EXPECT_TRUE(Core.Errors.empty());
}

} // namespace

#include "moc_scripthostfixture.cpp"
