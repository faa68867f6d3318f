// Many instances and a slow program on the TCP road, each against one instance in the same run.
//
//   instances_<n>         total depth lines per second delivered to OnRtnDepthMarketData of n
//                         instances in one process (n = 4, 16, 64 by default), each logged in on a
//                         connection of its own to the simulated front and fed the pre-encoded
//                         stream flat out by a sender thread of its own, against one instance fed
//                         the same way just before (the bare figure: only the count varies). The
//                         two runs are made kPairs times in turn and each side's median is the
//                         figure: one run of the same tree may land up to a sixth faster or slower
//                         than the next (most likely with where the system puts the two shared
//                         threads: on processors that share a cache or not), so a single pair is a
//                         draw of that.
//   instances_<n>_p50,    latency from the send to the callback while the n instances get one-line
//   _p99, _p999           packets at 10,000 lines/s in all, against one instance at that rate.
//   slow_*                one instance whose callback takes 1 ms, fed one-line packets at 5,000
//                         lines/s for --slow-seconds: each second the lines sent and delivered,
//                         the resident memory, the event queue's and the push queue's depth, the
//                         seconds the sender spent blocked in send (back-pressure) and the age of
//                         the lines delivered (from their formatting to the callback); then
//                         slow_rss (peak MB, bare: before the run), slow_delivered (per second,
//                         bare: offered), slow_blocked (share of the run the sender was blocked),
//                         slow_age_p50 and slow_age_max (ms), slow_lost (lines never delivered).
//
// Usage: bench_scale_ratio [--ratio] [--only instances|slow] [--counts 4,16,64] [--slow-seconds N]
//   --slow-seconds N  length of the slow program's run (default 60; `make bench-ratios` passes 10)
// ("RATIO <name> <library> <bare> <unit>" lines are printed in any case.)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_instance.h"
#include "bench/front_road.h"
#include "bench/ratio_common.h"
#include "bench/tcp_stream.h"
#include "zvmdapi/mdapi.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "tools/simfront/sim_front.h"
#include "transport/queue/cmd_queue.h"
#include "transport/zvi/zvi_state.h"

namespace {

using namespace ratio;
using namespace tcpbench;
using namespace frontroad;
using namespace std::chrono_literals;

constexpr int kPairs = 3;            // runs of one instance and of n instances, in turn, per count
constexpr int kStreamPackets = 32;   // pre-encoded packets per instance's stream
constexpr int kLatencyRate = 10000;  // lines per second in all, for the latency with n instances
constexpr size_t kSamplesPerInstance = 20000;
constexpr int kSlowRate = 5000;  // lines per second offered to the slow program
constexpr auto kSlowCallback = 1ms;

double RssMb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtod(line + 6, nullptr);
    std::fclose(f);
    return kb / 1024.0;
}

// n instances logged in and subscribed at one simulated front, each on its own connection, and
// the sessions' keys.
struct SGroup {
    simfront::SimFront front;
    std::filesystem::path flow;
    std::vector<std::unique_ptr<bench::CLoginSpi>> spis;
    std::vector<ZorvantaAPI::CMdApi*> apis;
    std::vector<STarget> targets;
    std::string day;

    template <class Spi>
    bool Open(int n, const std::function<std::unique_ptr<Spi>()>& make, std::vector<Spi*>* out) {
        if (!front.Start()) return false;
        ZorvantaAPI::CZVYorMdApi::SetLogLevel(0);
        flow = std::filesystem::temp_directory_path() /
               ("zv_bench_scale_" + std::to_string(std::random_device{}()));
        for (int i = 0; i < n; ++i) {
            std::unique_ptr<Spi> spi = make();
            const auto dir = flow / std::to_string(i);
            std::filesystem::create_directories(dir);
            ZorvantaAPI::CMdApi* api = bench::OpenSubscribed(dir.string(), front.Port(), spi.get());
            if (api == nullptr) return false;
            apis.push_back(api);
            out->push_back(spi.get());
            spis.push_back(std::move(spi));
        }
        if (!front.WaitForLogins(static_cast<size_t>(n), 30s)) return false;
        day = spis[0]->Day();
        for (auto& s : front.Sessions()) {
            STarget t{s, {}};
            if (s->Ready() && SessionKey(*s, DepthLine(day, 0, 0) + '\0', &t.key)) targets.push_back(t);
        }
        return static_cast<int>(targets.size()) == n;
    }
    ~SGroup() {
        for (ZorvantaAPI::CMdApi* api : apis) api->Release();
        std::error_code error;
        if (!flow.empty()) std::filesystem::remove_all(flow, error);
    }
};

