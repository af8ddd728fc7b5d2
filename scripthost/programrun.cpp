// The host's end of one run: the program's process, its sockets, Stop, the
// give-up time and the run's end.
#include "programrun.h"

#include "controls.h"
#include "keptreads.h"
#include "keyboard.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

quint8 KeysNow()
{
    quint8 K = 0;
    for (int I = 0; I < TKeyboardState::KCount; ++I)
        K |= quint8(TKeyboardState::IsDown(I)) << I;
    return K;
}

// How a process that ended by itself ended, in words a learner follows.
QString HowItEnded(int AStatus)
{
    if (WIFSIGNALED(AStatus)) {
        const int Sig = WTERMSIG(AStatus);
        const QString Name = QString::fromLocal8Bit(strsignal(Sig));
        switch (Sig) {
        case SIGKILL:
            return QStringLiteral("The program was ended from outside Kitebench (signal %1, %2)").arg(Sig).arg(Name);
        case SIGABRT:
            return QStringLiteral("The program ended unexpectedly: the engine running it gave up (%1), perhaps for "
                                  "want of memory")
                .arg(Name);
        default:
            return QStringLiteral("The program ended unexpectedly: the engine running it crashed (signal %1, %2)")
                .arg(Sig)
                .arg(Name);
        }
    }
    return QStringLiteral("The program ended unexpectedly: the engine running it stopped (exit code %1)")
        .arg(WIFEXITED(AStatus) ? WEXITSTATUS(AStatus) : -1);
}

const QString KRunAgain = QStringLiteral(". Kitebench and your text are fine: press Run to start again.");

} // namespace

TProgramRun::TProgramRun(QObject *AOwner, ICore *ACore, TPinBoard *APins)
    : QObject(AOwner), FCore(ACore), FPins(APins)
{
}

TProgramRun::~TProgramRun()
{
    if (Draining == this)
        Draining = nullptr;
    DropNotifiers();
    ProgramProcesses::Kill(FProcess);
    delete FKept;
    for (QObject *I : OwnedInstances)
        delete I;
}

void TProgramRun::Start(const QString &ACode)
{
    FCode = ACode;
    FPhase = TPhase::Running;
    FKeys = KeysNow();
    FKept = new TKeptWatch([this](int AId) {
        FForget.insert(AId);
        AnnounceSoon();
    });
    FProcess = ProgramProcesses::Take();
    if (!FProcess.Started()) {
        Notice(QStringLiteral("The program could not be started: %1 cannot be run").arg(ProgramProcesses::Executable()));
        FGone = true;
        return;
    }
    Protocol::TSetUp S;
    Objects.TakeNew(S.Classes, S.Objects);
    S.Named = Named;
    S.FunctionHosts = FunctionHosts;
    S.Code = ACode;
    S.Keys = FKeys;
    S.MemoryLimit = Protocol::MemoryLimit();
    Protocol::TWriter W;
    Protocol::WriteSetUp(W, S);
    Send(Protocol::Frame(W));

    FRead = new QSocketNotifier(FProcess.Data, QSocketNotifier::Read, this);
    connect(FRead, &QSocketNotifier::activated, this, &TProgramRun::Readable);
    if (FProcess.PidFd >= 0) {
        FExit = new QSocketNotifier(FProcess.PidFd, QSocketNotifier::Read, this);
        connect(FExit, &QSocketNotifier::activated, this, &TProgramRun::CheckGone);
    }
    if (auto *K = TKeyboardState::Instance())
        connect(K, &TKeyboardState::Changed, this, &TProgramRun::AnnounceSoon);
}

void TProgramRun::Stop()
{
    if (FPhase == TPhase::Running) {
        Control(Protocol::TControl::Stop);
        FPhase = TPhase::Discarding;
        DropQueued();
    }
    // A program that does not honour Stop is given up, and so is a
    // shutdown() that outlives the same time.
    if (FPhase != TPhase::Over && !FGone)
        ArmGiveUp();
}

