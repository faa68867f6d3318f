// The TCP road against its bare limit, measured side by side in one run.
//
//   tcp_level0, tcp_level3  depth lines per second delivered to OnRtnDepthMarketData (API log
//                           level 0, then 3) against a bare loop over the same bytes: recv,
//                           deframe, check and descramble every packet with the packet codec,
//                           split every line at '|' and parse every numeric field the library
//                           reads (the bare loop with its own decoding and zlib's crc32, so its
//                           limit does not move with the library's codec). Both read a stream of
//                           pre-encoded packets (20 lines each) that a sender thread writes round
//                           and round, so the sender only copies bytes into its socket; its CPU
//                           share is printed (SENDER).
//   latency_p50             server send to callback, p50, at a fixed 10,000 lines/s (one line per
//                           packet, timed from the moment the encoded packet is handed to the
//                           socket) against one condition-variable hand-off of a 3,552-byte
//                           message at the same rate (timed from the moment it is handed over).
//   latency_p50_<rate>,     the same at 1,000, 10,000, 50,000 and 100,000 lines/s, p50, p99 and
//   latency_p99_<rate>,     p99.9 (the hand-off at the same rate is the bare figure of each);
//   latency_p999_<rate>     <rate> is 1k, 10k, 50k or 100k.
//   latency_socket          the latency_p50 library figure against one socket hand-off at that
//                           rate: a stamp sent over a loopback TCP connection to a thread that
//                           waits for the socket to be readable and then receives (what the
//                           library's receive thread does per read), the floor that the system
//                           (or an emulator) sets to any reader of the socket; no goal, a yardstick.
//   latency_chain           the latency_p50 library figure against the bare chain of the hand-offs
//                           a pushed line makes in the library's threads: that socket hand-off,
//                           then two condition-variable hand-offs of a 3,552-byte message to a
//                           second thread and a third (the receive thread, the TCP receive thread
//                           and the event thread doing nothing else); no goal, a yardstick.
//   latency_floor           the same against the socket hand-off and one condition-variable
//                           hand-off: the two wake-ups that the library's threads put one after
//                           the other (the receive thread's by the socket, then the TCP receive
//                           thread's by the push queue; the event thread's wake-up runs beside the
//                           second, woken ahead); no goal, a yardstick.
//   latency_ahead           the same against the bare form of the library's own hand-offs: the
//                           socket hand-off to a first thread, which hands the message to a second
//                           and then wakes a third ahead of it; the third, finding nothing yet,
//                           watches for up to 50 µs; the second hands the message on to it (the
//                           receive thread, the TCP receive thread and the event thread, doing
//                           nothing else); no goal, a yardstick.
//
// The library is fed by the simulated front: its session writes the pre-encoded bytes with the
// key it uses for the instance (taken from the front's codec seam while it pushes a first line).
//
// Usage: bench_tcp_ratio [--ratio] [--only NAME]...   ("RATIO <name> <library> <bare> <unit>")
//   --only latency_rates selects the four rates' lines.
//        bench_tcp_ratio --idle library|heartbeat|bare SECONDS [--front HOST:PORT]
//   the process sits idle for SECONDS between the lines "IDLE_START" and "IDLE_END": with one
//   instance logged in and subscribed (library), with one thread that only answers a peer's
//   messages on a socket (heartbeat: the socket work of an idle link's heartbeat alone; the peer
//   at HOST:PORT sends them), or with its main thread blocked in a sleep and nothing else (bare). The
//   instance's front is the one at HOST:PORT (a simulated front in a process of its own, with its feed off,
//   so that nothing but the library runs in this one), or without --front a simulated front that this process
//   runs itself. Its CPU time is read from outside the process (under an emulator its own clocks may not show
//   it), by scripts/bench-ratios.sh; the process lives on for 2 s after "IDLE_END" for that.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "bench/bench_instance.h"
#include "bench/front_road.h"
#include "bench/ratio_common.h"
#include "bench/tcp_stream.h"
#include "support/platform/net.h"
#include "support/platform/platform.h"
#include "zvmdapi/mdapi.h"
#include "tools/simfront/packet_codec.h"
#include "tools/simfront/sim_front.h"
#include "tools/simfront/sim_net.h"
#include "transport/codec/packet_codec.h"
#include "transport/codec/packet_layout.h"