long long Sum(const std::vector<CRoadSpi*>& spis) {
    long long n = 0;
    for (const CRoadSpi* s : spis) n += s->delivered.load(std::memory_order_relaxed);
    return n;
}

// Until `ms` pass without a delivery, at most `limit`; true when it went quiet.
template <class Count>
bool WaitQuiet(Count count, std::chrono::milliseconds ms, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    long long seen = count();
    auto since = Clock::now();
    while (Clock::now() - since < ms) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
        const long long now = count();
        if (now != seen) {
            seen = now;
            since = Clock::now();
        }
    }
    return true;
}

struct SScale {
    double perS = 0;
    double senderCpu = 0;  // all senders together, in cores
    std::string threads;
    SLatency latency;
    bool ok = false;
};

// n instances: the streams flat out, then (withLatency) the paced latency.
SScale RunInstances(int n, bool withLatency) {
    SScale r;
    SGroup g;
    std::vector<CRoadSpi*> spis;
    const std::function<std::unique_ptr<CRoadSpi>()> make = [] {
        return std::make_unique<CRoadSpi>(kSamplesPerInstance);
    };
    if (!g.Open(n, make, &spis) || !WaitFor([&] {
            return std::all_of(spis.begin(), spis.end(), [](CRoadSpi* s) { return s->delivered.load() > 0; });
        }))
        return r;
    std::vector<SStream> streams;
    streams.reserve(g.targets.size());
    for (const STarget& t : g.targets)
        streams.push_back(EncodeStream(RealEncode, t.key.key.data(), t.key.protocol, g.day, kStreamPackets));
    std::vector<std::unique_ptr<CStreamSender>> senders;
    for (size_t i = 0; i < g.targets.size(); ++i) {
        std::shared_ptr<simfront::Session> s = g.targets[i].session;
        senders.push_back(std::make_unique<CStreamSender>(
            streams[i], [s](const void* p, size_t len) { return s->SendRaw(p, len); }));
    }
    for (auto& s : senders) s->Start();
    std::map<std::string, double> cpu0;
    auto t0 = Clock::now();
    bool first = true;
    r.perS = RateOver([&] {
        if (first) {
            cpu0 = ThreadCpu();
            t0 = Clock::now();
            first = false;
        }
        return Sum(spis);
    });
    r.threads = BusyThreads(cpu0, ThreadCpu(), std::chrono::duration<double>(Clock::now() - t0).count());
    bool failed = false;
    for (auto& s : senders) {
        r.senderCpu += s->Stop();
        failed = failed || s->Failed() || streams.front().bytes.empty();
    }
    WaitQuiet([&] { return Sum(spis); }, 300ms, 30s);
    if (!withLatency) {
        r.ok = !failed;
        return r;
    }

    CPacedLines pacer(g.targets, g.day, kLatencyRate);
    pacer.Start();
    std::this_thread::sleep_for(kWarm);
    for (CRoadSpi* s : spis) s->sampling = true;
    std::this_thread::sleep_for(kWindow);
    for (CRoadSpi* s : spis) s->sampling = false;
    pacer.Stop();
    std::this_thread::sleep_for(20ms);  // the event thread is past its last sample
    std::vector<int64_t> all;
    for (CRoadSpi* s : spis) all.insert(all.end(), s->samples.begin(), s->samples.end());
    r.latency = Percentiles(all);
    r.ok = !failed && !pacer.Failed() && !all.empty();
    return r;
}

