// The program's end of the road to the host.
#include "link.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A frame goes out once it holds this much, even in the middle of a pass.
constexpr qsizetype KBatchBytes = 64 * 1024;

// Called wherever the socket fails or the host sends something outside the protocol. _exit skips
// destructors and atexit handlers.
[[noreturn]] void HostGone()
{
    // Nothing of the run matters any more: its window or Kitebench has gone.
    ::_exit(0);
}
} // namespace

TLink::TLink(std::shared_ptr<TRunState> AState, int ADataFd) : S(std::move(AState)), FData(ADataFd)
{
    // The first 4 bytes are kept for the frame's length, which FlushLocked fills in when the frame
    // is sent.
    FBatch.resize(4);
}

bool TLink::ReadSetUp(Protocol::TSetUp &ASetUp)
{
    for (;;) {
        // A frame is a 4-byte length followed by that many bytes, so a length of 12 needs 16 bytes
        // in FIn.
        if (FIn.size() >= 4) {
            Protocol::TReader Len(FIn.constData(), 4);
            const quint32 N = Len.U32();
            if (N > Protocol::KMaxFrame)
                HostGone();
            // FIn holds at least 4 bytes here, so the subtraction cannot wrap.
            if (quint32(FIn.size()) - 4 >= N) {
                Protocol::TReader R(FIn.constData() + 4, N);
                // The frame is consumed whether or not it is a set-up; any bytes after it stay in
                // FIn for Read.
                const bool Ok = R.U8() == quint8(Protocol::THostMessage::SetUp) && Protocol::ReadSetUp(R, ASetUp);
                FIn.remove(0, qsizetype(N) + 4);
                return Ok;
            }
        }
        char Buf[65536];
        const ssize_t Got = ::recv(FData, Buf, sizeof Buf, 0);
        // recv returns 0 once the host closes the socket; only an interrupted call is retried.
        if (Got <= 0 && !(Got < 0 && errno == EINTR))
            return false;
        if (Got > 0)
            FIn.append(Buf, Got);
    }
}

TLink::TQueued TLink::Queue(const Protocol::TOp &AOp, bool AAlways)
{
    if (!AAlways && S->Interrupting()) {
        if (AOp.Kind == Protocol::TOpKind::Print) {
            std::lock_guard L(S->Lock);
            ++S->DroppedReports;
        }
        return TQueued::Dropped;
    }
    std::unique_lock Sending(FSending);
    const qsizetype Before = FBatch.size();
    Protocol::TWriter W;
    // WriteOp appends to the writer's Data; swapping FBatch in and back out encodes the operation
    // straight onto the frame being gathered.
    W.Data.swap(FBatch);
    const bool Plain = Protocol::WriteOp(W, AOp);
    W.Data.swap(FBatch);
    // An operation whose encoding alone is over the frame limit can never be sent. It is cut off
    // again, leaving the gathered frame as it was.
    if (!Plain || FBatch.size() - Before > qsizetype(Protocol::KMaxFrame) - 16) {
        FBatch.truncate(Before);
        return TQueued::TooLong;
    }
    // FBatch.size() - 4 is the payload gathered so far. If the operation pushes it over the limit,
    // the earlier operations go out first and the operation opens a fresh frame.
    if (FBatch.size() - 4 > qsizetype(Protocol::KMaxFrame) - 16) {
        // This operation does not fit the frame gathered so far: it starts the next.
        QByteArray Op = FBatch.mid(Before);
        FBatch.truncate(Before);
        FlushLocked();
        FBatch.append(Op);
    }
    ++FBatchOps;
    // Counts operations, not frames; AllCarried compares this count with FCarried.
    ++FSent;
    if (FBatch.size() >= KBatchBytes)
        FlushLocked();
    return TQueued::Done;
}

void TLink::Flush()
{
    {
        std::lock_guard Sending(FSending);
        FlushLocked();
    }
    // Announcements wait in the socket until the program reads; take them
    // now and then, so that the host never finds the socket full.
    Poll();
}

void TLink::FlushAside()
{
    std::lock_guard Sending(FSending);
    FlushLocked();
}

void TLink::FlushLocked()
{
    // With nothing gathered, no empty frame is sent.
    if (FBatchOps == 0)
        return;
    // The length goes into the reserved bytes low byte first. A 300-byte payload is written as
    // 0x2C, 0x01, 0, 0.
    const quint32 N = quint32(FBatch.size() - 4);
    FBatch[0] = char(N);
    FBatch[1] = char(N >> 8);
    FBatch[2] = char(N >> 16);
    FBatch[3] = char(N >> 24);
    Write(FBatch.constData(), size_t(FBatch.size()));
    FBatch.resize(4);
    FBatchOps = 0;
}

void TLink::Write(const char *AData, size_t ASize)
{
    while (ASize > 0) {
        // MSG_NOSIGNAL makes a closed socket fail with an error instead of raising SIGPIPE. The
        // loop resends whatever a partial send left.
        const ssize_t N = ::send(FData, AData, ASize, MSG_NOSIGNAL);
        if (N < 0) {
            if (errno == EINTR)
                continue;
            HostGone();
        }
        AData += N;
        ASize -= size_t(N);
    }
}

