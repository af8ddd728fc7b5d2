// Figures of the script engine: Stop latency per runaway kind, object calls
// per second, delay() accuracy, repeater rate and CPU use. A plain program:
// run it on a quiet machine and read the printed figures.
#include "benchsupport.h"
#include "interfacebase.h"
#include "packetcodes.h"
#include "scripthost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QThread>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

using TClock = std::chrono::steady_clock;

// Core the script host reports to: it keeps each printed message and the moment the last one
// arrived, and otherwise does nothing.
class TCore : public ICore, public IView
{
public:
    // No interfaces are handed out; the out pointer is always cleared.
    bool QueryInterface(const QUuid &, void **O) override { *O = nullptr; return false; }
    int _AddRef() override { return -1; }
    int _Release() override { return -1; }
    QString GetSouceCode() override { return {}; }
    IView *GetView() override { return this; }
    void Add(QObject *) override {}
    void Remove(QObject *) override {}
    void sp_SetToolBar(const QString &) override {}
    void sp_SetSourceCode(const QString &) override {}
    void sp_CodeError(const TValueList *E) override
    {
        std::printf("  script error: %s\n", qPrintable(E->Values(PacketKey::ErrorMsg)));
    }
    void sp_Message(const QString &M) override
    {
        Messages << M;
        // Taken as the message arrives, so the latencies below do not include the polling delay of
        // Until.
        LastMessageAt = TClock::now();
    }
    QStringList Messages;
    TClock::time_point LastMessageAt;
};

// Object the scripts see as Ship and Missile: plain fields behind properties, plus invokable
// methods for calls and time marks.
class TBenchObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Value READ GetValue WRITE SetValue)
    Q_PROPERTY(int Left READ GetLeft WRITE SetLeft)
    Q_PROPERTY(int Top READ GetTop WRITE SetTop)
    Q_PROPERTY(int Height READ GetHeight)
    Q_PROPERTY(bool Visible READ GetVisible WRITE SetVisible)

public:
    using QObject::QObject;
    int GetValue() const { return FValue; }
    void SetValue(int V) { FValue = V; }
    int GetLeft() const { return FLeft; }
    void SetLeft(int V) { FLeft = V; }
    int GetTop() const { return FTop; }
    void SetTop(int V) { FTop = V; }
    // Read-only and fixed: the game script keeps Top within 320 - 65 = 255 with it.
    int GetHeight() const { return 65; }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool V) { FVisible = V; }
    // Each call appends the steady-clock time, so gaps between marks give script timing.
    Q_INVOKABLE void Mark() { Marks.push_back(TClock::now()); }
    Q_INVOKABLE void Move(int D) { FLeft -= D; }
    // True only for a non-null object at the same Left and Top.
    Q_INVOKABLE bool CheckCollision(TBenchObject *O) const { return O && O->FLeft == FLeft && O->FTop == FTop; }

    std::vector<TClock::time_point> Marks;

private:
    int FValue = 0, FLeft = 0, FTop = 0;
    bool FVisible = false;
};

// One host, window and object pair, reused by every measurement; Ship and Missile are children of
// Window and go with it.
struct TBench
{
    TCore Core;
    QWidget Window;
    TBenchObject *Ship = new TBenchObject(&Window);
    TBenchObject *Missile = new TBenchObject(&Window);

    // The host is created once; each Run below only prepares and starts it again.
    TBench() { CreateScriptHost(qApp, &Window, &Core); }

    void Run(const QString &ACode)
    {
        // Cleared first, so a caller's count of messages starts from zero for this run.
        Core.Messages.clear();
        PrepareScriptHost();
        AddObject(Ship, u"Ship");
        AddObject(Missile, u"Missile");
        // The temporary string lives until the call returns, so the pointer stays valid for it.
        StartScriptHost(ACode.toStdU16String().c_str());
    }
};

