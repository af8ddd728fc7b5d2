#include "wavelist.h"

#include "modulelibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QTimer>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

// One output stream carries every play: the audio thread mixes the sounding
// plays into it. It runs libpulse's asynchronous API on a main loop of its
// own, so nothing here ever waits on the server: a server that stalls only
// stops asking for sound, and one that goes away fails the connection, which
// is dropped; the next play connects anew, to whatever server is there then.
// Nothing runs while nothing plays: no timer watches the server.
//
// While nothing sounds the stream rests: the mixer leaves the server's
// request for sound unanswered, so the stream runs dry and the server asks
// no more until the next play answers it.

namespace SkivoSound {

// The output stream's format; clips at other rates are resampled.
constexpr int OutRate = 44100;
// 60 ms of sound buffered at the server: a shot is heard with its picture.
constexpr int OutBufferFrames = 3 * OutRate / 50;
// A play not sounded within this is dropped, not stored up: the server
// stalled or was not there when it was asked for. So is one that sounded
// and then was not asked for again for as long: it does not go on late.
constexpr qint64 FreshMs = 250;
// After a failed connection the next one is tried no sooner than this, so
// a flood of plays without a server costs a few tries a second.
constexpr qint64 RetryMs = 100;
// How long the application's end waits for audio threads still closing.
constexpr int EndMs = 2000;
// The mix's ceiling, about -1 dBFS: a louder sum is turned down for a
// while, not cut off. Single plays stay under it and pass unchanged.
constexpr double Ceiling = 29200;
// The limiter comes back to full gain with this time constant.
constexpr double ReleaseMs = 60;

qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A clip as the audio thread sees it: shared by the item and the engine, so
// either may go first. The counters are how Play hands requests over.
struct TClip
{
    int Rate = 0;             // as in the file
    std::vector<qint16> Mono; // its samples, mixed down to one channel
    bool Valid = false;

    // Play adds to Pending and posts one drain unless one is on its way
    // already, so a flood of calls costs one request, not one each; the
    // drain starts a play for each call it takes, up to
    // TDXSound::MaxPlaysPerClip.
    std::atomic<int> Pending{0};
    std::atomic<bool> Posted{false};
};

class TEngine;

// What the UI side and the items share with the audio thread, which holds
// it too and so may outlast them. Engine is cleared (under Mutex) when the
// device is closed, so a late Play posts nothing.
struct TLink
{
    std::mutex Mutex;
    TEngine *Engine = nullptr;

    mutable std::mutex StateMutex;
    std::atomic<TDXSound::TDeviceState> State{TDXSound::TDeviceState::Closed};
    bool Finalized = false;

    std::atomic<int> Playing{0};
    std::atomic<bool> Resting{false};
    std::atomic<qint64> Pulls{0};

    void SetState(TDXSound::TDeviceState Value)
    {
        std::lock_guard lock(StateMutex);
        if (!Finalized)
            State.store(Value);
    }
    TDXSound::TDeviceState GetState() const { return State.load(); }
    // Closed for good: what the audio thread finds out later is for no one.
    void Finalize()
    {
        std::lock_guard lock(StateMutex);
        Finalized = true;
        State.store(TDXSound::TDeviceState::Closed);
    }
    bool IsFinalized() const
    {
        std::lock_guard lock(StateMutex);
        return Finalized;
    }
    void Post(const std::shared_ptr<TClip> &Clip);
    void PostRelease(const std::shared_ptr<TClip> &Clip);
};

// The audio thread: libpulse's threaded main loop, the connection and the
// stream, and the mixer. Everything but Request runs on that thread.
class TEngine
{
public:
    enum class TKind { Open, Drain, Release, ShutDown };

    // Nullptr when the main loop cannot be made. The thread starts at once
    // and connects.
    static TEngine *Launch(std::shared_ptr<TLink> ALink)
    {
        auto *e = new TEngine(std::move(ALink));
        e->FLoop = pa_threaded_mainloop_new();
        e->FWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (!e->FLoop || e->FWakeFd < 0) {
            delete e;
            return nullptr;
        }
        pa_threaded_mainloop_set_name(e->FLoop, "Skivo sound");
        e->FApi = pa_threaded_mainloop_get_api(e->FLoop);
        // Before the thread starts, so without its lock.
        e->FWakeEvent = e->FApi->io_new(e->FApi, e->FWakeFd, PA_IO_EVENT_INPUT, &TEngine::OnWake, e);
        e->Request(TKind::Open);
        if (!e->FWakeEvent || pa_threaded_mainloop_start(e->FLoop) < 0) {
            delete e;
            return nullptr;
        }
        return e;
    }