bool TLink::Request(Protocol::TOp AOp, Protocol::TAnswer &AAnswer)
{
    AOp.Seq = ++FSeq;
    // When the counter wraps past 0, numbering starts again at 1, since Take treats ASeq 0 as no
    // request awaited.
    if (FSeq == 0)
        AOp.Seq = FSeq = 1;
    if (Queue(AOp) != TQueued::Done)
        return false;
    // Taken before the wait: once this answer arrives, every operation up to and including this
    // one has been carried out.
    const quint64 SentNow = FSent;
    FlushAside(); // without taking in what came: the answer is awaited below
    const bool Answered = Read(true, AOp.Seq, &AAnswer);
    if (Answered)
        FCarried = std::max(FCarried, SentNow); // carried out in order
    return Answered;
}

bool TLink::Sync()
{
    Protocol::TOp Op;
    // An operation with nothing to do; its answer alone shows that everything queued before it is
    // done.
    Op.Kind = Protocol::TOpKind::Sync;
    Protocol::TAnswer A;
    return Request(Op, A);
}

void TLink::Poll(bool AForce)
{
    const auto Now = std::chrono::steady_clock::now();
    if (!AForce && Now - FPolled < std::chrono::milliseconds(1))
        return;
    FPolled = Now;
    Read(false, 0, nullptr);
}

bool TLink::Read(bool AWait, quint32 ASeq, Protocol::TAnswer *AAnswer)
{
    bool Answered = false;
    for (;;) {
        // Whole frames first.
        TakeFrames(ASeq, AAnswer, Answered, true);
        if (Answered)
            return true;
        if (AWait) {
            // Checked before each wait, so a stopping run gives up on its answer instead of
            // blocking.
            if (S->Interrupting())
                return false;
            // WakeFd lets another thread end the wait. S->Waiting shows, under S->Lock, that the
            // program is blocked on a result for as long as the poll lasts.
            pollfd P[2] = {{FData, POLLIN, 0}, {S->WakeFd, POLLIN, 0}};
            {
                std::lock_guard L(S->Lock);
                S->Waiting = TRunState::TWait::Result;
            }
            const int R = ::poll(P, 2, -1);
            {
                std::lock_guard L(S->Lock);
                S->Waiting = TRunState::TWait::Nothing;
            }
            if (R < 0 && errno != EINTR)
                HostGone();
            if (P[1].revents & POLLIN) {
                uint64_t Count;
                // Takes the pending wake-up off WakeFd so the next poll does not return at once
                // because of it.
                [[maybe_unused]] const ssize_t D = ::read(S->WakeFd, &Count, sizeof Count);
            }
            // Woken with no data from the host: loop back and check Interrupting again.
            if (!(P[0].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
        }
        char Buf[65536];
        const ssize_t Got = ::recv(FData, Buf, sizeof Buf, AWait ? 0 : MSG_DONTWAIT);
        if (Got == 0)
            HostGone();
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return false;
            HostGone();
        }
        FIn.append(Buf, Got);
        // A read that did not fill the buffer means the socket is empty for now; a full buffer
        // loops to read more.
        if (!AWait && Got < qsizetype(sizeof Buf)) {
            // Take what came, then stop: nothing is awaited.
            TakeFrames(ASeq, AAnswer, Answered, false);
            return Answered;
        }
    }
}

void TLink::TakeFrames(quint32 ASeq, Protocol::TAnswer *AAnswer, bool &AAnswered, bool AUntilAnswered)
{
    // While waiting, taking stops at the answer, and later frames stay in FIn for the next Read.
    while (FIn.size() >= 4 && !(AUntilAnswered && AAnswered)) {
        Protocol::TReader Len(FIn.constData(), 4);
        const quint32 N = Len.U32();
        if (N > Protocol::KMaxFrame)
            HostGone();
        // A frame that has only partly arrived waits for more bytes.
        if (quint32(FIn.size()) - 4 < N)
            break;
        Take(FIn.constData() + 4, N, ASeq, AAnswer, AAnswered);
        FIn.remove(0, qsizetype(N) + 4);
    }
}

void TLink::Take(const char *AData, size_t ASize, quint32 ASeq, Protocol::TAnswer *AAnswer, bool &AAnswered)
{
    Protocol::TReader R(AData, ASize);
    switch (Protocol::THostMessage(R.U8())) {
    case Protocol::THostMessage::Announcement: {
        Protocol::TAnnouncement A;
        if (!Protocol::ReadAnnouncement(R, A))
            HostGone();
        // Takes the larger value, so FCarried never goes down, whichever of an answer or an
        // announcement reports it first.
        FCarried = std::max(FCarried, A.Carried);
        for (qint32 Id : std::as_const(A.Forget))
            S->Kept.Forget(Id);
        FKeys = A.Keys;
        return;
    }
    case Protocol::THostMessage::Answer: {
        Protocol::TAnswer A;
        if (!Protocol::ReadAnswer(R, A))
            HostGone();
        // Objects the host hands over are described whatever became of the
        // request; an answer to a request given up is otherwise dropped.
        if (!S->Describe(A.NewClasses, A.NewObjects))
            HostGone();
        for (qint32 Id : std::as_const(A.Forget))
            S->Kept.Forget(Id);
        // Only the answer to the awaited sequence number is returned. Answers to requests given up
        // have already had their objects described and their kept values forgotten above.
        if (AAnswer && A.Seq == ASeq && ASeq != 0) {
            *AAnswer = std::move(A);
            AAnswered = true;
        }
        return;
    }
    default:
        // A message kind outside the protocol ends the run.
        HostGone();
    }
}