void TProgramRun::Control(Protocol::TControl ACommand)
{
    if (FProcess.Control < 0)
        return;
    const char C = char(ACommand);
    // One byte into an empty socket: it never blocks; a full one means the
    // program has stopped reading, and the give-up time deals with it.
    [[maybe_unused]] const ssize_t N = ::send(FProcess.Control, &C, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
}

void TProgramRun::DropQueued()
{
    // The engine's own notices (no cost: none of the program's) stay.
    std::deque<TQueued> Kept;
    for (TQueued &Q : FOps) {
        FDroppedLines += Q.Op.Kind == Protocol::TOpKind::Print;
        FCarried += Q.Cost > 0;
        if (Q.Cost == 0)
            Kept.push_back(std::move(Q));
    }
    FOps.swap(Kept);
    FCost = 0;
    if (FRead && !FEof)
        FRead->setEnabled(true);
}

// ---- reading ------------------------------------------------------------------------

void TProgramRun::Readable()
{
    ReadAvailable();
    if (FEof) {
        CheckGone();
        return;
    }
    // What came is carried out now, a slice of it, rather than after a
    // round of the event loop: a read the program waits for is answered at once.
    if (!FDrainPosted && !FOps.empty() && !Draining)
        Drain();
}

void TProgramRun::ReadAvailable()
{
    if (FProcess.Data < 0)
        return;
    char Buf[65536];
    // Once the process is gone, what it left is read whole: it is bounded by
    // the socket's buffer.
    while (FCost < KQueueBudget || FGone || !FProcess.Started()) {
        const ssize_t N = ::recv(FProcess.Data, Buf, sizeof Buf, MSG_DONTWAIT);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (N <= 0) {
            FEof = true;
            if (FRead)
                FRead->setEnabled(false);
            return;
        }
        FIn.append(Buf, N);
        if (!TakeFrames())
            return;
        if (FPhase == TPhase::Over)
            return;
        // Less than asked for: the socket is empty now, and what comes next
        // shows as readable again.
        if (N < qsizetype(sizeof Buf) && !FGone && FProcess.Started())
            return;
    }
    // Over the budget: the program waits in its send until the window has caught up.
    if (FRead)
        FRead->setEnabled(false);
}

bool TProgramRun::TakeFrames()
{
    std::vector<Protocol::TOp> Ops;
    while (FIn.size() - FInStart >= 4) {
        Protocol::TReader Len(FIn.constData() + FInStart, 4);
        const quint32 N = Len.U32();
        if (N == 0 || N > Protocol::KMaxFrame) {
            Refuse(QStringLiteral("a message of %1 bytes").arg(N));
            return false;
        }
        if (quint32(FIn.size() - FInStart - 4) < N)
            break;
        QString Error;
        Ops.clear();
        if (!Protocol::DecodeOps(FIn.constData() + FInStart + 4, N, Objects.Schema(), Ops, Error)) {
            Refuse(Error);
            return false;
        }
        FInStart += qsizetype(N) + 4;
        Accept(Ops, qsizetype(N));
    }
    if (FInStart > 0 && (FInStart == FIn.size() || FInStart > 1024 * 1024)) {
        FIn.remove(0, FInStart);
        FInStart = 0;
    }
    return true;
}

void TProgramRun::Accept(std::vector<Protocol::TOp> &AOps, qsizetype AFrameBytes)
{
    using Protocol::TOpKind;
    const qsizetype Each = AFrameBytes / qsizetype(AOps.size() ? AOps.size() : 1) + 1;
    for (Protocol::TOp &Op : AOps) {
        if (FPhase == TPhase::Over || FKilled)
            return;
        if (Op.Kind == TOpKind::Ended)
            FEnded = true;
        if (FPhase == TPhase::Discarding) {
            // What the stopped program did before it heard of Stop is dropped,
            // up to its mark that shutdown() comes next.
            if (Op.Kind == TOpKind::Shutdown) {
                FPhase = TPhase::Shutdown;
                Op.Count = FFailed ? 0 : quint32(std::min<quint64>(Op.Count + std::exchange(FDroppedLines, 0), UINT32_MAX));
            } else if (Op.Kind != TOpKind::Ended) {
                FDroppedLines += Op.Kind == TOpKind::Print;
                ++FCarried;
                continue;
            }
        } else if (Op.Kind == TOpKind::Shutdown) {
            FPhase = TPhase::Shutdown;
        }
        FCost += Each;
        FOps.push_back({std::move(Op), Each});
    }
}

// ---- writing ------------------------------------------------------------------------

void TProgramRun::Send(const QByteArray &AFrame)
{
    if (FProcess.Data < 0)
        return;
    FOut += AFrame;
    Writable();
}

void TProgramRun::Writable()
{
    while (!FOut.isEmpty() && FProcess.Data >= 0) {
        const ssize_t N = ::send(FProcess.Data, FOut.constData(), size_t(FOut.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!FWrite) {
                FWrite = new QSocketNotifier(FProcess.Data, QSocketNotifier::Write, this);
                connect(FWrite, &QSocketNotifier::activated, this, &TProgramRun::Writable);
            }
            FWrite->setEnabled(true);
            return;
        }
        if (N < 0) {
            FOut.clear(); // the program has gone; its end shows on the read side
            break;
        }
        FOut.remove(0, N);
    }
    if (FWrite)
        FWrite->setEnabled(false);
    if (FAnnouncePosted)
        Announce();
}

void TProgramRun::AnnounceSoon()
{
    if (FAnnouncePosted || FPhase == TPhase::Over)
        return;
    FAnnouncePosted = true;
    QMetaObject::invokeMethod(this, &TProgramRun::Announce, Qt::QueuedConnection);
}

void TProgramRun::Announce()
{
    if (!FOut.isEmpty()) {
        FAnnouncePosted = true; // sent with the rest, once the program reads
        return;
    }
    FAnnouncePosted = false;
    // Nothing new: the program is not told again (an answer told it the
    // operations carried out before it).
    if (FProcess.Data < 0 || (FForget.isEmpty() && FCarried == FToldCarried && FKeys == KeysNow()))
        return;
    Protocol::TAnnouncement A;
    A.Carried = FToldCarried = FCarried;
    A.Forget = FForget.values();
    FForget.clear();
    A.Keys = FKeys = KeysNow();
    Protocol::TWriter W;
    Protocol::WriteAnnouncement(W, A);
    Send(Protocol::Frame(W));
}

// ---- the end ------------------------------------------------------------------------

void TProgramRun::ArmGiveUp()
{
    if (FGiveUp)
        return;
    FGiveUp = new QTimer(this);
    FGiveUp->setSingleShot(true);
    connect(FGiveUp, &QTimer::timeout, this, &TProgramRun::GiveUp);
    FGiveUp->start(Protocol::KGiveUpMs);
}

void TProgramRun::GiveUp()
{
    if (FGone || FKilled)
        return;
    // shutdown() that outlives the give-up time is cut short where it waits,
    // so that it reports the line it was on, and has a last while to end.
    if (FPhase == TPhase::Shutdown && FShutdownBegun && !FCutSent) {
        FCutSent = true;
        Control(Protocol::TControl::Cut);
        FGiveUp->start(Protocol::KGiveUpMs / 4);
        return;
    }
    // A program that never reached shutdown() leaves the board as Stop left it: reset.
    if (FPhase != TPhase::Shutdown && FPins)
        FPins->Reset();
    Notice(FPhase == TPhase::Shutdown
               ? QStringLiteral("shutdown() did not end when it was told to, so Kitebench ended the program")
               : QStringLiteral("The program did not stop within %1 seconds of Stop, so Kitebench ended it")
                     .arg(Protocol::KGiveUpMs / 1000));
    Kill();
}

void TProgramRun::Kill()
{
    FKilled = true;
    FPhase = TPhase::Discarding;
    if (FProcess.Pid > 0)
        ::kill(FProcess.Pid, SIGKILL);
    if (FProcess.PidFd < 0) {
        // No word of its end will come: let it go now.
        DropNotifiers();
        ProgramProcesses::Kill(FProcess);
        FGone = true;
        Finish();
    }
}

void TProgramRun::Refuse(const QString &AWhy)
{
    if (FKilled)
        return;
    // What came before it is carried out, then the run ends.
    Notice(QStringLiteral("The program's process sent Kitebench %1, which it does not accept, and was ended").arg(AWhy));
    Kill();
}

void TProgramRun::CheckGone()
{
    if (FGone)
        return;
    int Status = 0;
    const bool Exited = ProgramProcesses::Ended(FProcess, Status);
    if (Exited && !FEof) {
        // Take what it left behind first.
        ReadAvailable();
        FEof = true;
    }
    PostDrain();
    if (!Exited) {
        if (!FEof)
            return;
        if (FProcess.PidFd < 0) {
            // No word of its end will come: it ended its run, or nothing
            // more can come of it.
            if (FEnded) {
                DropNotifiers();
                ProgramProcesses::Release(FProcess); // reaped when it is gone
                FGone = true;
                Finish();
            } else {
                Kill();
            }
            return;
        }
        // Its end follows its socket's at once; one that stays is ended.
        QTimer::singleShot(Protocol::KGiveUpMs / 4, this, [this] {
            if (FGone || FKilled)
                return;
            Notice(QStringLiteral("The program's process stopped talking to Kitebench and was ended"));
            Kill();
        });
        return;
    }
    FGone = true;
    if (!FKilled && !(FEnded && WIFEXITED(Status) && WEXITSTATUS(Status) == 0))
        Died(Status);
    DropNotifiers();
    ProgramProcesses::Release(FProcess);
    Finish();
}

void TProgramRun::DropNotifiers()
{
    // Before their sockets close; later, as one of them may be what is
    // being delivered now.
    for (QSocketNotifier **N : {&FRead, &FWrite, &FExit})
        if (*N) {
            (*N)->setEnabled(false);
            (*N)->deleteLater();
            *N = nullptr;
        }
}

void TProgramRun::Died(int AStatus)
{
    // What it sent before it died is carried out first, then the report.
    Notice(HowItEnded(AStatus) + KRunAgain);
}

void TProgramRun::Finish()
{
    if (FPhase == TPhase::Over || !FGone || !FOps.empty() || Draining == this)
        return;
    FPhase = TPhase::Over;
    if (FGiveUp)
        FGiveUp->stop();
    delete FKept;
    FKept = nullptr;
    if (OnOver)
        QMetaObject::invokeMethod(this, OnOver, Qt::QueuedConnection);
}