    ~TEngine()
    {
        // The thread has ended (or never started): freeing joins it.
        if (FLoop)
            pa_threaded_mainloop_free(FLoop);
        if (FWakeFd >= 0)
            ::close(FWakeFd);
    }

    // Any thread: hands a request to the audio thread and returns at once.
    // Neither the server nor the main loop's lock can hold it up.
    void Request(TKind Kind, std::shared_ptr<TClip> Clip = nullptr)
    {
        {
            std::lock_guard lock(FQueueMutex);
            FQueue.push_back({Kind, std::move(Clip)});
        }
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(FWakeFd, &one, sizeof one);
    }

    // Set once the thread has nothing more to do; it ends right after.
    bool Ended() const { return FEnded.load(); }

private:
    struct TRequest
    {
        TKind Kind;
        std::shared_ptr<TClip> Clip;
    };
    struct TVoice
    {
        std::shared_ptr<TClip> Clip;
        double Pos = 0;    // in the clip's samples
        double Step = 1;   // clip samples per output sample
        quint64 Order = 0; // order of starts, to find the oldest
        qint64 Touched = 0; // when it was asked for or last mixed
        bool Ended = false;
    };

    explicit TEngine(std::shared_ptr<TLink> ALink) : FLink(std::move(ALink)) {}

    static void OnWake(pa_mainloop_api *, pa_io_event *, int Fd, pa_io_event_flags_t, void *Self)
    {
        quint64 count;
        [[maybe_unused]] const ssize_t n = ::read(Fd, &count, sizeof count);
        auto *e = static_cast<TEngine *>(Self);
        std::vector<TRequest> queue;
        {
            std::lock_guard lock(e->FQueueMutex);
            queue.swap(e->FQueue);
        }
        for (auto &r : queue) {
            if (e->FShutDown)
                break;
            switch (r.Kind) {
            case TKind::Open:
                e->Connect();
                break;
            case TKind::Drain:
                e->Drain(r.Clip);
                break;
            case TKind::Release:
                e->RemoveIf([&](const TVoice &v) { return v.Clip == r.Clip; });
                break;
            case TKind::ShutDown:
                e->ShutDown();
                break;
            }
        }
    }

    void Connect()
    {
        if (FContext)
            return;
        FLink->SetState(TDXSound::TDeviceState::Opening);
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Kitebench");
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "game");
        FContext = pa_context_new_with_proplist(FApi, "Kitebench", props);
        pa_proplist_free(props);
        if (!FContext)
            return Fail();
        pa_context_set_state_callback(FContext, &TEngine::OnContextState, this);
        // A game does not start a sound server of its own.
        if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            Fail();
    }

    static void OnContextState(pa_context *C, void *Self)
    {
        auto *e = static_cast<TEngine *>(Self);
        switch (pa_context_get_state(C)) {
        case PA_CONTEXT_READY:
            e->OpenStream();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            e->Fail();
            break;
        default:
            break;
        }
    }