// Ten runs of each runaway kind: wait for "go", let it run 20 ms, then time StopScriptHost until
// shutdown() prints "down".
void StopLatency(TBench &B)
{
    std::printf("Stop latency (Stop called until shutdown() has reported back):\n");
    const char *Kinds[][2] = {
        {"busy while(true)", "while (true) {}"},
        {"long delay", "delay(1e9);"},
        {"deep recursion", "function r() { r(); }\nwhile (true) { try { r(); } catch (e) {} }"},
        {"write flood", "while (true) Ship.Value = 1;"},
        {"read flood", "var s = 0; while (true) s += Ship.Value;"},
        {"call flood", "while (true) Ship.Move(1);"},
        {"busy repeater", "createRepeater(2000).OnInterval = function () { while (true) {} };"},
    };
    for (auto &K : Kinds) {
        double Worst = 0, Sum = 0;
        const int N = 10;
        for (int I = 0; I < N; ++I) {
            // The first message is "go", the second, if any, is "down" from shutdown().
            B.Run(QStringLiteral("function shutdown() { print('down'); }\nprint('go');\n") + QString::fromUtf8(K[1]));
            Until([&] { return B.Core.Messages.size() >= 1; }, 10000);
            Pump(20);
            const auto T0 = TClock::now();
            StopScriptHost();
            if (!Until([&] { return B.Core.Messages.size() >= 2; }, 10000)) {
                std::printf("  %-18s did not stop\n", K[0]);
                break;
            }
            // Measured to the arrival of "down", not to when Until noticed it.
            const double Ms = std::chrono::duration<double, std::milli>(B.Core.LastMessageAt - T0).count();
            Worst = std::max(Worst, Ms);
            Sum += Ms;
        }
        std::printf("  %-18s mean %6.2f ms, worst %6.2f ms\n", K[0], Sum / N, Worst);
    }
}

// From Start to the first statement of setup() landing on the UI thread, the
// previous run stopped a moment before, as the learner's Stop then Run.
void RunStart(TBench &B)
{
    // Twenty-one runs, so the median is the 11th of the sorted times.
    std::vector<double> Ms;
    for (int I = 0; I < 21; ++I) {
        B.Ship->Marks.clear();
        // Taken before Run, so preparing the host, adding the objects and starting count too.
        const auto T0 = TClock::now();
        B.Run(QStringLiteral("function setup() { Ship.Mark(); }\nfunction loop() { delay(1000); }"));
        if (!Until([&] { return !B.Ship->Marks.empty(); }, 10000)) {
            std::printf("Run to first statement: did not start\n");
            return;
        }
        Ms.push_back(std::chrono::duration<double, std::milli>(B.Ship->Marks[0] - T0).count());
        StopScriptHost();
        // Lets the stopped run finish before the next Run, as a Stop then Run would.
        Pump(100);
    }
    std::sort(Ms.begin(), Ms.end());
    std::printf("Run to first statement of setup(): median %.2f ms, worst %.2f ms (21 runs)\n", Ms[Ms.size() / 2],
                Ms.back());
}

void CallRates(TBench &B)
{
    // Writes are watched through Ship's value reaching the last number written; reads end with the
    // sum printed.
    const int Writes = 400000, Reads = 40000;
    B.Ship->SetValue(0);
    auto T0 = TClock::now();
    B.Run(QStringLiteral("for (var i = 1; i <= %1; i++) Ship.Value = i;").arg(Writes));
    Until([&] { return B.Ship->GetValue() == Writes; }, 120000);
    // Includes starting the host, as T0 was taken before Run.
    double S = std::chrono::duration<double>(TClock::now() - T0).count();
    std::printf("Object writes: %.0f per second (%d writes, all carried out on the UI thread)\n", Writes / S, Writes);

    B.Run(QStringLiteral("var s = 0; for (var i = 0; i < %1; i++) s += Ship.Value; print(s);").arg(Reads));
    // Taken after Run this time; 40000 reads in 2 s would print 20000 per second.
    T0 = TClock::now();
    Until([&] { return !B.Core.Messages.isEmpty(); }, 120000);
    S = std::chrono::duration<double>(B.Core.LastMessageAt - T0).count();
    std::printf("Object reads:  %.0f per second (%d reads, each a round trip)\n", Reads / S, Reads);
}

