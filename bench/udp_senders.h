// Senders and socket counters of the UDP ratio benchmark: a flood of pre-encoded datagrams from
// several threads, each handing batches to the kernel with sendmmsg (one system call per batch,
// so the senders outrun one receiver that takes a datagram per call), a paced send at a fixed
// total rate, and the kernel's count of datagrams a socket dropped because its buffer was full.
//
// Linux only (sendmmsg, /proc/net/udp), as the benchmark program that includes it.
// Thread-safety: free functions; each sender thread owns its socket.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/ratio_common.h"

namespace udpsend {

using ratio::Clock;
using Datagrams = std::vector<std::vector<char>>;

constexpr int kBatch = 32;                   // datagrams per sendmmsg in a flood
constexpr int kPacedBatch = 16;              // datagrams per tick of a paced sender
constexpr double kPacedThreadRate = 150000;  // datagrams per second one paced sender is given at most

struct SSendResult {
    long long sent = 0;      // datagrams the kernel took
    double seconds = 0;      // from the first sender's start to the last one's end
    double maxCpuShare = 0;  // the busiest sender's CPU time over its wall time
    double PerS() const { return seconds > 0 ? static_cast<double>(sent) / seconds : 0; }
};

// One thread's socket and message vectors; sends datagrams[next..] round and round.
class CBatchSocket {
  public:
    CBatchSocket(const Datagrams& d, uint16_t port, size_t first) : d_(d), next_(first % d.size()) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        const int bytes = 4 * 1024 * 1024;
        if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~CBatchSocket() {
        if (fd_ >= 0) close(fd_);
    }
    CBatchSocket(const CBatchSocket&) = delete;
    CBatchSocket& operator=(const CBatchSocket&) = delete;

    // Hands n (at most kBatch) datagrams to the kernel; the number it took.
    int Send(int n) {
        if (fd_ < 0) return 0;
        for (int j = 0; j < n; ++j) {
            const std::vector<char>& d = d_[(next_ + static_cast<size_t>(j)) % d_.size()];
            iov_[j].iov_base = const_cast<char*>(d.data());
            iov_[j].iov_len = d.size();
            std::memset(&msgs_[j], 0, sizeof msgs_[j]);
            msgs_[j].msg_hdr.msg_name = &to_;
            msgs_[j].msg_hdr.msg_namelen = sizeof to_;
            msgs_[j].msg_hdr.msg_iov = &iov_[j];
            msgs_[j].msg_hdr.msg_iovlen = 1;
        }
        const int taken = sendmmsg(fd_, msgs_, static_cast<unsigned>(n), 0);
        if (taken <= 0) return 0;
        next_ = (next_ + static_cast<size_t>(taken)) % d_.size();
        return taken;
    }

  private:
    const Datagrams& d_;
    size_t next_;
    int fd_ = -1;
    sockaddr_in to_{};
    mmsghdr msgs_[kBatch];
    iovec iov_[kBatch];
};

// Runs body(s, &sent) on `threads` threads and adds up what they sent, their time and CPU.
template <class Body>
SSendResult RunSenders(int threads, Body body) {
    std::vector<std::thread> pool;
    std::vector<double> share(static_cast<size_t>(threads), 0);
    std::atomic<long long> sent{0};
    const auto start = Clock::now();
    for (int s = 0; s < threads; ++s) {
        pool.emplace_back([&, s] {
            const double c0 = ratio::ThreadCpuSeconds();
            const auto t0 = Clock::now();
            const long long n = body(s);
            const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
            share[static_cast<size_t>(s)] = wall > 0 ? (ratio::ThreadCpuSeconds() - c0) / wall : 0;
            sent += n;
        });
    }
    for (std::thread& t : pool) t.join();
    SSendResult r;
    r.sent = sent.load();
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.maxCpuShare = *std::max_element(share.begin(), share.end());
    return r;
}

// `threads` senders offer `total` datagrams to 127.0.0.1:port as fast as the kernel takes them.
inline SSendResult Flood(const Datagrams& d, uint16_t port, long long total, int threads) {
    return RunSenders(threads, [&](int s) {
        CBatchSocket tx(d, port, static_cast<size_t>(s) * d.size() / static_cast<size_t>(threads));
        long long mine = total / threads + (s < total % threads ? 1 : 0), n = 0;
        while (n < mine) {
            const int taken = tx.Send(static_cast<int>(std::min<long long>(kBatch, mine - n)));
            if (taken == 0) break;  // the socket refuses: counted as not sent
            n += taken;
        }
        return n;
    });
}

// Offers `rate` datagrams per second in all for `seconds`, in batches of kPacedBatch on an
// absolute schedule (a sender that slept late catches up), from as many threads as keep each
// one at or below kPacedThreadRate (at most maxThreads).
inline SSendResult Paced(const Datagrams& d, uint16_t port, double rate, double seconds, int maxThreads) {
    const int threads =
        std::max(1, std::min(maxThreads, static_cast<int>((rate + kPacedThreadRate - 1) / kPacedThreadRate)));
    const auto period = std::chrono::nanoseconds(static_cast<long long>(1e9 * kPacedBatch * threads / rate));
    const auto end = Clock::now() + std::chrono::nanoseconds(static_cast<long long>(seconds * 1e9));
    return RunSenders(threads, [&](int s) {
        CBatchSocket tx(d, port, static_cast<size_t>(s) * d.size() / static_cast<size_t>(threads));
        ratio::Pacer pace(period);
        long long n = 0;
        while (Clock::now() < end) {
            pace.Wait();
            n += tx.Send(kPacedBatch);
        }
        return n;
    });
}

// Datagrams the kernel dropped so far on the UDP sockets bound to port (any address): the
// receive buffer was full. -1 when /proc/net/udp cannot be read.
inline long long SocketDrops(uint16_t port) {
    std::FILE* f = std::fopen("/proc/net/udp", "r");
    if (f == nullptr) return -1;
    char line[512];
    long long drops = 0;
    if (std::fgets(line, sizeof line, f) == nullptr) line[0] = '\0';  // the heading
    while (std::fgets(line, sizeof line, f) != nullptr) {
        unsigned address = 0, local = 0;
        if (std::sscanf(line, " %*d: %x:%x", &address, &local) != 2 || local != port) continue;
        // The last column of the line is the socket's drop count.
        const char* last = nullptr;
        for (const char* q = line; *q != '\0'; ++q)
            if (*q != ' ' && *q != '\n' && (q == line || q[-1] == ' ')) last = q;
        if (last != nullptr) drops += std::atoll(last);
    }
    std::fclose(f);
    return drops;
}

}  // namespace udpsend
