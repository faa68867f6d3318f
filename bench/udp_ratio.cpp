// UDP compact datagrams against the receiving socket's own limit, in one run.
//
// Flood: eight sender threads (each handing batches of 32 pre-encoded one-record datagrams to the
// kernel per system call) offer datagrams as fast as they can, first to a bare receive loop (a
// blocking recvfrom per datagram on a socket with the receive thread's buffer, counting datagrams
// and nothing more), then to a logged-in API object whose "udp" front carries them to
// OnRtnDepthMarketData of a subscribed instrument. The senders outrun one recvfrom loop, so the
// bare loop loses datagrams at its socket: it is receiver-bound, and its delivered rate is the
// receiving limit. Each figure is datagrams (or callbacks) per second from the first to the last
// delivery; sent, delivered and lost (and the kernel's drop count of the socket) are printed for
// both sides; the rounds alternate bare, library, bare, library ... and the medians are printed.
//
// Sweep: paced senders offer 100,000, 200,000, ... datagrams per second for a short step each, to
// the bare loop and to the library; the highest rate at which a side loses nothing is its figure.
// A step that loses is tried once more (the machine is shared): a second loss ends the sweep.
//
// Usage: bench_udp_ratio [--ratio] [--rounds N] [--datagrams N] [--senders N] [--step-seconds S]
//                        [--no-sweep]
//   --ratio           also print the RATIO lines (medians; the sweep's highest lossless rates):
//                     udp_receiver_bound (delivered per second in the flood), udp_flood_loss_pct
//                     (share of the offered datagrams lost in the flood), udp_lossless_rate
//   --rounds N        alternating flood rounds (default 3)
//   --datagrams N     datagrams offered per flood measurement, over all senders (default 1600000)
//   --senders N       flood sender threads (default 8)
//   --step-seconds S  length of one sweep step (default 0.5)
// Other arguments are ignored (so `make bench` may pass its own).
//
// The bare loop must lose datagrams in the flood (else the senders, not the receiver, set the
// pace): a line says whether it did. Each busiest sender's CPU share is printed too.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/udp_road.h"
#include "bench/udp_senders.h"
#include "support/platform/net.h"
#include "udp/udp_recv_thread.h"

namespace {

using udproad::Clock;
using udproad::Loopback;
using udpsend::Datagrams;
using udpsend::SSendResult;

constexpr int kDistinct = 10000;  // distinct pre-encoded datagrams, sent round and round
constexpr double kSweepRates[] = {100000, 200000,  300000,  400000,  500000, 600000,
                                  800000, 1000000, 1200000, 1500000, 2000000};

int64_t Ticks() { return Clock::now().time_since_epoch().count(); }

double SecondsBetween(int64_t first, int64_t last) {
    return std::chrono::duration<double>(Clock::duration(last - first)).count();
}

// CPU seconds so far of the process's threads whose name begins with prefix (/proc/self/task);
// with waiting, the seconds they were ready to run but waited for a CPU instead.
double ThreadsCpuSeconds(const char* prefix, bool waiting = false) {
    double sum = 0;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", error)) {
        char name[64] = {};
        unsigned long long ns = 0;
        if (std::FILE* f = std::fopen((e.path() / "comm").c_str(), "r")) {
            if (std::fgets(name, sizeof name, f) == nullptr) name[0] = '\0';
            std::fclose(f);
        }
        if (std::strncmp(name, prefix, std::strlen(prefix)) != 0) continue;
        if (std::FILE* f = std::fopen((e.path() / "schedstat").c_str(), "r")) {
            unsigned long long ran = 0, waited = 0;
            if (std::fscanf(f, "%llu %llu", &ran, &waited) == 2) ns = waiting ? waited : ran;
            std::fclose(f);
        }
        sum += static_cast<double>(ns) / 1e9;
    }
    return sum;
}