namespace {

using namespace ratio;
using namespace std::chrono_literals;

using namespace tcpbench;
using namespace frontroad;

constexpr int kLatencyRate = 10000;      // lines per second of the latency_p50 goal
constexpr size_t kHandOffBytes = 3552;   // the message a queue hand-off copies
constexpr size_t kMaxSamples = 1 << 18;  // latency samples per window (100,000 lines/s fill it)

struct SRate {
    int perS;
    const char* tag;
};
constexpr SRate kLatencyRates[] = {{1000, "1k"}, {10000, "10k"}, {50000, "50k"}, {100000, "100k"}};

// ---- The library road -----------------------------------------------------------------------

// One instance logged in and subscribed at its own simulated front, with the key of its session.
struct SOpenRoad {
    simfront::SimFront front;
    std::filesystem::path flow;
    ZorvantaAPI::CMdApi* api = nullptr;
    STarget target;
    std::string day;

    bool Open(CRoadSpi* spi, int logLevel) {
        if (!front.Start()) return false;
        flow = std::filesystem::temp_directory_path() /
               ("zv_bench_tcp_ratio_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(flow);
        ZorvantaAPI::CZVYorMdApi::SetLogLevel(logLevel);
        api = bench::OpenSubscribed(flow.string(), front.Port(), spi);
        if (api == nullptr || !front.WaitForLogins(1, 15s)) return false;
        day = spi->Day();
        for (auto& s : front.Sessions())
            if (s->Ready()) target.session = s;
        // A first line through the session's own push: it shows the session's key.
        return target.session != nullptr &&
               SessionKey(*target.session, DepthLine(day, 0, 0) + '\0', &target.key) &&
               WaitFor([&] { return spi->delivered.load() > 0; });
    }
    ~SOpenRoad() {
        if (api != nullptr) api->Release();
        std::error_code error;
        if (!flow.empty()) std::filesystem::remove_all(flow, error);
    }
};

// The pre-encoded stream to one instance at logLevel.
SFigure RunLibrary(int logLevel) {
    SFigure fig;
    CRoadSpi spi;
    SOpenRoad road;
    if (!road.Open(&spi, logLevel)) return fig;
    const SStream stream =
        EncodeStream(RealEncode, road.target.key.key.data(), road.target.key.protocol, road.day);
    CStreamSender sender(stream, [&](const void* p, size_t n) { return road.target.session->SendRaw(p, n); });
    sender.Start();
    std::map<std::string, double> cpu0;
    auto t0 = Clock::now();
    bool first = true;
    fig.value = RateOver([&] {
        if (first) {  // the window's start
            cpu0 = ThreadCpu();
            t0 = Clock::now();
            first = false;
        }
        return spi.delivered.load(std::memory_order_relaxed);
    });
    fig.threads = BusyThreads(cpu0, ThreadCpu(), std::chrono::duration<double>(Clock::now() - t0).count());
    fig.senderCpu = sender.Stop();
    fig.ok = !stream.bytes.empty() && !sender.Failed();
    return fig;
}

// Paced one-line packets at rate to one instance at log level 0: the latency's percentiles.
SLatency RunLibraryLatency(int rate, bool* ok) {
    CRoadSpi spi(kMaxSamples);
    SOpenRoad road;
    *ok = road.Open(&spi, 0);
    if (!*ok) return {};
    CPacedLines pacer({road.target}, road.day, rate);
    pacer.Start();
    std::this_thread::sleep_for(kWarm);
    spi.sampling = true;
    std::this_thread::sleep_for(kWindow);
    spi.sampling = false;
    pacer.Stop();
    std::this_thread::sleep_for(20ms);  // the event thread is past its last sample
    *ok = !spi.samples.empty() && !pacer.Failed();
    return Percentiles(spi.samples);
}

// ---- The bare limits ------------------------------------------------------------------------

// A loopback TCP connection: the reader's end and the writer's, made by the constructor.
struct SLoopbackPair {
    simfront::SimListener listener;
    bool listening = listener.Open(0);
    simfront::SimSocket reader{listening ? simfront::ConnectLoopback(listener.Port(), 3000)
                                         : plat::kInvalidSocket};
    simfront::SimSocket writer{listening ? listener.Accept() : plat::kInvalidSocket};