// Six marks around five delays; the figure is the largest gap's distance from 1000 ms, so a gap of
// 1000.4 ms gives 0.4.
void Timing(TBench &B)
{
    B.Ship->Marks.clear();
    B.Run(QStringLiteral("for (var i = 0; i < 5; i++) { Ship.Mark(); delay(1000); } Ship.Mark(); print('done');"));
    Until([&] { return !B.Core.Messages.isEmpty(); }, 30000);
    double Worst = 0;
    for (size_t I = 1; I < B.Ship->Marks.size(); ++I) {
        const double Ms = std::chrono::duration<double, std::milli>(B.Ship->Marks[I] - B.Ship->Marks[I - 1]).count();
        Worst = std::max(Worst, std::abs(Ms - 1000.0));
    }
    std::printf("delay(1000): worst error %.3f ms over 5 delays (seen on the UI thread)\n", Worst);

    B.Run(QStringLiteral("var n = 0; createRepeater(2000).OnInterval = function () { n++; };\n"
                         "function setup() { delay(10000); print(n); }"));
    Until([&] { return !B.Core.Messages.isEmpty(); }, 30000);
    const double N = B.Core.Messages.value(0).toDouble();
    // An interval of 2000 us gives a nominal 500 calls a second, 5000 in 10 s; N / 50 is N as a
    // percent of that, so 4990 calls show 99.80%.
    std::printf("Repeater at 2000 us over 10 s: %.0f calls, %.2f%% of nominal 5000\n", N, N / 50.0);
    StopScriptHost();
}

// Runs the code, gives it 300 ms to settle, then takes this process's and its child processes' CPU
// over 5 s of sleeping event loop; 0.25 s of CPU in 5 s prints 5.0%.
void Cpu(TBench &B, const char *AName, const QString &ACode)
{
    B.Run(ACode);
    Pump(300);
    const double C0 = CpuSecondsWithPrograms();
    const auto T0 = TClock::now();
    Pump(5000);
    const double Cpu = CpuSecondsWithPrograms() - C0;
    const double Wall = std::chrono::duration<double>(TClock::now() - T0).count();
    StopScriptHost();
    Pump(100);
    std::printf("CPU, %s: %.1f%% of one core (Kitebench and the program's process)\n", AName, 100 * Cpu / Wall);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is made, so that no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    std::printf("machine: %d hardware threads\n", QThread::idealThreadCount());
    // Made after the application, as the host is created on qApp and Window needs it.
    TBench B;
    // "cpu": the CPU figures alone, for before-and-after runs of a change.
    const bool CpuOnly = argc > 1 && QByteArray(argv[1]) == "cpu";
    if (!CpuOnly) {
        RunStart(B);
        StopLatency(B);
        CallRates(B);
        Timing(B);
        // An empty program: what the host costs with nothing to run.
        Cpu(B, "idle (no run)", QString());
    }
    Cpu(B, "empty loop()", QStringLiteral("function loop() {}"));
    // Three repeaters at 5000, 2000 and 4000 us, moving the ship, the missile and colliding them,
    // each through object reads, writes and calls.
    Cpu(B, "game: three repeaters at 2000-5000 us",
        QStringLiteral("createRepeater(5000).OnInterval = function () {\n"
                       "  var d = Keyboard.IsUp ? -1 : (Keyboard.IsDown ? 1 : 0);\n"
                       "  Ship.Top = Ship.Top + d;\n"
                       "  if (Ship.Top < 0) Ship.Top = 0;\n"
                       "  if (Ship.Top + Ship.Height > 320) Ship.Top = 320 - Ship.Height;\n"
                       "};\n"
                       "createRepeater(2000).OnInterval = function () {\n"
                       "  if (Missile.Visible) { Missile.Left = Missile.Left + 1; if (Missile.Left > 480) Missile.Visible = false; return; }\n"
                       "  Missile.Left = 0; Missile.Top = Ship.Top + 20; Missile.Visible = true;\n"
                       "};\n"
                       "createRepeater(4000).OnInterval = function () {\n"
                       "  Ship.Move(1);\n"
                       "  if (Ship.CheckCollision(Missile)) Missile.Visible = false;\n"
                       "  if (Missile.CheckCollision(Ship)) Ship.Visible = false;\n"
                       "};\n"
                       "function loop() {}\n"));
    return 0;
}

#include "scripthost_bench.moc"
