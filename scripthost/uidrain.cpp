// The user-interface thread's share of a run: the program's operations
// carried out in order, a slice at a time, so that neither a flood of them
// nor one slow call keeps input and painting waiting.
#include "programrun.h"

#include "controls.h"
#include "debugtrace.h"
#include "interfacebase.h"
#include "keptreads.h"
#include "objectcalls.h"
#include "packetcodes.h"
#include "shownlines.h"
#include "valuelist.h"

#include <QElapsedTimer>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSocketNotifier>

namespace {
// The most a slice takes, in time and in reports. Each report becomes a
// packet on the bus and a line of the pane, which are delivered after the
// slice, and these too must leave room for input: the pane lays out about a
// character a microsecond.
constexpr qint64 KSliceNs = 8'000'000;
constexpr qsizetype KSliceChars = 4096;

QString LineText(const QString &ACode, int ALine)
{
    if (ALine < 1)
        return {};
    static const QRegularExpression LineBreak(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
    const QStringList Lines = ACode.split(LineBreak);
    return ALine <= Lines.size() ? Lines[ALine - 1] : QString();
}
} // namespace

void TProgramRun::PostDrain()
{
    if (FDrainPosted || FOps.empty())
        return;
    FDrainPosted = true;
    QMetaObject::invokeMethod(this, &TProgramRun::Drain, Qt::QueuedConnection);
}

void TProgramRun::Drain()
{
    FDrainPosted = false;
    QPointer<TProgramRun> Self(this);
    QElapsedTimer Slice;
    Slice.start();
    int Reports = 0;
    qsizetype Chars = 0;
    TProgramRun *Previous = std::exchange(Draining, this);
    while (!FOps.empty() && Slice.nsecsElapsed() < KSliceNs && Reports < KSliceReports && Chars < KSliceChars) {
        TQueued Q = std::move(FOps.front());
        FOps.pop_front();
        FCost -= Q.Cost;
        FCarried += Q.Cost > 0; // the engine's own notices are none of the program's
        Reports += Q.Op.Kind == Protocol::TOpKind::Print || Q.Op.Kind == Protocol::TOpKind::Report;
        Chars += Q.Op.Text.size();
        try {
            CarryOut(Q.Op);
        } catch (...) {
            DebugTrace(QStringLiteral("ScriptHost - a call from the script failed\r\n"));
        }
        if (!Self)
            return; // a call freed the window and with it this run
    }
    Draining = Previous;
    if (!FOps.empty())
        PostDrain();
    else
        FCost = 0;
    // The program waits in its send while the host reads no more: read on
    // once half the budget is free.
    if (FRead && !FEof && !FRead->isEnabled() && FCost < KQueueBudget / 2)
        FRead->setEnabled(true); // what waits in the socket shows as readable at once
    Announce();
    Finish();
}

void TProgramRun::CarryOut(const Protocol::TOp &AOp)
{
    using Protocol::TOpKind;
    switch (AOp.Kind) {
    case TOpKind::Set:
        if (const QString E = ObjectCalls::Write(Objects, AOp.Obj, AOp.Member, AOp.Value); !E.isEmpty())
            Fail(-1, E); // the program has gone on from it: no line
        break;
    case TOpKind::Get: {
        Protocol::TAnswer A;
        A.Seq = AOp.Seq;
        ObjectCalls::Read(Objects, AOp.Obj, AOp.Member, A);
        if (QObject *O = Objects.At(AOp.Obj); O && A.Error.isEmpty()
            && A.Value.metaType() != QMetaType::fromType<Protocol::TObjectRef>())
            A.Keep = FKept->Keep(O, AOp.Obj, O->metaObject()->property(AOp.Member));
        Answer(A);
        break;
    }
    case TOpKind::Call:
        if (AOp.Seq != 0) {
            Protocol::TAnswer A;
            A.Seq = AOp.Seq;
            A.Error = ObjectCalls::Call(Objects, AOp.Obj, AOp.Member, AOp.Args, &A);
            Answer(A);
        } else if (const QString E = ObjectCalls::Call(Objects, AOp.Obj, AOp.Member, AOp.Args, nullptr);
                   !E.isEmpty()) {
            Fail(AOp.Line, E);
        }
        break;
    case TOpKind::Sync: {
        Protocol::TAnswer A;
        A.Seq = AOp.Seq;
        Answer(A);
        break;
    }
    case TOpKind::Print:
        ShowMessage(AOp.Text);
        break;
    case TOpKind::Report:
        ShowError(AOp.Line, AOp.Text, AOp.Text2);
        break;
    case TOpKind::Pin:
        if (FPins)
            FPins->SetLevel(AOp.Member, AOp.Flag);
        break;
    case TOpKind::Shutdown:
        // Stop is a reset of the board: every pin falls back to LOW, before
        // shutdown() writes its own.
        if (AOp.Flag && FPins)
            FPins->Reset();
        if (AOp.Count > 0)
            ShowMessage(AOp.Count == 1 ? QStringLiteral("1 line printed before Stop took effect was not shown")
                                       : QStringLiteral("%1 lines printed before Stop took effect were not shown")
                                             .arg(AOp.Count));
        break;
    case TOpKind::ShutdownBegins:
        // shutdown() of a run that ended by itself has the same limit as after Stop.
        FShutdownBegun = true;
        ArmGiveUp();
        break;
    case TOpKind::Ended:
        break;
    }
}

void TProgramRun::Answer(Protocol::TAnswer &AAnswer)
{
    Objects.TakeNew(AAnswer.NewClasses, AAnswer.NewObjects);
    // What the operations before it changed, so that the program, in step
    // with the host once answered, keeps nothing stale.
    AAnswer.Forget = FForget.values();
    FForget.clear();
    FToldCarried = FCarried;
    Protocol::TWriter W;
    Protocol::WriteAnswer(W, AAnswer);
    Send(Protocol::Frame(W));
}

void TProgramRun::Fail(int ALine, const QString &AMessage)
{
    if (FPhase != TPhase::Running && FPhase != TPhase::Shutdown)
        return;
    // Worded as the error the call would have thrown. Nothing the program
    // did after it reaches the window.
    ShowError(ALine, QStringLiteral("Error: ") + AMessage, LineText(FCode, ALine));
    Control(Protocol::TControl::Fail);
    FPhase = TPhase::Discarding;
    FFailed = true;
    DropQueued();
    FDroppedLines = 0;
}

void TProgramRun::Notice(const QString &AMessage)
{
    Protocol::TOp Op;
    Op.Kind = Protocol::TOpKind::Report;
    Op.Text = AMessage;
    FOps.push_back({std::move(Op), 0});
    PostDrain();
}

void TProgramRun::ShowError(int ALine, const QString &AMessage, const QString &AText)
{
    if (!FCore)
        return;
    TValueList L;
    L.SetIntegers(PacketKey::LineNo, ALine);
    L.SetValues(PacketKey::ErrorMsg, CutForShowing(AMessage));
    L.SetValues(PacketKey::ErrorText, CutForShowing(AText));
    if (IView *V = FCore->GetView())
        V->sp_CodeError(&L);
}

void TProgramRun::ShowMessage(const QString &AText)
{
    if (FCore)
        if (IView *V = FCore->GetView())
            V->sp_Message(CutForShowing(AText));
}