    void OpenStream()
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, OutRate, 1};
        FStream = pa_stream_new(FContext, "Skivo", &spec, nullptr);
        if (!FStream)
            return Fail();
        pa_stream_set_state_callback(FStream, &TEngine::OnStreamState, this);
        pa_stream_set_write_callback(FStream, &TEngine::OnWrite, this);
        pa_buffer_attr attr;
        attr.maxlength = quint32(-1);
        attr.tlength = OutBufferFrames * 2;
        attr.prebuf = quint32(-1);
        attr.minreq = quint32(-1);
        attr.fragsize = quint32(-1);
        SetResting(true);
        if (pa_stream_connect_playback(FStream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
            Fail();
    }

    static void OnStreamState(pa_stream *S, void *Self)
    {
        auto *e = static_cast<TEngine *>(Self);
        switch (pa_stream_get_state(S)) {
        case PA_STREAM_READY:
            e->FLink->SetState(TDXSound::TDeviceState::Open);
            // Plays held while connecting sound now.
            if (!e->FVoices.empty())
                e->Wake();
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            e->Fail();
            break;
        default:
            break;
        }
    }

    // The server asks for sound.
    static void OnWrite(pa_stream *, size_t Bytes, void *Self)
    {
        auto *e = static_cast<TEngine *>(Self);
        e->FLink->Pulls.fetch_add(1);
        e->Feed(Bytes);
    }

    // The server answered after a play woke the stream: it is there now.
    static void OnTiming(pa_stream *S, int, void *Self)
    {
        auto *e = static_cast<TEngine *>(Self);
        if (S == e->FStream && pa_stream_get_state(S) == PA_STREAM_READY)
            e->Feed(pa_stream_writable_size(S));
    }

    void Drain(const std::shared_ptr<TClip> &Clip)
    {
        // Cleared before Pending is taken: a Play after this line posts again.
        Clip->Posted.store(false);
        const int count = Clip->Pending.exchange(0);
        if (count == 0 || !Clip->Valid)
            return;
        // Without a connection the play asks for one; without a server it
        // fails at once, and the play goes with it.
        if (!FContext) {
            if (NowMs() - FLastFail < RetryMs)
                return;
            Connect();
            if (!FContext)
                return;
        }
        // One play per call. Past the limit each further play restarts the
        // oldest, so calls beyond it leave what the limit's worth of plays
        // leaves: that many, all from the start.
        for (int i = std::min(count, TDXSound::MaxPlaysPerClip); i > 0; --i)
            Start(Clip);
        Wake();
    }

    void ShutDown()
    {
        FShutDown = true;
        Disconnect();
        FApi->io_free(FWakeEvent);
        FWakeEvent = nullptr;
        FVoices.clear();
        FLink->Playing.store(0);
        FApi->quit(FApi, 0);
        FEnded.store(true);
    }

    void Disconnect()
    {
        if (FStream) {
            pa_stream_set_state_callback(FStream, nullptr, nullptr);
            pa_stream_set_write_callback(FStream, nullptr, nullptr);
            pa_stream_disconnect(FStream);
            pa_stream_unref(FStream);
            FStream = nullptr;
        }
        if (FContext) {
            pa_context_set_state_callback(FContext, nullptr, nullptr);
            pa_context_disconnect(FContext);
            pa_context_unref(FContext);
            FContext = nullptr;
        }
    }

    // The server is gone or never came: the connection goes, and with it
    // every play. The next play connects again.
    void Fail()
    {
        Disconnect();
        FVoices.clear();
        FLink->Playing.store(0);
        FLastFail = NowMs();
        FLink->SetState(TDXSound::TDeviceState::Failed);
    }

    void SetResting(bool Value)
    {
        FResting = Value;
        FSilentFrames = 0;
        FGain = 1;
        FLink->Resting.store(Value);
    }

    // A play for a resting stream: the server's last request is still open.
    // It is answered once the server answers a question first, so a server
    // that has stalled is not handed sound to play when it wakes.
    void Wake()
    {
        if (!FResting || !FStream || pa_stream_get_state(FStream) != PA_STREAM_READY)
            return;
        SetResting(false);
        if (pa_operation *op = pa_stream_update_timing_info(FStream, &TEngine::OnTiming, this))
            pa_operation_unref(op);
    }

    // Answers the server with Bytes of the mix: every sounding play, summed,
    // then silence until a buffer of it has pushed the last play out. Then
    // nothing: the stream rests.
    void Feed(size_t Bytes)
    {
        if (FResting || Bytes < 2)
            return;
        const qint64 now = NowMs();
        // What waited past its time is dropped, not played late.
        RemoveIf([&](const TVoice &v) { return now - v.Touched > FreshMs; });
        if (FVoices.empty() && FSilentFrames >= OutBufferFrames)
            return SetResting(true);
        const size_t frames = Bytes / 2;
        FSilentFrames = FVoices.empty() ? FSilentFrames + qint64(frames) : 0;
        FMix.assign(frames, 0);
        for (auto &v : FVoices) {
            MixInto(v, FMix);
            v.Touched = now;
        }
        FOut.resize(frames);
        Limit(FMix, FOut);
        RemoveIf([](const TVoice &v) { return v.Ended; });
        pa_stream_write(FStream, FOut.data(), frames * 2, nullptr, 0, PA_SEEK_RELATIVE);
    }

    // The sum as it is while it stays under the ceiling; above it, the gain
    // drops at once to just meet the ceiling and comes back smoothly, so the
    // wave keeps its shape instead of being cut flat.
    void Limit(const std::vector<int> &Mix, std::vector<qint16> &Out)
    {
        static const double release = 1 - std::exp(-1000.0 / (ReleaseMs * OutRate));
        for (size_t i = 0; i < Mix.size(); ++i) {
            const double x = Mix[i];
            if (std::abs(x) * FGain > Ceiling)
                FGain = Ceiling / std::abs(x);
            Out[i] = qint16(std::lround(x * FGain));
            if (FGain < 1) {
                FGain += (1 - FGain) * release;
                if (FGain > 0.99999)
                    FGain = 1;
            }
        }
    }

    void Start(const std::shared_ptr<TClip> &Clip)
    {
        TVoice *oldest = nullptr;
        int mine = 0;
        for (auto &v : FVoices)
            if (v.Clip == Clip) {
                ++mine;
                if (!oldest || v.Order < oldest->Order)
                    oldest = &v;
            }
        TVoice *voice;
        if (mine >= TDXSound::MaxPlaysPerClip) {
            // The pool is full: the play that has sounded longest starts over.
            voice = oldest;
        } else {
            FVoices.emplace_back();
            voice = &FVoices.back();
            FLink->Playing.fetch_add(1);
        }
        voice->Clip = Clip;
        voice->Pos = 0;
        voice->Step = double(Clip->Rate) / OutRate;
        voice->Order = ++FStarts;
        voice->Touched = NowMs();
        voice->Ended = false;
    }

    static void MixInto(TVoice &V, std::vector<int> &Mix)
    {
        const std::vector<qint16> &s = V.Clip->Mono;
        const double n = double(s.size());
        for (int &m : Mix) {
            if (V.Pos >= n)
                break;
            const size_t i = size_t(V.Pos);
            const double f = V.Pos - double(i);
            const double a = s[i];
            const double b = i + 1 < s.size() ? s[i + 1] : 0.0;
            m += int(std::lround(a + (b - a) * f));
            V.Pos += V.Step;
        }
        V.Ended = V.Pos >= n;
    }

    template<typename Pred>
    void RemoveIf(Pred P)
    {
        auto gone = std::remove_if(FVoices.begin(), FVoices.end(), P);
        FLink->Playing.fetch_sub(int(FVoices.end() - gone));
        FVoices.erase(gone, FVoices.end());
    }

    std::shared_ptr<TLink> FLink;
    pa_threaded_mainloop *FLoop = nullptr;
    pa_mainloop_api *FApi = nullptr;
    int FWakeFd = -1;
    pa_io_event *FWakeEvent = nullptr;
    std::mutex FQueueMutex;
    std::vector<TRequest> FQueue;
    std::atomic<bool> FEnded{false};

    // The audio thread's own.
    pa_context *FContext = nullptr;
    pa_stream *FStream = nullptr;
    qint64 FLastFail = -RetryMs;
    std::vector<TVoice> FVoices;
    std::vector<int> FMix;
    std::vector<qint16> FOut;
    // Frames sent since the last play ended.
    qint64 FSilentFrames = 0;
    quint64 FStarts = 0;
    double FGain = 1;
    bool FResting = true;
    bool FShutDown = false;
};

