#pragma once

// The host's end of one run: the program's process and its sockets, the
// operations it sent waiting for the user-interface thread (uidrain.cpp
// carries them out), Stop, the give-up time, and the run's end however it
// comes (by itself, killed, dead, or for a message the host cannot accept).
//
//   Running --Stop / a failed call--> Discarding --the program's Shutdown mark--> Shutdown
//      |                                                                            |
//      +---------------- the program's main part is over ---------------------------+
//   any phase --process gone and every operation carried out or dropped--> Over
//
// While Discarding, what the stopped program still sends is dropped: Stop
// and a failed call end it at once, and nothing after them reaches the window.
#include "programprocess.h"
#include "protocol.h"
#include "runobjects.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <deque>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;
class TKeptWatch;
class TPinBoard;
struct ICore;

// What the program's operations may cost while they wait for the window: the
// bytes of their messages. Past it the host reads no more, and the program
// waits in its send until the window has caught up.
constexpr qsizetype KQueueBudget = 1024 * 1024;
// The program's lines shown in one slice at most (uidrain.cpp), and so, with
// the other events between slices, the most that arrive between two turns
// of the event loop.
constexpr int KSliceReports = 256;
constexpr size_t KReportsHigh = 4 * KSliceReports;
using Protocol::KGiveUpMs;

class TProgramRun : public QObject
{
public:
    TProgramRun(QObject *AOwner, ICore *ACore, TPinBoard *APins);
    // Kills the process at once, if it still runs.
    ~TProgramRun() override;

    // set-up, before Start
    TRunObjects Objects;
    QList<QPair<QString, int>> Named;
    QList<int> FunctionHosts;
    std::vector<QObject *> OwnedInstances; // made for AddGlobalFunctions; freed with the run

    // Called once, from the event loop, when the run is over.
    std::function<void()> OnOver;
    // Set while an operation of this run is carried out (objects made then belong to it).
    static inline TProgramRun *Draining = nullptr;

    void Start(const QString &ACode);
    void Stop();
    bool IsOver() const { return FPhase == TPhase::Over; }

private:
    enum class TPhase { Prepared, Running, Discarding, Shutdown, Over };
    struct TQueued
    {
        Protocol::TOp Op;
        qsizetype Cost = 0;
    };

    // ---- programrun.cpp: the process and its sockets
    // Reads and carries out what the program sent.
    void Readable();
    void ReadAvailable();
    bool TakeFrames();
    void Accept(std::vector<Protocol::TOp> &AOps, qsizetype AFrameBytes);
    void Send(const QByteArray &AFrame);
    void Writable();
    void Control(Protocol::TControl ACommand);
    // The process has ended or closed its end: finish once both are known.
    void CheckGone();
    void Died(int AStatus);
    void DropNotifiers();
    // Ends the run for a message the host cannot accept.
    void Refuse(const QString &AWhy);
    void ArmGiveUp();
    void GiveUp();
    void Kill();
    // Drops what waits, counting the program's lines among it.
    void DropQueued();
    void AnnounceSoon();
    void Announce();
    void Finish();

    // ---- uidrain.cpp: the operations on the user-interface thread
    void PostDrain();
    void Drain();
    void CarryOut(const Protocol::TOp &AOp);
    void Answer(Protocol::TAnswer &AAnswer);
    // A call or write the program did not wait for failed: reported on
    // ALine, and the program stops there.
    void Fail(int ALine, const QString &AMessage);
    // A report of the engine's own, at the end of what waits.
    void Notice(const QString &AMessage);
    void ShowError(int ALine, const QString &AMessage, const QString &AText);
    void ShowMessage(const QString &AText);

    ICore *FCore;
    QPointer<TPinBoard> FPins;
    QString FCode;
    TPhase FPhase = TPhase::Prepared;
    TProgramProcess FProcess;
    QSocketNotifier *FRead = nullptr;
    QSocketNotifier *FWrite = nullptr;
    QSocketNotifier *FExit = nullptr;
    QTimer *FGiveUp = nullptr;
    TKeptWatch *FKept = nullptr;
    QByteArray FIn;
    qsizetype FInStart = 0;
    QByteArray FOut;
    std::deque<TQueued> FOps;
    qsizetype FCost = 0;
    quint64 FCarried = 0;      // the program's operations carried out or dropped
    quint64 FToldCarried = 0;  // as the program last heard of it
    quint64 FDroppedLines = 0; // lines dropped at Stop or a failure, for the note
    QSet<qint32> FForget;      // objects whose kept values the program must forget
    quint8 FKeys = 0;          // the keys as the program last heard of them
    bool FAnnouncePosted = false;
    bool FDrainPosted = false;
    bool FEof = false;         // the program closed its end
    bool FEnded = false;       // the program said its run is over
    bool FGone = false;        // the process is gone and reaped (or let go)
    bool FKilled = false;      // the host killed it, and said why
    bool FCutSent = false;
    bool FShutdownBegun = false;
    bool FFailed = false;      // a call failed: the program stopped at its statement, and what it did after is no line lost
    int FStatus = 0;
};
