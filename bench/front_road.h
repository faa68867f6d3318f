// The TCP road benchmarks' view of the simulated front: the key each session pushes with (seen
// through the front's codec seam while it pushes a first line), a callback object that counts the
// lines delivered and samples their latency from the moment their packet was handed to the
// socket, and a paced sender of one-line packets to one or more sessions.
//
// Thread-safety: InstallRecordingCodec before any front starts; SessionKey on any thread (one
// session at a time); CRoadSpi's callback on the library's event thread, its counters read
// anywhere, its samples after sampling has ended; CPacedLines runs its own thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_instance.h"
#include "bench/ratio_common.h"
#include "zvmdapi/mdapi.h"
#include "tools/simfront/packet_codec.h"
#include "tools/simfront/session.h"

namespace frontroad {

using namespace ratio;
using namespace std::chrono_literals;

// ---- The front's push key, seen through its codec seam ------------------------------------

struct SPushKey {
    simfront::Key key{};
    uint32_t protocol = 0;
};

struct SRecorder {
    std::mutex mutex;
    SPushKey last;      // mutex
    bool have = false;  // mutex
    simfront::CodecOps real{};
    simfront::CodecOps recording{};
};
inline SRecorder g_recorder;

inline int RecordingEncode(uint32_t protocol, uint32_t seq, uint8_t type, const uint8_t* key,
                           const char* text, size_t len, uint8_t* out, size_t outSize) {
    if (type == simfront::kPacketDataAnswer) {
        std::lock_guard<std::mutex> hold(g_recorder.mutex);
        std::memcpy(g_recorder.last.key.data(), key, g_recorder.last.key.size());
        g_recorder.last.protocol = protocol;
        g_recorder.have = true;
    }
    return g_recorder.real.encode(protocol, seq, type, key, text, len, out, outSize);
}

// The front's codec with a recording encoder; the real one stays at RealEncode().
inline void InstallRecordingCodec() {
    g_recorder.real = simfront::Codec();
    g_recorder.recording = g_recorder.real;
    g_recorder.recording.encode = RecordingEncode;
    simfront::SetCodec(&g_recorder.recording);
}

inline int RealEncode(uint32_t protocol, uint32_t seq, uint8_t type, const uint8_t* key, const char* text,
                      size_t len, uint8_t* out, size_t outSize) {
    return g_recorder.real.encode(protocol, seq, type, key, text, len, out, outSize);
}

// Pushes text (NUL-terminated lines) through the session and reads the key it was encoded with.
inline bool SessionKey(simfront::Session& session, const std::string& text, SPushKey* out) {
    {
        std::lock_guard<std::mutex> hold(g_recorder.mutex);
        g_recorder.have = false;
    }
    if (!session.Push(text)) return false;
    std::lock_guard<std::mutex> hold(g_recorder.mutex);
    *out = g_recorder.last;
    return g_recorder.have;
}

// ---- Latency stamps and the counting callback ------------------------------------------------

// When each paced line was handed to the socket, by its sequence number (field 17, Volume): the
// latency runs from the send, not from the sender's formatting and encoding before it.
constexpr int kSentSlots = 1 << 18;
inline std::atomic<int64_t> g_sentNs[kSentSlots];

class CRoadSpi : public bench::CLoginSpi {
  public:
    explicit CRoadSpi(size_t maxSamples = 1 << 16) : maxSamples_(maxSamples) { samples.reserve(maxSamples); }
    void OnRtnDepthMarketData(SZVFMarketDataField* data) override {
        delivered.store(delivered.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (sampling.load(std::memory_order_relaxed) && samples.size() < maxSamples_ && data->Price13 > 0)
            samples.push_back(NowNs() - g_sentNs[data->Volume % kSentSlots].load(std::memory_order_relaxed));
    }
    std::atomic<bool> sampling{false};
    std::atomic<long long> delivered{0};  // written by the event thread only
    std::vector<int64_t> samples;         // event thread only while sampling

  private:
    const size_t maxSamples_;
};

inline bool WaitFor(const std::function<bool()>& done) {
    const auto limit = Clock::now() + 15s;
    while (!done()) {
        if (Clock::now() > limit) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct SLatency {
    double p50 = 0, p99 = 0, p999 = 0;  // microseconds
    size_t samples = 0;
};
inline SLatency Percentiles(std::vector<int64_t> samples) {
    SLatency l;
    l.samples = samples.size();
    l.p50 = PercentileUs(samples, 50);
    l.p99 = PercentileUs(samples, 99);
    l.p999 = PercentileUs(samples, 99.9);
    return l;
}

// ---- Paced one-line packets -------------------------------------------------------------------

// A session and the key its packets are encoded with.
struct STarget {
    std::shared_ptr<simfront::Session> session;
    SPushKey key;
};

// From its own thread, one depth line of day per packet at `rate` lines per second in all, to the
// targets in turn, each stamped in g_sentNs just before its packet goes to the socket.
class CPacedLines {
  public:
    CPacedLines(std::vector<STarget> targets, std::string day, int rate)
        : targets_(std::move(targets)), day_(std::move(day)), rate_(rate) {}
    ~CPacedLines() { Stop(); }
    void Start() {
        thread_ = std::thread([this] {
            Pacer pace(std::chrono::nanoseconds(1000000000LL / rate_));
            std::vector<uint8_t> out(simfront::kMaxPacketBytes);
            for (int seq = 1; !stop_.load(std::memory_order_relaxed); ++seq) {
                pace.Wait();
                const STarget& t = targets_[static_cast<size_t>(seq) % targets_.size()];
                std::string text = DepthLine(day_, NowNs(), seq);
                text.push_back('\0');
                const int n =
                    RealEncode(t.key.protocol, static_cast<uint32_t>(seq), simfront::kPacketDataAnswer,
                               t.key.key.data(), text.data(), text.size(), out.data(), out.size());
                if (n < 16) break;
                const int64_t before = NowNs();
                g_sentNs[seq % kSentSlots].store(before, std::memory_order_relaxed);
                if (!t.session->SendRaw(out.data(), static_cast<size_t>(n))) {
                    failed_ = true;
                    break;
                }
                sendNs_.fetch_add(NowNs() - before, std::memory_order_relaxed);
                sent_.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool Failed() const { return failed_.load(); }
    long long Sent() const { return sent_.load(); }
    // Seconds spent inside the socket's send so far: a reader that does not keep up blocks it.
    double SendSeconds() const { return static_cast<double>(sendNs_.load()) / 1e9; }

  private:
    std::vector<STarget> targets_;
    std::string day_;
    int rate_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, failed_{false};
    std::atomic<long long> sent_{0};
    std::atomic<int64_t> sendNs_{0};
};

}  // namespace frontroad