    bool Ok() const { return listening && reader.fd() >= 0 && writer.fd() >= 0; }
};

// Calls send at rate times per second from a thread of its own, through the warm-up and the
// sampling window (*sampling set during the window), until send fails or the window is over.
void RunPacedWindow(int rate, std::atomic<bool>* sampling, const std::function<bool()>& send) {
    std::atomic<bool> done{false};
    std::thread producer([&] {
        Pacer pace(std::chrono::nanoseconds(1000000000 / rate));
        while (!done.load(std::memory_order_relaxed)) {
            pace.Wait();
            if (!send()) return;
        }
    });
    std::this_thread::sleep_for(kWarm);
    *sampling = true;
    std::this_thread::sleep_for(kWindow);
    *sampling = false;
    done = true;
    producer.join();
}

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The bare reader's own decoding of one data packet at in (avail bytes): header checks,
// descrambling into text, the check value with zlib's crc32 continued from keyCrc (the key's
// part, computed once). The text length and *used; -1 while incomplete, -2 for a bad packet.
int BareDecode(const uint8_t* in, size_t avail, const uint8_t* key, uLong keyCrc, char* text, size_t* used) {
    using namespace packet_layout;
    if (avail < kHeaderSize) return -1;
    if (in[kOffMagic] != kMagic0 || in[kOffMagic + 1] != kMagic1 || in[kOffFlags] != 0) return -2;
    const size_t body = static_cast<size_t>(in[kOffBodyLen]) | static_cast<size_t>(in[kOffBodyLen + 1]) << 8;
    if (body > kMaxTextLen) return -2;
    if (avail < kHeaderSize + body) return -1;
    const uint8_t* src = in + kHeaderSize;
    auto* dst = reinterpret_cast<uint8_t*>(text);
    for (size_t done = 0, pos = Le32(in + kOffSeq) & 0xFFu; done < body; pos = 0) {
        const size_t run = std::min(body - done, kKeySize - pos);
        for (size_t i = 0; i < run; ++i) dst[done + i] = src[done + i] ^ key[pos + i];
        done += run;
    }
    uLong crc = crc32(keyCrc, in, kCheckedHeaderBytes);
    crc = crc32(crc, dst, static_cast<uInt>(body));
    if (crc != Le32(in + kOffCheck)) return -2;
    text[body] = '\0';
    *used = kHeaderSize + body;
    return static_cast<int>(body);
}

// The same stream into a plain reader that does only the work every consumer of it must do,
// with its own decoding, so the limit does not move with the library's codec.
SFigure RunBareRead() {
    SFigure fig;
    SLoopbackPair pair;
    if (!pair.Ok()) return fig;
    simfront::SimSocket& reader = pair.reader;
    simfront::SimSocket& writer = pair.writer;
    uint8_t seed[simfront::kKeySeedBytes];
    for (size_t i = 0; i < sizeof(seed); ++i) seed[i] = static_cast<uint8_t>(i * 37 + 11);
    simfront::Key key = simfront::MakeKey(seed);
    const SStream stream = EncodeStream(RealEncode, key.data(), simfront::kProtocolApi, "20260105");

    std::atomic<long long> lines{0};
    std::atomic<bool> bad{false};
    std::thread consumer([&] {
        std::vector<uint8_t> in(1 << 18);
        std::vector<char> text(8192);
        size_t have = 0;
        double sink = 0;
        const uLong keyCrc = crc32(0, key.data(), static_cast<uInt>(key.size()));
        for (;;) {
            const long n = reader.Receive(in.data() + have, in.size() - have);
            if (n <= 0) break;
            have += static_cast<size_t>(n);
            size_t used = 0;
            for (;;) {
                size_t length = 0;
                const int r =
                    BareDecode(in.data() + used, have - used, key.data(), keyCrc, text.data(), &length);
                if (r < 0) {
                    if (r != -1) bad = true;
                    break;
                }
                used += length;
                long long count = 0;
                for (const char *p = text.data(), *end = text.data() + r; p < end && *p != '\0';) {
                    const char* nul =
                        static_cast<const char*>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
                    if (nul == nullptr) nul = end;
                    sink += ParseLine(p, nul);
                    ++count;
                    p = nul + 1;
                }
                lines.store(lines.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
            }
            if (bad) break;
            std::memmove(in.data(), in.data() + used, have - used);
            have -= used;
        }
        if (sink == 1.0) std::printf(" ");  // keeps the parse alive
    });
    CStreamSender sender(stream, [&](const void* p, size_t n) { return writer.SendAll(p, n); });
    sender.Start();
    fig.value = RateOver([&] { return lines.load(std::memory_order_relaxed); });
    reader.Shutdown();
    writer.Shutdown();
    fig.senderCpu = sender.Stop();
    consumer.join();
    fig.ok = !bad && !stream.bytes.empty();
    return fig;
}

// A message of kHandOffBytes with its stamp, handed from one thread to another through one slot
// under a mutex and a condition variable: the bare form of a queue hand-off (copied in, the
// waiter woken, copied out). WakeAhead wakes the taker ahead of its message, as the transport
// wakes the event thread: it ends the taker's sleep at once, and the taker, finding no message
// yet, watches the slot for up to kAheadWatch before it sleeps again.
class CBareHandOff {
  public:
    struct SMessage {
        int64_t stamp;
        char body[kHandOffBytes - sizeof(int64_t)];
    };
    static_assert(sizeof(SMessage) == kHandOffBytes, "message size");
    static constexpr auto kAheadWatch = std::chrono::microseconds(50);

    void Put(const SMessage& m) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            std::memcpy(&slot_, &m, sizeof(m));
            full_.store(true, std::memory_order_release);
        }
        cv_.notify_one();  // no system call while the taker watches rather than sleeps
    }
    void WakeAhead() { Signal(&ahead_); }
    // Waits for a message; false once Stop was called.
    bool Take(SMessage* m) {
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            cv_.wait(hold, [&] { return full_.load(std::memory_order_relaxed) || ahead_ || stop_; });
            if (stop_) return false;
            ahead_ = false;
            if (full_.load(std::memory_order_relaxed)) break;
            hold.unlock();
            const auto until = Clock::now() + kAheadWatch;
            while (!full_.load(std::memory_order_acquire) && Clock::now() < until) plat::CpuRelax();
            hold.lock();
        }
        std::memcpy(m, &slot_, sizeof(*m));
        full_.store(false, std::memory_order_relaxed);
        return true;
    }
    void Stop() { Signal(&stop_); }