void TLink::Post(const std::shared_ptr<TClip> &Clip)
{
    if (Clip->Posted.exchange(true))
        return;
    std::lock_guard lock(Mutex);
    if (!Engine) {
        Clip->Posted.store(false);
        Clip->Pending.store(0);
        return;
    }
    Engine->Request(TEngine::TKind::Drain, Clip);
}

void TLink::PostRelease(const std::shared_ptr<TClip> &Clip)
{
    std::lock_guard lock(Mutex);
    if (Engine)
        Engine->Request(TEngine::TKind::Release, Clip);
}

// Audio threads whose device was closed, each finishing on its own; they
// never wait on the server, so each ends within moments. Ended ones are
// freed as the next comes, and the rest at the application's end, which
// gives them a while and leaves those still running.
class TClosing
{
public:
    // UI thread: takes over AEngine, told to shut down already.
    static void Take(TEngine *AEngine)
    {
        static const bool Registered = [] {
            qAddPostRoutine(AtEnd);
            return true;
        }();
        Q_UNUSED(Registered);
        auto &L = Engines();
        std::erase_if(L, [](TEngine *E) {
            if (!E->Ended())
                return false;
            delete E;
            return true;
        });
        L.push_back(AEngine);
    }

private:
    // Never freed: the threads left at the end may outlast every static
    // object.
    static std::vector<TEngine *> &Engines()
    {
        static auto *L = new std::vector<TEngine *>;
        return *L;
    }

