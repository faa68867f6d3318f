// Pieces of the TCP ratio benchmark: the stream of pre-encoded packets and the thread that
// writes it round and round, the counter-rate window, and the CPU shares of this process's
// threads (which thread is the bottleneck).
//
// Thread-safety: CStreamSender runs its own thread; the rest are free functions.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_common.h"
#include "tools/simfront/packet_codec.h"

namespace tcpbench {

using namespace ratio;
using namespace std::chrono_literals;

constexpr int kLinesPerPacket = 20;
constexpr int kPackets = 256;       // pre-encoded packets, sent round and round
constexpr int kPacketsPerSend = 8;  // packets per socket write
constexpr auto kWarm = 300ms;
constexpr auto kWindow = 1000ms;

using EncodeFn = int (*)(uint32_t protocol, uint32_t seq, uint8_t type, const uint8_t* key, const char* text,
                         size_t len, uint8_t* out, size_t outSize);

// ---- Pre-encoded stream and its sender ------------------------------------------------------

struct SStream {
    std::vector<uint8_t> bytes;
    std::vector<size_t> cuts;  // end offsets of each write
};

// The stream of `packets` packets of kLinesPerPacket depth lines of day, made with encode.
inline SStream EncodeStream(EncodeFn encode, const uint8_t* key, uint32_t protocol, const std::string& day,
                            int packets = kPackets) {
    SStream s;
    std::vector<uint8_t> out(simfront::kMaxPacketBytes);
    int seq = 0;
    for (int p = 0; p < packets; ++p) {
        std::string text;
        for (int k = 0; k < kLinesPerPacket; ++k) {
            text += DepthLine(day, 0, seq++);
            text.push_back('\0');
        }
        const int n = encode(protocol, static_cast<uint32_t>(p + 100), simfront::kPacketDataAnswer, key,
                             text.data(), text.size(), out.data(), out.size());
        if (n < 16) return {};
        s.bytes.insert(s.bytes.end(), out.begin(), out.begin() + n);
        if ((p + 1) % kPacketsPerSend == 0) s.cuts.push_back(s.bytes.size());
    }
    return s;
}

// Writes the stream round and round from its own thread until stopped.
class CStreamSender {
  public:
    CStreamSender(const SStream& s, std::function<bool(const void*, size_t)> send)
        : stream_(s), send_(std::move(send)) {}
    void Start() {
        thread_ = std::thread([this] {
            const double cpu0 = ThreadCpuSeconds();
            const auto t0 = Clock::now();
            while (!stop_.load(std::memory_order_relaxed)) {
                size_t from = 0;
                for (size_t cut : stream_.cuts) {
                    if (!send_(stream_.bytes.data() + from, cut - from)) {
                        failed_ = true;
                        stop_ = true;
                        break;
                    }
                    from = cut;
                }
            }
            const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
            cpuShare_ = wall > 0 ? (ThreadCpuSeconds() - cpu0) / wall : 0;
        });
    }
    // The sender's CPU share (of one core) over its run.
    double Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return cpuShare_;
    }
    bool Failed() const { return failed_.load(); }

  private:
    const SStream& stream_;
    std::function<bool(const void*, size_t)> send_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    double cpuShare_ = 0;  // written by the thread, read after join
};

struct SFigure {
    double value = 0;      // lines per second, or p50 in microseconds
    double senderCpu = 0;  // share of one core
    std::string threads;   // the library's busy threads and their shares of a core
    bool ok = false;
};

// Counts over the measuring window: the counter's growth per second between kWarm and
// kWarm + kWindow after the start.
template <class Counter>
inline double RateOver(Counter read) {
    std::this_thread::sleep_for(kWarm);
    const long long c0 = read();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(kWindow);
    const long long c1 = read();
    return (c1 - c0) / std::chrono::duration<double>(Clock::now() - t0).count();
}

// ---- Threads of this process, for the bottleneck line ----------------------------------------

inline std::string ReadSmallFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return {};
    char buf[256];
    const size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
    std::fclose(f);
    return std::string(buf, n);
}

// CPU seconds per thread name (threads of one name added up).
inline std::map<std::string, double> ThreadCpu() {
    std::map<std::string, double> out;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string name = ReadSmallFile(e.path().string() + "/comm");
        while (!name.empty() && name.back() == '\n') name.pop_back();
        out[name] +=
            std::strtoull(ReadSmallFile(e.path().string() + "/schedstat").c_str(), nullptr, 10) / 1e9;
    }
    return out;
}

// The library's threads busier than a tenth of a core over [before, after] of wall seconds.
inline std::string BusyThreads(const std::map<std::string, double>& before,
                               const std::map<std::string, double>& after, double wall) {
    std::string text;
    for (const auto& [name, cpu] : after) {
        const auto b = before.find(name);
        const double share = (cpu - (b != before.end() ? b->second : 0)) / wall;
        if (name.rfind("CMd", 0) != 0 && name != "ReceiveThread") continue;
        if (share < 0.1) continue;
        char item[96];
        std::snprintf(item, sizeof(item), " %s %.2f", name.c_str(), share);
        text += item;
    }
    return text;
}

}  // namespace tcpbench