  private:
    void Signal(bool* flag) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            *flag = true;
        }
        cv_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    SMessage slot_{};
    std::atomic<bool> full_{false};  // written under mutex_; read by a watching taker without it
    bool ahead_ = false, stop_ = false;
};

// The stamps' samples, taken only while sampling is set, up to kMaxSamples.
struct SSamples {
    std::atomic<bool> sampling{false};
    std::vector<int64_t> values;

    SSamples() { values.reserve(kMaxSamples); }
    void Add(int64_t stamp) {
        if (sampling.load(std::memory_order_relaxed) && values.size() < kMaxSamples)
            values.push_back(NowNs() - stamp);
    }
};

// One condition-variable hand-off of a 3,552-byte message per line, at rate lines per second.
SLatency RunBareHandOff(int rate, bool* ok) {
    CBareHandOff hop;
    SSamples samples;
    std::thread consumer([&] {
        CBareHandOff::SMessage m;
        while (hop.Take(&m)) samples.Add(m.stamp);
    });
    CBareHandOff::SMessage m{};
    RunPacedWindow(rate, &samples.sampling, [&] {
        m.stamp = NowNs();
        hop.Put(m);
        return true;
    });
    hop.Stop();
    consumer.join();
    *ok = !samples.values.empty();
    return Percentiles(samples.values);
}