    // Called as the application object goes.
    static void AtEnd()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EndMs);
        bool held = false;
        for (TEngine *E : Engines()) {
            while (!E->Ended() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (E->Ended())
                delete E;
            else
                held = true;
        }
        Engines().clear();
        // A thread still running may race with the process's teardown: the
        // process ends before it.
        if (held)
            on_exit(
                [](int Status, void *) {
                    std::fflush(nullptr);
                    std::_Exit(Status);
                },
                nullptr);
    }
};

namespace {

quint32 Le32(const char *P)
{
    const auto *u = reinterpret_cast<const unsigned char *>(P);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

quint16 Le16(const char *P)
{
    const auto *u = reinterpret_cast<const unsigned char *>(P);
    return quint16(u[0] | u[1] << 8);
}

enum class TSampleFormat { Unknown, UInt8, Int16, Int32, Float };

int BytesPerSample(TSampleFormat F)
{
    switch (F) {
    case TSampleFormat::UInt8:
        return 1;
    case TSampleFormat::Int16:
        return 2;
    case TSampleFormat::Int32:
    case TSampleFormat::Float:
        return 4;
    default:
        return 0;
    }
}

// One sample as a 16-bit value.
double Sample(const char *P, TSampleFormat F)
{
    switch (F) {
    case TSampleFormat::UInt8:
        return (int(quint8(*P)) - 128) * 256.0;
    case TSampleFormat::Int16:
        return qint16(Le16(P));
    case TSampleFormat::Int32:
        return qint32(Le32(P)) / 65536.0;
    case TSampleFormat::Float: {
        const quint32 bits = Le32(P);
        float v;
        std::memcpy(&v, &bits, 4);
        return std::isfinite(v) ? double(v) * 32767.0 : 0.0;
    }
    default:
        return 0;
    }
}

// Fills Clip from the bytes of a RIFF/WAVE file; leaves it invalid if they
// are not one we can play.
void ReadWav(const QByteArray &Wav, TClip &Clip)
{
    const char *d = Wav.constData();
    const qint64 size = Wav.size();
    if (size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0)
        return;
    bool haveFormat = false;
    quint16 tag = 0, channels = 0, bits = 0;
    quint32 rate = 0;
    qint64 pos = 12;
    while (pos + 8 <= size) {
        const qint64 length = Le32(d + pos + 4);
        const qint64 body = pos + 8;
        const qint64 available = std::min(length, size - body);
        if (std::memcmp(d + pos, "fmt ", 4) == 0 && available >= 16) {
            tag = Le16(d + body);
            channels = Le16(d + body + 2);
            rate = Le32(d + body + 4);
            bits = Le16(d + body + 14);
            // WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format GUID.
            if (tag == 0xFFFE && available >= 26)
                tag = Le16(d + body + 24);
            haveFormat = true;
        } else if (std::memcmp(d + pos, "data", 4) == 0 && haveFormat) {
            TSampleFormat sample = TSampleFormat::Unknown;
            if (tag == 1 && bits == 8)
                sample = TSampleFormat::UInt8;
            else if (tag == 1 && bits == 16)
                sample = TSampleFormat::Int16;
            else if (tag == 1 && bits == 32)
                sample = TSampleFormat::Int32;
            else if (tag == 3 && bits == 32)
                sample = TSampleFormat::Float;
            if (sample == TSampleFormat::Unknown || channels < 1 || channels > 8 || rate < 1000
                || rate > 384000)
                return;
            Clip.Rate = int(rate);
            const int bytes = BytesPerSample(sample);
            const qint64 frames = available / (qint64(bytes) * channels);
            Clip.Mono.resize(size_t(frames));
            const char *p = d + body;
            for (qint64 f = 0; f < frames; ++f) {
                double sum = 0;
                for (int c = 0; c < channels; ++c, p += bytes)
                    sum += Sample(p, sample);
                Clip.Mono[size_t(f)] = qint16(std::clamp(std::lround(sum / channels), -32768L, 32767L));
            }
            Clip.Valid = frames > 0;
            return;
        }
        pos = body + length + (length & 1);
    }
}

} // namespace
} // namespace SkivoSound

