// End to end: the simulated front pushes depth lines as fast as it can to one API instance;
// measured are the lines per second delivered to OnRtnDepthMarketData and the latency from the
// server's send to the callback (p50, p99), at API log levels 0 and 3. In the same run a bare
// baseline, a plain socket reader of the same lines (the front's plain protocol: the same text
// without packet framing) that splits each line on '|', is measured the same way; the counters
// give both and their ratio.
//
// Each pushed line carries its send time (steady clock, nanoseconds) in field 61, which the
// library delivers unchanged as Price13. All lines have one feed number, so every line passes
// the freshness check.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_instance.h"
#include "zvmdapi/mdapi.h"
#include "tools/simfront/sim_front.h"
#include "tools/simfront/sim_net.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPhase = std::chrono::milliseconds(1000);
constexpr int kLinesPerPacket = 20;
constexpr size_t kMaxSamples = 8 << 20;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A depth line of cu2609 whose field 61 is stamp.
std::string StampedLine(const std::string& day, int64_t stamp, int seq) {
    char time[16];
    std::snprintf(time, sizeof(time), "10:%02d:%02d", (seq / 60) % 60, seq % 60);
    std::string line = "B|||15001|1|0|||SF||cu2609||72150|72180|72100|72000|72160|" + std::to_string(seq) +
                       "|1000000||72150|72170|5|6|79365|64935|72100|72140|||10003|";
    for (int f = 31; f <= 57; ++f) line += (f >= 40 && f <= 55) ? (f % 2 == 0 ? "7|" : "72150|") : "|";
    line += day + "|" + time + "|500|" + std::to_string(stamp) + "||";
    return line;
}

// Pushes stamped lines from its own thread until stopped.
class CPusher {
  public:
    CPusher(simfront::SimFront& front, std::string day) : front_(front), day_(std::move(day)) {}
    void Start() {
        thread_ = std::thread([this] {
            std::string text;
            int seq = 0;
            while (!stop_.load(std::memory_order_relaxed)) {
                text.clear();
                const int64_t stamp = NowNs();
                for (int k = 0; k < kLinesPerPacket; ++k) {
                    text += StampedLine(day_, stamp, seq++);
                    text.push_back('\0');
                }
                if (front_.PushText(text) < 1) break;
                pushed_ += kLinesPerPacket;
            }
        });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    long long Pushed() const { return pushed_.load(); }

  private:
    simfront::SimFront& front_;
    std::string day_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> pushed_{0};
};

struct SResult {
    double linesPerSecond = 0;
    double p50us = 0, p99us = 0;
    long long pushed = 0, received = 0;
};

SResult Summarise(std::vector<int64_t>& samples, double seconds, long long pushed) {
    SResult r;
    r.received = static_cast<long long>(samples.size());
    r.pushed = pushed;
    r.linesPerSecond = seconds > 0 ? r.received / seconds : 0;
    if (!samples.empty()) {
        std::sort(samples.begin(), samples.end());
        r.p50us = samples[samples.size() / 2] / 1000.0;
        r.p99us = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)] / 1000.0;
    }
    return r;
}

class CBenchSpi : public bench::CLoginSpi {
  public:
    CBenchSpi() { samples.reserve(kMaxSamples); }
    void OnRtnDepthMarketData(SZVFMarketDataField* data) override {
        if (measuring.load(std::memory_order_relaxed) && samples.size() < kMaxSamples)
            samples.push_back(NowNs() - static_cast<int64_t>(data->Price13));
    }
    std::atomic<bool> measuring{false};
    std::vector<int64_t> samples;  // event thread only while measuring
};