// A stamp per line at the latency rate over a loopback socket to a thread that waits for the
// socket to be readable and receives, as the library's receive thread does; each stamp read goes
// to deliver on that thread. False when the pair could not be made.
bool RunPacedSocketStamps(std::atomic<bool>* sampling, const std::function<void(int64_t)>& deliver) {
    SLoopbackPair pair;
    if (!pair.Ok()) return false;
    simfront::SimSocket& reader = pair.reader;
    simfront::SimSocket& writer = pair.writer;
    std::thread consumer([&] {
        // Reads what has come, as the library does, so a reader that fell behind catches up.
        std::vector<char> in(1 << 16);
        size_t have = 0;
        for (;;) {
            if (plat::SocketWait(reader.fd(), false, 5000) != 1) return;
            const long n = reader.Receive(in.data() + have, in.size() - have);
            if (n <= 0) return;
            have += static_cast<size_t>(n);
            size_t used = 0;
            for (; have - used >= sizeof(int64_t); used += sizeof(int64_t)) {
                int64_t stamp;
                std::memcpy(&stamp, in.data() + used, sizeof stamp);
                deliver(stamp);
            }
            std::memmove(in.data(), in.data() + used, have - used);
            have -= used;
        }
    });
    RunPacedWindow(kLatencyRate, sampling, [&] {
        const int64_t stamp = NowNs();
        return writer.SendAll(&stamp, sizeof stamp);
    });
    writer.Shutdown();
    consumer.join();
    return true;
}

// One socket hand-off per line at the latency rate: wait readable, receive the stamp.
SFigure RunBareSocketHandOff() {
    SFigure fig;
    SSamples samples;
    if (!RunPacedSocketStamps(&samples.sampling, [&](int64_t stamp) { samples.Add(stamp); })) return fig;
    fig.value = PercentileUs(samples.values, 50);
    fig.ok = !samples.values.empty();
    return fig;
}

// The chain of hand-offs a pushed line makes in the library, bare: the socket hand-off to a
// reading thread, then handOffs condition-variable hand-offs of a 3,552-byte message, each to a
// thread of its own; the last takes the sample (two: the receive thread, the TCP receive thread
// and the event thread, doing nothing else). wakeLastAhead: the reading thread, after its hand-off,
// wakes the last thread ahead of the message, as the library wakes the event thread (two then is
// the library's own hand-offs with none of its work).
SFigure RunBareHandOffChain(int handOffs, bool wakeLastAhead) {
    SFigure fig;
    std::vector<CBareHandOff> hops(static_cast<size_t>(handOffs));
    SSamples samples;
    std::vector<std::thread> takers;
    for (size_t i = 0; i < hops.size(); ++i) {
        takers.emplace_back([&, i] {
            CBareHandOff::SMessage m;
            while (hops[i].Take(&m)) {
                if (i + 1 < hops.size()) {
                    hops[i + 1].Put(m);
                } else {
                    samples.Add(m.stamp);
                }
            }
        });
    }
    CBareHandOff::SMessage m{};
    const bool ran = RunPacedSocketStamps(&samples.sampling, [&](int64_t stamp) {
        m.stamp = stamp;
        hops.front().Put(m);
        if (wakeLastAhead) hops.back().WakeAhead();
    });
    for (CBareHandOff& hop : hops) hop.Stop();
    for (std::thread& t : takers) t.join();
    fig.value = PercentileUs(samples.values, 50);
    fig.ok = ran && !samples.values.empty();
    return fig;
}

}  // namespace