using namespace SkivoSound;

// ---- TDXSound

namespace {
// The code that an audio thread runs may outlast the game's window, and the
// game's library is unloaded when the next module loads: this library stays.
[[maybe_unused]] const bool GPinned = [] {
    TModuleLibrary::Pin(reinterpret_cast<const void *>(&SkivoSound::TClosing::Take));
    return true;
}();
} // namespace

TDXSound::TDXSound(QObject *AOwner) : QObject(AOwner), FLink(std::make_shared<TLink>())
{
    QTimer::singleShot(0, this, [this] { Initialize(); });
}

TDXSound::~TDXSound()
{
    Finalize();
}

void TDXSound::Initialize()
{
    std::lock_guard lock(FLink->Mutex);
    if (FLink->Engine || FLink->IsFinalized())
        return;
    FLink->SetState(TDeviceState::Opening);
    FLink->Engine = TEngine::Launch(FLink);
    if (!FLink->Engine)
        FLink->SetState(TDeviceState::Failed);
}

void TDXSound::Finalize()
{
    TEngine *engine;
    {
        std::lock_guard lock(FLink->Mutex);
        engine = FLink->Engine;
        FLink->Engine = nullptr;
        FLink->Finalize();
        // After every request posted before; nothing here waits for it.
        if (engine)
            engine->Request(TEngine::TKind::ShutDown);
    }
    if (engine)
        TClosing::Take(engine);
}

TDXSound::TDeviceState TDXSound::DeviceState() const
{
    return FLink->GetState();
}

int TDXSound::PlayingCount() const
{
    return FLink->Playing.load();
}

bool TDXSound::Resting() const
{
    return FLink->Resting.load();
}

qint64 TDXSound::Pulls() const
{
    return FLink->Pulls.load();
}

// ---- TDXWaveListItem

TDXWaveListItem::TDXWaveListItem(TDXWaveList *AList, const QByteArray &AWav)
    : FList(AList), FClip(std::make_shared<TClip>())
{
    ReadWav(AWav, *FClip);
}

TDXWaveListItem::~TDXWaveListItem()
{
    if (auto link = FList->Link())
        link->PostRelease(FClip);
}

bool TDXWaveListItem::Valid() const
{
    return FClip->Valid;
}

qint64 TDXWaveListItem::DurationMs() const
{
    return FClip->Valid ? qint64(FClip->Mono.size()) * 1000 / FClip->Rate : 0;
}

void TDXWaveListItem::Play()
{
    const auto link = FList->Link();
    if (!link || !FClip->Valid)
        return;
    FClip->Pending.fetch_add(1);
    link->Post(FClip);
}

// ---- TDXWaveList

TDXWaveList::TDXWaveList(QObject *AOwner) : QObject(AOwner) {}

TDXWaveList::~TDXWaveList()
{
    for (auto *item : FItems)
        delete item;
}

void TDXWaveList::SetDXSound(TDXSound *Value)
{
    auto link = Value ? Value->FLink : nullptr;
    const auto old = Link();
    if (old == link)
        return;
    // Plays on the device left behind stop there.
    if (old)
        for (auto *item : FItems)
            old->PostRelease(item->FClip);
    std::lock_guard lock(FMutex);
    FLink = std::move(link);
}

std::shared_ptr<TLink> TDXWaveList::Link() const
{
    std::lock_guard lock(FMutex);
    return FLink;
}

TDXWaveListItem *TDXWaveList::Add(const QByteArray &Wav)
{
    FItems.push_back(new TDXWaveListItem(this, Wav));
    return FItems.back();
}

TDXWaveListItem *TDXWaveList::AddFromFile(const QString &Path)
{
    QFile f(Path);
    return Add(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
}

TDXWaveListItem *TDXWaveList::Items(int Index) const
{
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)] : nullptr;
}