bool RunApi(int logLevel, SResult* out, std::string* error) {
    simfront::SimFront front;
    if (!front.Start()) return *error = "no port", false;
    const auto flow = std::filesystem::temp_directory_path() / ("zv_bench_road_" + std::to_string(logLevel) +
                                                                "_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(flow);
    ZorvantaAPI::CZVYorMdApi::SetLogLevel(logLevel);
    CBenchSpi spi;
    ZorvantaAPI::CMdApi* api = bench::OpenSubscribed(flow.string(), front.Port(), &spi);
    if (api == nullptr) return *error = "login or subscription failed", false;
    const bool ok = front.WaitForLogins(1, std::chrono::seconds(15));
    if (ok) {
        CPusher pusher(front, spi.Day());
        spi.measuring = true;
        const auto start = Clock::now();
        pusher.Start();
        std::this_thread::sleep_for(kPhase);
        pusher.Stop();
        spi.measuring = false;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        *out = Summarise(spi.samples, seconds, pusher.Pushed());
    } else {
        *error = "login or subscription failed";
    }
    api->Release();
    std::filesystem::remove_all(flow);
    return ok;
}

bool RunBaseline(SResult* out, std::string* error) {
    simfront::SimFront front;
    if (!front.Start()) return *error = "no port", false;
    simfront::SimSocket sock(simfront::ConnectLoopback(front.Port(), 3000));
    std::vector<char> buf(1 << 16);
    // Plain protocol: one line per write, each answered before the next goes.
    for (const char* line : {"R|M|1|6011|9999|x|u1|p1|127.0.0.1| ", "R||0|6250|9999|x|u1|p1|"}) {
        if (!sock.SendAll(line, std::strlen(line)) || sock.Receive(buf.data(), buf.size()) <= 0)
            return *error = "plain login failed", false;
    }
    if (!front.WaitForLogins(1, std::chrono::seconds(15))) return *error = "plain login not ready", false;

    std::vector<int64_t> samples;
    samples.reserve(kMaxSamples);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::string pending;
        while (!done.load(std::memory_order_relaxed)) {
            const long n = sock.Receive(buf.data(), buf.size());
            if (n <= 0) break;
            pending.append(buf.data(), static_cast<size_t>(n));
            size_t begin = 0;
            for (size_t end; (end = pending.find('\0', begin)) != std::string::npos; begin = end + 1) {
                // Split on '|' and read field 61, as a bare consumer would.
                const char* p = pending.data() + begin;
                const char* stop = pending.data() + end;
                int field = 0;
                int64_t stamp = 0;
                for (const char* f = p; f <= stop; ++f) {
                    if (f == stop || *f == '|') {
                        if (field == 61) std::from_chars(p, f, stamp);
                        ++field;
                        p = f + 1;
                    }
                }
                if (stamp != 0 && samples.size() < kMaxSamples) samples.push_back(NowNs() - stamp);
            }
            pending.erase(0, begin);
        }
    });
    CPusher pusher(front, "20260105");
    const auto start = Clock::now();
    pusher.Start();
    std::this_thread::sleep_for(kPhase);
    pusher.Stop();
    done = true;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sock.Shutdown();
    reader.join();
    *out = Summarise(samples, seconds, pusher.Pushed());
    return true;
}

void BM_EndToEnd(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    SResult api, base;
    for (auto _ : state) {
        std::string error;
        if (!RunBaseline(&base, &error) || !RunApi(level, &api, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(kPhase).count());
    }
    state.counters["api_lines_s"] = api.linesPerSecond;
    state.counters["api_p50_us"] = api.p50us;
    state.counters["api_p99_us"] = api.p99us;
    state.counters["api_undelivered"] = static_cast<double>(api.pushed - api.received);
    state.counters["base_lines_s"] = base.linesPerSecond;
    state.counters["base_p50_us"] = base.p50us;
    state.counters["base_p99_us"] = base.p99us;
    state.counters["api_vs_base"] = base.linesPerSecond > 0 ? api.linesPerSecond / base.linesPerSecond : 0;
}
BENCHMARK(BM_EndToEnd)
    ->ArgName("log_level")
    ->Arg(0)
    ->Arg(3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