// The heartbeat's socket work alone, the yardstick of an idle logged-in link: a thread that waits
// on a non-blocking socket and a waker together (as the connection's receive thread does), and
// for every message of the peer (which sends one every few seconds) receives it and sends 16
// bytes back. Start and Stop on one thread.
class CHeartbeatOnly {
  public:
    bool Start(const std::string& hostPort) {
        const size_t colon = hostPort.rfind(':');
        uint32_t ip = 0;
        if (colon == std::string::npos || !plat::ParseIPv4(hostPort.substr(0, colon).c_str(), &ip))
            return false;
        socket_ = plat::SocketCreateTcp();
        waker_ = plat::WakerCreate();
        const auto port = static_cast<uint16_t>(std::atoi(hostPort.c_str() + colon + 1));
        if (socket_ == plat::kInvalidSocket || waker_ == plat::kInvalidWaker ||
            plat::SocketConnect(socket_, plat::SockAddrV4{ip, port}, 5000) != 0)
            return false;
        plat::SocketSetBlocking(socket_, false);
        thread_ = std::thread([this] {
            char in[256];
            const char answer[16] = {};
            for (;;) {
                const int r = plat::SocketWaitOrWake(socket_, false, waker_, 60000);
                if (r < 0 || (r & plat::kWaitWakerSignalled) != 0) return;
                if ((r & plat::kWaitSocketReady) == 0) continue;
                if (plat::SocketReceive(socket_, in, sizeof in) <= 0) return;
                if (plat::SocketSend(socket_, answer, sizeof answer) <= 0) return;
            }
        });
        return true;
    }
    void Stop() {
        if (thread_.joinable()) {
            plat::WakerSignal(waker_);
            thread_.join();
        }
    }
    ~CHeartbeatOnly() {
        Stop();
        if (socket_ != plat::kInvalidSocket) plat::SocketClose(socket_);
        plat::WakerClose(waker_);
    }

  private:
    plat::SocketHandle socket_ = plat::kInvalidSocket;
    plat::WakerHandle waker_ = plat::kInvalidWaker;
    std::thread thread_;
};