// The bare limit: a blocking socket with the receive thread's buffer and one recvfrom per
// datagram, counting them. A one-byte datagram, repeated until the loop has ended, stops it.
class CBare {
  public:
    bool Open() {
        rx_ = plat::SocketCreateUdp();
        plat::SockAddrV4 local{0, 0};
        if (rx_ == plat::kInvalidSocket || !plat::SocketSetReceiveBuffer(rx_, kUdpSocketRecvBuf) ||
            !plat::SocketBind(rx_, plat::SockAddrV4{Loopback(), 0}) || !plat::SocketLocalName(rx_, &local))
            return false;
        port_ = local.port;
        thread_ = std::thread([this] {
            std::vector<char> buf(kUdpReceiveBuffer);
            for (;;) {
                const long n = plat::SocketReceiveFrom(rx_, buf.data(), buf.size(), nullptr, nullptr);
                if (n == 1) break;
                if (n <= 0) continue;
                const int64_t now = Ticks();
                if (count_.fetch_add(1, std::memory_order_relaxed) == 0)
                    first_.store(now, std::memory_order_relaxed);
                last_.store(now, std::memory_order_relaxed);
            }
            done_ = true;
        });
        return true;
    }
    ~CBare() {
        if (thread_.joinable()) {
            plat::SocketHandle stop = plat::SocketCreateUdp();
            while (!done_) {
                plat::SocketSendTo(stop, "x", 1, plat::SockAddrV4{Loopback(), port_});
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            thread_.join();
            plat::SocketClose(stop);
        }
        if (rx_ != plat::kInvalidSocket) plat::SocketClose(rx_);
    }
    uint16_t Port() const { return port_; }
    void Reset() { count_ = 0; }
    uint64_t Delivered() const { return count_.load(); }
    double PerS() const {
        const double s = SecondsBetween(first_.load(), last_.load());
        return s > 0 ? static_cast<double>(count_.load()) / s : 0;
    }

  private:
    plat::SocketHandle rx_ = plat::kInvalidSocket;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<uint64_t> count_{0};
    std::atomic<int64_t> first_{0}, last_{0};
    std::atomic<bool> done_{false};
};

// The library road: the same senders to the "udp" front, counting OnRtnDepthMarketData calls.
class CLibrary {
  public:
    explicit CLibrary(udproad::SRoad& road) : road_(road) {}
    // The receiver binds on its own thread: a first datagram until it is delivered.
    bool Ready(const Datagrams& d) {
        plat::SocketHandle probe = plat::SocketCreateUdp();
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (road_.spi.depth.load() == 0 && Clock::now() < deadline) {
            plat::SocketSendTo(probe, d[0].data(), d[0].size(), plat::SockAddrV4{Loopback(), road_.port});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        plat::SocketClose(probe);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return road_.spi.depth.load() > 0;
    }
    uint16_t Port() const { return road_.port; }
    void Reset() {
        road_.spi.depth = 0;
        road_.spi.first = 0;
    }
    uint64_t Delivered() const { return road_.spi.depth.load(); }
    double PerS() const {
        const double s = SecondsBetween(road_.spi.first.load(), road_.spi.last.load());
        return s > 0 ? static_cast<double>(Delivered()) / s : 0;
    }

  private:
    udproad::SRoad& road_;
};

// Until 300 ms pass without a delivery.
template <class R>
void WaitQuiet(const R& rx) {
    uint64_t seen = rx.Delivered();
    auto quietSince = Clock::now();
    while (Clock::now() - quietSince < std::chrono::milliseconds(300)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const uint64_t now = rx.Delivered();
        if (now != seen) {
            seen = now;
            quietSince = Clock::now();
        }
    }
}

struct SFigure {
    double perS = 0;
    uint64_t delivered = 0;
    long long socketDrops = 0;  // the kernel's count for the receiving socket
    SSendResult send;
    double udpCpu = 0, eventCpu = 0;        // cores used by the library's UDP and event threads
    double udpQueued = 0, eventQueued = 0;  // the share of time they waited for a CPU
    long long Lost() const { return send.sent - static_cast<long long>(delivered); }
    double LostPct() const { return send.sent > 0 ? 100.0 * static_cast<double>(Lost()) / send.sent : 0; }
};

template <class R>
SFigure Flood(R& rx, const Datagrams& d, long long total, int senders) {
    SFigure f;
    rx.Reset();
    const long long drops0 = udpsend::SocketDrops(rx.Port());
    const double udp0 = ThreadsCpuSeconds("CMdRecvUdp"), event0 = ThreadsCpuSeconds("CMdRtnThread");
    const double udpQ0 = ThreadsCpuSeconds("CMdRecvUdp", true),
                 eventQ0 = ThreadsCpuSeconds("CMdRtnThread", true);
    f.send = udpsend::Flood(d, rx.Port(), total, senders);
    const double s = f.send.seconds > 0 ? f.send.seconds : 1;
    f.udpCpu = (ThreadsCpuSeconds("CMdRecvUdp") - udp0) / s;
    f.eventCpu = (ThreadsCpuSeconds("CMdRtnThread") - event0) / s;
    f.udpQueued = (ThreadsCpuSeconds("CMdRecvUdp", true) - udpQ0) / s;
    f.eventQueued = (ThreadsCpuSeconds("CMdRtnThread", true) - eventQ0) / s;
    WaitQuiet(rx);
    f.delivered = rx.Delivered();
    f.perS = rx.PerS();
    f.socketDrops = udpsend::SocketDrops(rx.Port()) - drops0;
    return f;
}

void Print(const char* name, int round, const SFigure& f, bool library) {
    std::printf(
        "round %d %-7s %9.0f per_s  sent %8lld  delivered %8llu  lost %8lld (%5.1f%%, socket drops %lld)"
        "  offered %9.0f per_s  busiest sender cpu %.2f",
        round, name, f.perS, f.send.sent, static_cast<unsigned long long>(f.delivered), f.Lost(), f.LostPct(),
        f.socketDrops, f.send.PerS(), f.send.maxCpuShare);
    if (library)
        std::printf("  udp thread cpu %.2f (waited for a cpu %.2f)  event thread cpu %.2f (%.2f)", f.udpCpu,
                    f.udpQueued, f.eventCpu, f.eventQueued);
    std::printf("\n");
    std::fflush(stdout);
}

// The highest rate of kSweepRates at which rx loses nothing (0: it lost at the lowest).
template <class R>
double Sweep(R& rx, const char* name, const Datagrams& d, double stepSeconds, int senders) {
    double highest = 0;
    for (double rate : kSweepRates) {
        long long lost = 0;
        bool behind = false;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            rx.Reset();
            const long long drops0 = udpsend::SocketDrops(rx.Port());
            const SSendResult s = udpsend::Paced(d, rx.Port(), rate, stepSeconds, senders);
            WaitQuiet(rx);
            lost = s.sent - static_cast<long long>(rx.Delivered());
            behind = s.PerS() < 0.95 * rate;
            std::printf(
                "sweep %-7s rate %8.0f  offered %9.0f per_s  sent %8lld  lost %7lld (socket drops %lld)"
                "  busiest sender cpu %.2f%s%s\n",
                name, rate, s.PerS(), s.sent, lost, udpsend::SocketDrops(rx.Port()) - drops0, s.maxCpuShare,
                behind ? "  the senders fell behind" : "",
                lost > 0 && attempt == 1 ? "  (tried once more)" : "");
            std::fflush(stdout);
            if (lost <= 0 || behind) break;
        }
        if (lost > 0 || behind) break;
        highest = rate;
    }
    std::printf("sweep %-7s highest rate without loss: %.0f per_s\n", name, highest);
    return highest;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

}  // namespace

int main(int argc, char** argv) {
    bool ratio = false, sweep = true;
    int rounds = 3, senders = 8;
    long long total = 1600000;
    double stepSeconds = 0.5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--ratio")
            ratio = true;
        else if (a == "--no-sweep")
            sweep = false;
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--datagrams" && i + 1 < argc)
            total = std::max(1000LL, std::atoll(argv[++i]));
        else if (a == "--senders" && i + 1 < argc)
            senders = std::max(1, std::atoi(argv[++i]));
        else if (a == "--step-seconds" && i + 1 < argc)
            stepSeconds = std::max(0.1, std::atof(argv[++i]));
    }
    plat::NetStartup();
    udproad::SRoad road;
    if (!road.Up()) {
        std::fprintf(stderr, "API object not logged in at the simulated front\n");
        return 1;
    }
    const Datagrams datagrams = udproad::RoadDatagrams(road.spi.day, kDistinct);
    CBare bare;
    CLibrary library(road);
    if (!bare.Open() || !library.Ready(datagrams)) {
        std::fprintf(stderr,
                     "a receiver is not ready (bare socket not bound, or the UDP front delivers nothing)\n");
        return 1;
    }
    std::vector<double> bareRate, libRate, bareLost, libLost;
    for (int r = 1; r <= rounds; ++r) {
        const SFigure b = Flood(bare, datagrams, total, senders);
        Print("bare", r, b, false);
        bareRate.push_back(b.perS);
        bareLost.push_back(b.LostPct());
        const SFigure l = Flood(library, datagrams, total, senders);
        Print("library", r, l, true);
        libRate.push_back(l.perS);
        libLost.push_back(l.LostPct());
    }
    const double mb = Median(bareRate), ml = Median(libRate);
    std::printf(
        "median: library %.0f per_s, bare %.0f per_s, ratio %.3f; lost: library %.1f%%, bare %.1f%%\n", ml,
        mb, mb > 0 ? ml / mb : 0, Median(libLost), Median(bareLost));
    std::printf(Median(bareLost) > 0
                    ? "the bare loop is receiver-bound (it loses at its socket)\n"
                    : "the bare loop lost nothing: the senders set the pace (add --senders)\n");
    if (ratio) {
        ratio::PrintRatio("udp_receiver_bound", ml, mb, "per_s");
        ratio::PrintRatio("udp_flood_loss_pct", Median(libLost), Median(bareLost), "pct");
    }
    if (sweep) {
        const double b = Sweep(bare, "bare", datagrams, stepSeconds, senders);
        const double l = Sweep(library, "library", datagrams, stepSeconds, senders);
        if (ratio) ratio::PrintRatio("udp_lossless_rate", l, b, "per_s");
    }
    return 0;
}
