// Push path of one connection, end to end: lines per second from the simulated front's socket to
// ZVI_ReceivePushData_MDV3N while the front pushes as fast as it can, and the wake-up latency of a
// reader waiting in ZVI_ReceivePushData_MDV3N for one pushed line.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/simfront/sim_front.h"
#include "transport/zvi/zvi_api.h"

namespace {

constexpr int kLinesPerPacket = 20;

// A market-data line of the usual size (about 300 bytes).
std::string DepthLine(int i) {
    std::string s = "B|||15001|SHFE|rb26" + std::to_string(10 + i % 10) + "|20260105|21:00:01|500|";
    for (int k = 0; k < 40; ++k) s += std::to_string(3500 + k) + ".0|";
    return s;
}

// The transport with one ready connection (0) on a simulated front.
class Link {
  public:
    bool Up() {
        if (!front_.Start()) return false;
        ZVIInitParam p;
        std::memset(&p, 0, sizeof p);
        p.size = 140;
        p.defaultTimeoutMs = 5000;
        p.pushSwitch = 1;
        p.pushCapacity = 1024;
        p.answerCapacity = 64;
        p.answerRecordMode = 1;
        p.connectionCount = 1;
        if (ZVI_InitSystem_MDV3N(&p) != 0 || ZVI_StartConnect_MDV3N(0) != 0) return false;
        ZVIServerInfo s;
        std::memset(&s, 0, sizeof s);
        std::strcpy(s.servers[0].ip, "127.0.0.1");
        s.servers[0].port = front_.Port();
        static char answer[8193];
        const char* login = "R|00AABBCCDDEE|1|6011|b|p|bench|pw|127.0.0.1|||2|20130815|20130815|";
        if (ZVI_Open_MDV3N(0, &s, 1256, nullptr, 0, login, answer, nullptr, 5000) != 0) return false;
        char reply[8192];
        if (ZVI_SendToServer_MDV3N(0, 9901, "R||0|9901|b|p|bench|pw|", reply, nullptr, 5000) != 0)
            return false;
        return front_.WaitForLogins(1, std::chrono::seconds(10));
    }
    ~Link() {
        ZVI_Close_MDV3N(0);
        front_.Stop();
        ZVI_CleanUp_MDV3N();
    }
    simfront::SimFront& Front() { return front_; }

  private:
    simfront::SimFront front_;
};

void BM_PushThroughput(benchmark::State& state) {
    Link link;
    if (!link.Up()) {
        state.SkipWithError("no link");
        return;
    }
    std::vector<std::string> lines;
    for (int i = 0; i < kLinesPerPacket; ++i) lines.push_back(DepthLine(i));
    std::atomic<bool> stop{false};
    std::thread pusher([&] {
        while (!stop.load(std::memory_order_relaxed) && link.Front().PushLines(lines) == 1) {
        }
    });
    int conn = 0;
    char buf[8192];
    std::uint32_t len = 0;
    std::int64_t got = 0;
    for (auto _ : state) {
        if (ZVI_ReceivePushData_MDV3N(&conn, buf, &len, nullptr, 5000) != 0) {
            state.SkipWithError("push wait timed out");
            break;
        }
        for (std::uint32_t k = 0; k < len; ++k) got += buf[k] == '\0';
        ++got;
    }
    stop = true;
    ZVI_Close_MDV3N(0);  // unblocks a pusher stuck on a full socket
    pusher.join();
    state.SetItemsProcessed(got);
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(got), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PushThroughput)->UseRealTime()->MinTime(2.0);

void BM_WakeUpLatency(benchmark::State& state) {
    Link link;
    if (!link.Up()) {
        state.SkipWithError("no link");
        return;
    }
    const std::string line = DepthLine(0);
    int conn = 0;
    char buf[8192];
    std::uint32_t len = 0;
    for (auto _ : state) {
        link.Front().PushLine(line);  // the reader below is already waiting when the line arrives
        if (ZVI_ReceivePushData_MDV3N(&conn, buf, &len, nullptr, 5000) != 0) {
            state.SkipWithError("push wait timed out");
            break;
        }
    }
}
BENCHMARK(BM_WakeUpLatency)->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