// The idle window of --idle, for a caller that reads this process's CPU time from outside.
// frontAddress: "HOST:PORT" of a front outside, or empty for one in this process.
int RunIdle(const char* mode, int seconds, const std::string& frontAddress) {
    std::unique_ptr<simfront::SimFront> front;  // only for a front in this process
    CHeartbeatOnly heartbeat;
    CRoadSpi spi;
    ZorvantaAPI::CMdApi* api = nullptr;
    const auto flow = std::filesystem::temp_directory_path() /
                      ("zv_bench_tcp_idle_" + std::to_string(std::random_device{}()));
    if (std::strcmp(mode, "library") == 0) {
        std::filesystem::create_directories(flow);
        if (frontAddress.empty()) {
            front = std::make_unique<simfront::SimFront>();
            if (!front->Start()) return 1;
            api = bench::OpenSubscribed(flow.string(), front->Port(), &spi);
            if (api == nullptr || !front->WaitForLogins(1, 15s)) return 1;
        } else {
            api = bench::OpenSubscribed(flow.string(), frontAddress, &spi);  // logged in and subscribed
            if (api == nullptr) return 1;
        }
        std::this_thread::sleep_for(kWarm);  // the log-in's own work is over
    } else if (std::strcmp(mode, "heartbeat") == 0) {
        if (frontAddress.empty() || !heartbeat.Start(frontAddress)) return 1;
    } else if (std::strcmp(mode, "bare") != 0) {
        return 2;
    }
    std::printf("IDLE_START\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::printf("IDLE_END\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(2s);  // the reader outside takes its second figures meanwhile
    heartbeat.Stop();
    if (api != nullptr) api->Release();
    std::error_code error;
    std::filesystem::remove_all(flow, error);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--idle") == 0) {
        std::string frontAddress;
        if (argc == 6 && std::strcmp(argv[4], "--front") == 0) {
            frontAddress = argv[5];
        } else if (argc != 4) {
            std::fprintf(stderr, "usage: --idle library|heartbeat|bare SECONDS [--front HOST:PORT]\n");
            return 2;
        }
        return RunIdle(argv[2], std::atoi(argv[3]), frontAddress);
    }
    std::set<std::string> only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only.insert(argv[++i]);
    }
    auto wanted = [&](const char* name) { return only.empty() || only.count(name) > 0; };
    InstallRecordingCodec();
    int failures = 0;
    for (int level : {0, 3}) {
        const std::string name = "tcp_level" + std::to_string(level);
        if (!wanted(name.c_str())) continue;
        const SFigure bare = RunBareRead();
        const SFigure lib = RunLibrary(level);
        if (!bare.ok || !lib.ok) {
            std::fprintf(stderr, "%s: a run failed (bare %d, library %d)\n", name.c_str(), bare.ok, lib.ok);
            ++failures;
            continue;
        }
        PrintRatio(name.c_str(), lib.value, bare.value, "per_s");
        std::printf("SENDER %s library_sender_cpu %.2f bare_sender_cpu %.2f; library threads:%s\n",
                    name.c_str(), lib.senderCpu, bare.senderCpu, lib.threads.c_str());
    }
    if (wanted("latency_p50") || wanted("latency_socket") || wanted("latency_chain") || wanted("latency_floor") ||
        wanted("latency_ahead")) {
        bool bareOk = false, libOk = false;
        const SLatency bare = RunBareHandOff(kLatencyRate, &bareOk);
        const SFigure socket = RunBareSocketHandOff();
        const SFigure twoHops = RunBareHandOffChain(1, false);
        const SFigure chain = RunBareHandOffChain(2, false);
        const SFigure ahead = RunBareHandOffChain(2, true);
        const SLatency lib = RunLibraryLatency(kLatencyRate, &libOk);
        if (!bareOk || !socket.ok || !twoHops.ok || !chain.ok || !ahead.ok || !libOk) {
            std::fprintf(stderr,
                         "latency_p50: a run failed (bare %d, socket %d, floor %d, chain %d, ahead %d, library %d)\n",
                         bareOk, socket.ok, twoHops.ok, chain.ok, ahead.ok, libOk);
            ++failures;
        } else {
            if (wanted("latency_p50")) PrintRatio("latency_p50", lib.p50, bare.p50, "us");
            if (wanted("latency_socket")) PrintRatio("latency_socket", lib.p50, socket.value, "us");
            if (wanted("latency_floor")) PrintRatio("latency_floor", lib.p50, twoHops.value, "us");
            if (wanted("latency_chain")) PrintRatio("latency_chain", lib.p50, chain.value, "us");
            if (wanted("latency_ahead")) PrintRatio("latency_ahead", lib.p50, ahead.value, "us");
        }
    }
    for (const SRate& rate : kLatencyRates) {
        if (!wanted("latency_rates")) break;
        bool bareOk = false, libOk = false;
        const SLatency bare = RunBareHandOff(rate.perS, &bareOk);
        const SLatency lib = RunLibraryLatency(rate.perS, &libOk);
        if (!bareOk || !libOk) {
            std::fprintf(stderr, "latency at %s lines/s: a run failed (bare %d, library %d)\n", rate.tag,
                         bareOk, libOk);
            ++failures;
            continue;
        }
        const std::string tag = rate.tag;
        PrintRatio(("latency_p50_" + tag).c_str(), lib.p50, bare.p50, "us");
        PrintRatio(("latency_p99_" + tag).c_str(), lib.p99, bare.p99, "us");
        PrintRatio(("latency_p999_" + tag).c_str(), lib.p999, bare.p999, "us");
        std::printf("LATENCY %s lines/s samples library %zu bare %zu\n", tag.c_str(), lib.samples,
                    bare.samples);
    }
    return failures == 0 ? 0 : 1;
}
