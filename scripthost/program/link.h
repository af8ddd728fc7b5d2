#pragma once

// The program's end of the road to the host: the operations of the program
// gathered and sent a frame at a time, the requests whose answers the
// program waits for, and what the host announces (protocol.h).
#include "protocol.h"
#include "runstate.h"

#include <QByteArray>
#include <chrono>
#include <memory>
#include <mutex>

class TLink
{
public:
    TLink(std::shared_ptr<TRunState> AState, int ADataFd);

    // Waits for the run's set-up. False when the host has gone.
    bool ReadSetUp(Protocol::TSetUp &ASetUp);

    enum class TQueued { Done, Dropped, TooLong };
    // Gathers AOp for the next frame. AAlways: even while the run is being
    // stopped (the engine's own reports and what it does before
    // shutdown()); otherwise a stopping run drops it, and a dropped line
    // is counted. TooLong: a value too long for a frame, nothing sent.
    TQueued Queue(const Protocol::TOp &AOp, bool AAlways = false);
    // Sends what is gathered as one frame; waits while the host reads no
    // more (it holds back a program that outruns the window).
    void Flush();
    // Another thread's Flush, for a program that runs on without waiting:
    // what it did reaches the host within a look of the memory watch.
    void FlushAside();
    // Sends AOp (a read or a call that returns a value) and waits for its
    // answer. False: the run is being stopped, no answer.
    bool Request(Protocol::TOp AOp, Protocol::TAnswer &AAnswer);
    // Waits until the host has carried out everything sent so far. False:
    // the run is being stopped.
    bool Sync();
    // Takes in what the host has announced, without waiting. Unless
    // AForce, at most once a millisecond: the keys and the changes the
    // module makes by itself are a millisecond late at the most, as they
    // could be anyway.
    void Poll(bool AForce = false);

    // Whether every operation sent so far has been carried out.
    bool AllCarried() const { return FCarried >= FSent; }
    quint8 Keys() const { return FKeys; }
    void SetKeys(quint8 AKeys) { FKeys = AKeys; }

private:
    void Write(const char *AData, size_t ASize);
    // Reads what has come; AWait: waits for more until the answer to ASeq
    // has come or the run is being stopped. True once ASeq is answered.
    bool Read(bool AWait, quint32 ASeq, Protocol::TAnswer *AAnswer);
    // Takes the whole frames read so far; AUntilAnswered: none after the answer.
    void TakeFrames(quint32 ASeq, Protocol::TAnswer *AAnswer, bool &AAnswered, bool AUntilAnswered);
    void Take(const char *AData, size_t ASize, quint32 ASeq, Protocol::TAnswer *AAnswer, bool &AAnswered);

    void FlushLocked();

    std::shared_ptr<TRunState> S;
    int FData;
    std::mutex FSending; // the frame being gathered and the socket's sending side
    QByteArray FBatch;   // the frame being gathered, its length still to fill in
    qsizetype FBatchOps = 0;
    QByteArray FIn;      // what has come from the host and is not yet taken
    quint64 FSent = 0;   // operations sent (or gathered)
    quint64 FCarried = 0;
    quint32 FSeq = 0;
    quint8 FKeys = 0;
    std::chrono::steady_clock::time_point FPolled;
};