// ---- The slow program -------------------------------------------------------------------------

class CSlowSpi : public bench::CLoginSpi {
  public:
    void OnRtnDepthMarketData(SZVFMarketDataField* data) override {
        const auto start = Clock::now();
        if (data->Price13 > 0) {
            const int64_t age = NowNs() - static_cast<int64_t>(data->Price13);
            std::lock_guard<std::mutex> hold(mutex);
            ages.push_back(age);
        }
        delivered.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::sleep_until(start + kSlowCallback);
    }
    std::atomic<long long> delivered{0};
    std::mutex mutex;
    std::vector<int64_t> ages;  // mutex; nanoseconds, in delivery order
};

struct SSlow {
    double rssBefore = 0, rssPeak = 0, deliveredPerS = 0, blockedShare = 0, ageP50Ms = 0, ageMaxMs = 0;
    long long lost = 0;
    bool ok = false;
};

SSlow RunSlow(int seconds) {
    SSlow r;
    SGroup g;
    std::vector<CSlowSpi*> spis;
    const std::function<std::unique_ptr<CSlowSpi>()> make = [] { return std::make_unique<CSlowSpi>(); };
    if (!g.Open(1, make, &spis) || !WaitFor([&] { return spis[0]->delivered.load() > 0; })) return r;
    CSlowSpi& spi = *spis[0];
    spi.delivered = 0;
    spi.ages.reserve(static_cast<size_t>(seconds) * kSlowRate);
    CMdMsgQueue* events = CMdApiMgr::GetInstance()->GetQueue(5);
    r.rssBefore = r.rssPeak = RssMb();
    CPacedLines pacer(g.targets, g.day, kSlowRate);
    const auto t0 = Clock::now();
    pacer.Start();
    size_t seen = 0;
    double blocked = 0;
    for (int s = 1; s <= seconds && !pacer.Failed(); ++s) {
        std::this_thread::sleep_until(t0 + std::chrono::seconds(s));
        std::vector<int64_t> last;
        {
            std::lock_guard<std::mutex> hold(spi.mutex);
            last.assign(spi.ages.begin() + static_cast<long>(seen), spi.ages.end());
            seen = spi.ages.size();
        }
        const double rss = RssMb(), nowBlocked = pacer.SendSeconds();
        r.rssPeak = std::max(r.rssPeak, rss);
        const int pushDepth = Zvi().pushQueue != nullptr ? Zvi().pushQueue->GetCount() : -1;
        const double maxAge = last.empty() ? 0 : *std::max_element(last.begin(), last.end()) / 1e6;
        std::printf(
            "slow %3d s  sent %7lld  delivered %7lld  rss %6.1f MB  event queue %4d  push queue %4d  "
            "sender blocked %.2f s  age p50 %7.1f ms  max %7.1f ms\n",
            s, pacer.Sent(), spi.delivered.load(), rss, events != nullptr ? events->Count() : -1, pushDepth,
            nowBlocked - blocked, PercentileUs(last, 50) / 1000, maxAge);
        std::fflush(stdout);
        blocked = nowBlocked;
    }
    pacer.Stop();  // the send in progress ends first, so its blocked time is counted
    const double ran = std::chrono::duration<double>(Clock::now() - t0).count();
    if (pacer.Failed())
        std::printf("slow: the front's send failed (it closes a link that takes nothing for 5 s)\n");
    const bool drained = WaitQuiet([&] { return spi.delivered.load(); }, 2000ms, 60s);
    const long long delivered = spi.delivered.load();
    std::printf("slow: after the sender stopped: delivered %lld of %lld%s\n", delivered, pacer.Sent(),
                drained ? "" : " (still delivering after 60 s)");
    r.lost = pacer.Sent() - delivered;
    r.deliveredPerS =
        static_cast<double>(delivered) / std::chrono::duration<double>(Clock::now() - t0).count();
    r.blockedShare = ran > 0 ? pacer.SendSeconds() / ran : 0;
    std::lock_guard<std::mutex> hold(spi.mutex);
    r.ageP50Ms = PercentileUs(spi.ages, 50) / 1000;
    r.ageMaxMs = spi.ages.empty() ? 0 : PercentileUs(spi.ages, 100) / 1000;
    r.ok = drained && !spi.ages.empty();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    std::string only;
    std::vector<int> counts = {4, 16, 64};
    int slowSeconds = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
        if (std::strcmp(argv[i], "--slow-seconds") == 0 && i + 1 < argc)
            slowSeconds = std::max(1, std::atoi(argv[++i]));
        if (std::strcmp(argv[i], "--counts") == 0 && i + 1 < argc) {
            counts.clear();
            for (const char* p = argv[++i]; *p != '\0';) {
                char* end = nullptr;
                const long n = std::strtol(p, &end, 10);
                if (end == p) break;
                if (n >= 1 && n <= 200) counts.push_back(static_cast<int>(n));
                p = *end == ',' ? end + 1 : end;
            }
        }
    }
    InstallRecordingCodec();
    int failures = 0;
    for (int n : counts) {
        if (!only.empty() && only != "instances") break;
        // The latency with the first pair only; the rates of every pair.
        SScale one, many;
        std::vector<int64_t> oneRates, manyRates;  // lines per second
        std::string pairs;
        bool ok = true;
        for (int pair = 0; pair < kPairs && ok; ++pair) {
            const SScale o = RunInstances(1, pair == 0);
            const SScale m = RunInstances(n, pair == 0);
            ok = o.ok && m.ok;
            if (!ok) {
                std::fprintf(stderr, "instances_%d: a run failed (one %d, %d instances %d)\n", n, o.ok, n, m.ok);
                break;
            }
            if (pair == 0) {
                one = o;
                many = m;
            }
            oneRates.push_back(static_cast<int64_t>(o.perS));
            manyRates.push_back(static_cast<int64_t>(m.perS));
            pairs += " " + std::to_string(m.perS / o.perS).substr(0, 5);
        }
        if (!ok) {
            ++failures;
            continue;
        }
        std::sort(oneRates.begin(), oneRates.end());
        std::sort(manyRates.begin(), manyRates.end());
        const std::string name = "instances_" + std::to_string(n);
        PrintRatio(name.c_str(), static_cast<double>(manyRates[kPairs / 2]),
                   static_cast<double>(oneRates[kPairs / 2]), "per_s");
        std::printf("SENDER %s pairs' ratios:%s (one instance %lld..%lld, %d instances %lld..%lld lines/s)\n",
                    name.c_str(), pairs.c_str(), static_cast<long long>(oneRates.front()),
                    static_cast<long long>(oneRates.back()), n, static_cast<long long>(manyRates.front()),
                    static_cast<long long>(manyRates.back()));
        PrintRatio((name + "_p50").c_str(), many.latency.p50, one.latency.p50, "us");
        PrintRatio((name + "_p99").c_str(), many.latency.p99, one.latency.p99, "us");
        PrintRatio((name + "_p999").c_str(), many.latency.p999, one.latency.p999, "us");
        std::printf("SENDER %s senders_cpu %.2f (one instance %.2f); threads:%s (one instance:%s)\n",
                    name.c_str(), many.senderCpu, one.senderCpu, many.threads.c_str(), one.threads.c_str());
    }
    if (only.empty() || only == "slow") {
        const SSlow s = RunSlow(slowSeconds);
        if (!s.ok) {
            std::fprintf(stderr, "slow: the run failed or did not drain\n");
            ++failures;
        }
        PrintRatio("slow_rss", s.rssPeak, s.rssBefore, "MB");
        PrintRatio("slow_delivered", s.deliveredPerS, kSlowRate, "per_s");
        PrintRatio("slow_blocked", s.blockedShare, 0, "share");
        PrintRatio("slow_age_p50", s.ageP50Ms, 0, "ms");
        PrintRatio("slow_age_max", s.ageMaxMs, 0, "ms");
        PrintRatio("slow_lost", static_cast<double>(s.lost), 0, "lines");
    }
    return failures == 0 ? 0 : 1;
}
