// UDP compact datagrams against the socket's own limit, in one run: four sender threads send
// pre-encoded one-record datagrams as fast as they can, first to a bare receive loop (a blocking
// recvfrom on a socket with the receive thread's buffer, counting datagrams and nothing more),
// then to a logged-in API object whose "udp" front carries them to OnRtnDepthMarketData of a
// subscribed instrument. Each figure is datagrams (or callbacks) per second from the first to the
// last delivery; the rounds alternate bare, library, bare, library ... and the medians are printed.
//
// Usage: bench_udp_ratio [--ratio] [--rounds N] [--datagrams N]
//   --ratio        also print "RATIO udp_4senders <library> <bare> per_s" (the medians)
//   --rounds N     alternating rounds (default 3)
//   --datagrams N  datagrams offered per measurement, over the four senders (default 800000)
// Other arguments are ignored (so `make bench` may pass its own).
//
// The senders must never be the bottleneck: each one's CPU share and the offered rate are printed
// with every measurement. A plain program, not a Google Benchmark: one figure per measured run.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/udp_road.h"
#include "support/platform/net.h"
#include "udp/udp_recv_thread.h"

namespace {

using udproad::Clock;
using udproad::Loopback;

constexpr int kSenders = 4;
constexpr int kDistinct = 10000;  // distinct pre-encoded datagrams, sent round and round

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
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

struct SSendResult {
    double offeredPerS = 0;  // datagrams the four senders handed to the OS per second
    double maxCpuShare = 0;  // the busiest sender's CPU time over its wall time
};

// Four threads send `total` datagrams to port on 127.0.0.1, each from its own socket.
SSendResult Send(const std::vector<std::vector<char>>& datagrams, uint16_t port, int total) {
    std::vector<std::thread> threads;
    std::vector<double> cpu(kSenders, 0), wall(kSenders, 0);
    std::atomic<long> sent{0};
    const auto start = Clock::now();
    for (int s = 0; s < kSenders; ++s) {
        threads.emplace_back([&, s] {
            plat::SocketHandle tx = plat::SocketCreateUdp();
            plat::SocketSetSendBuffer(tx, 4 * 1024 * 1024);
            const plat::SockAddrV4 to{Loopback(), port};
            const double c0 = ThreadCpuSeconds();
            const auto t0 = Clock::now();
            long n = 0;
            for (int i = s; i < total; i += kSenders) {
                const std::vector<char>& d = datagrams[static_cast<size_t>(i) % datagrams.size()];
                if (plat::SocketSendTo(tx, d.data(), d.size(), to) > 0) ++n;
            }
            wall[s] = std::chrono::duration<double>(Clock::now() - t0).count();
            cpu[s] = ThreadCpuSeconds() - c0;
            sent += n;
            plat::SocketClose(tx);
        });
    }
    for (std::thread& t : threads) t.join();
    SSendResult r;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.offeredPerS = seconds > 0 ? static_cast<double>(sent.load()) / seconds : 0;
    for (int s = 0; s < kSenders; ++s) r.maxCpuShare = std::max(r.maxCpuShare, wall[s] > 0 ? cpu[s] / wall[s] : 0);
    return r;
}

struct SFigure {
    double perS = 0;
    uint64_t received = 0;
    SSendResult send;
    double udpCpu = -1, eventCpu = -1;  // library only: cores used by its UDP and event threads
    double udpQueued = 0, eventQueued = 0;  // the share of time they waited for a CPU
};

// The bare limit: a blocking socket with the receive thread's buffer and one recvfrom per
// datagram. A one-byte datagram, repeated until the loop has ended, stops it.
SFigure Bare(const std::vector<std::vector<char>>& datagrams, int total) {
    SFigure f;
    plat::SocketHandle rx = plat::SocketCreateUdp();
    plat::SockAddrV4 local{0, 0};
    if (rx == plat::kInvalidSocket || !plat::SocketSetReceiveBuffer(rx, kUdpSocketRecvBuf) ||
        !plat::SocketBind(rx, plat::SockAddrV4{Loopback(), 0}) || !plat::SocketLocalName(rx, &local)) {
        std::fprintf(stderr, "bare socket not bound\n");
        std::exit(1);
    }
    std::atomic<bool> done{false};
    Clock::time_point first{}, last{};
    std::thread receiver([&] {
        std::vector<char> buf(kUdpReceiveBuffer);
        for (;;) {
            const long n = plat::SocketReceiveFrom(rx, buf.data(), buf.size(), nullptr, nullptr);
            if (n == 1) break;
            if (n <= 0) continue;
            last = Clock::now();
            if (f.received++ == 0) first = last;
        }
        done = true;
    });
    f.send = Send(datagrams, local.port, total);
    plat::SocketHandle stop = plat::SocketCreateUdp();
    while (!done) {
        plat::SocketSendTo(stop, "x", 1, local);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    receiver.join();
    plat::SocketClose(stop);
    plat::SocketClose(rx);
    const double seconds = std::chrono::duration<double>(last - first).count();
    f.perS = seconds > 0 ? static_cast<double>(f.received) / seconds : 0;
    return f;
}

// The library road: the same senders to the "udp" front, counting OnRtnDepthMarketData calls.
SFigure Library(udproad::SRoad& road, const std::vector<std::vector<char>>& datagrams, int total) {
    SFigure f;
    // The receiver binds on its own thread: a first datagram until it is delivered.
    plat::SocketHandle probe = plat::SocketCreateUdp();
    const plat::SockAddrV4 to{Loopback(), road.port};
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (road.spi.depth.load() == 0 && Clock::now() < deadline) {
        plat::SocketSendTo(probe, datagrams[0].data(), datagrams[0].size(), to);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    plat::SocketClose(probe);
    if (road.spi.depth.load() == 0) {
        std::fprintf(stderr, "the UDP receiver delivers nothing\n");
        std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    road.spi.depth = 0;
    road.spi.first = 0;
    const double udp0 = ThreadsCpuSeconds("CMdRecvUdp"), event0 = ThreadsCpuSeconds("CMdRtnThread");
    const double udpQ0 = ThreadsCpuSeconds("CMdRecvUdp", true), eventQ0 = ThreadsCpuSeconds("CMdRtnThread", true);
    const auto t0 = Clock::now();
    f.send = Send(datagrams, road.port, total);
    const double sendSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    f.udpCpu = (ThreadsCpuSeconds("CMdRecvUdp") - udp0) / sendSeconds;
    f.eventCpu = (ThreadsCpuSeconds("CMdRtnThread") - event0) / sendSeconds;
    f.udpQueued = (ThreadsCpuSeconds("CMdRecvUdp", true) - udpQ0) / sendSeconds;
    f.eventQueued = (ThreadsCpuSeconds("CMdRtnThread", true) - eventQ0) / sendSeconds;
    // Until 300 ms pass without a callback.
    uint64_t seen = road.spi.depth.load();
    auto quietSince = Clock::now();
    while (Clock::now() - quietSince < std::chrono::milliseconds(300)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const uint64_t now = road.spi.depth.load();
        if (now != seen) {
            seen = now;
            quietSince = Clock::now();
        }
    }
    f.received = road.spi.depth.load();
    const double seconds =
        std::chrono::duration<double>(Clock::duration(road.spi.last.load() - road.spi.first.load())).count();
    f.perS = seconds > 0 ? static_cast<double>(f.received) / seconds : 0;
    return f;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

void Print(const char* name, int round, const SFigure& f, int total) {
    std::printf("round %d %-7s %10.0f per_s  received %8llu of %d  offered %10.0f per_s  busiest sender cpu %.2f",
                round, name, f.perS, static_cast<unsigned long long>(f.received), total, f.send.offeredPerS,
                f.send.maxCpuShare);
    if (f.udpCpu >= 0)
        std::printf("  udp thread cpu %.2f (waited for a cpu %.2f)  event thread cpu %.2f (%.2f)", f.udpCpu,
                    f.udpQueued, f.eventCpu, f.eventQueued);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bool ratio = false;
    int rounds = 3, total = 800000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--ratio") ratio = true;
        else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--datagrams" && i + 1 < argc) total = std::max(1000, std::atoi(argv[++i]));
    }
    plat::NetStartup();
    udproad::SRoad road;
    if (!road.Up()) {
        std::fprintf(stderr, "API object not logged in at the simulated front\n");
        return 1;
    }
    const std::vector<std::vector<char>> datagrams = udproad::RoadDatagrams(road.spi.day, kDistinct);
    std::vector<double> bare, lib;
    for (int r = 1; r <= rounds; ++r) {
        const SFigure b = Bare(datagrams, total);
        Print("bare", r, b, total);
        bare.push_back(b.perS);
        const SFigure l = Library(road, datagrams, total);
        Print("library", r, l, total);
        lib.push_back(l.perS);
    }
    const double mb = Median(bare), ml = Median(lib);
    std::printf("median: library %.0f per_s, bare %.0f per_s, ratio %.3f (range library %.0f-%.0f, bare %.0f-%.0f)\n",
                ml, mb, mb > 0 ? ml / mb : 0, *std::min_element(lib.begin(), lib.end()),
                *std::max_element(lib.begin(), lib.end()), *std::min_element(bare.begin(), bare.end()),
                *std::max_element(bare.begin(), bare.end()));
    if (ratio) std::printf("RATIO udp_4senders %.0f %.0f per_s\n", ml, mb);
    return 0;
}
