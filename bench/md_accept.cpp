// The freshness check on the market-data path: AcceptDepthMarketData per tick
// over 5,000 instruments (every tick newer, so each is stored in place), and a
// stream of equal-time records from a second feed that are refused after the
// book comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "mdapi/data/md_data_mgr.h"
#include "support/util/safe_string.h"

namespace {

SMdInstanceInfoField Info() {
    SMdInstanceInfoField info;
    std::memset(&info, 0, sizeof(info));
    info.Serial = 1;
    return info;
}

std::vector<SZVFMarketDataField> Ticks(int count) {
    std::vector<SZVFMarketDataField> ticks(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        SZVFMarketDataField& r = ticks[static_cast<size_t>(i)];
        std::memset(&r, 0, sizeof(r));
        SafeCopy(r.TradingDay, "20260105", 8);
        SafeCopy(r.ExchangeID, "SHFE", 8);
        std::snprintf(r.InstrumentID, sizeof(r.InstrumentID), "ins%05d", i);
        SafeCopy(r.UpdateTime, "10:00:00", 8);
        r.FeedNumber = 1;
    }
    return ticks;
}

void BM_AcceptNewerTick(benchmark::State& state) {
    CMdDataMgr dm(nullptr, Info());
    dm.SetTradingDayAndLoginTime("20260105", "09:00:00");
    std::vector<SZVFMarketDataField> ticks = Ticks(static_cast<int>(state.range(0)));
    for (auto& r : ticks) dm.AcceptDepthMarketData(&r);
    size_t i = 0;
    for (auto _ : state) {
        SZVFMarketDataField& r = ticks[i];
        r.UpdateMillisec += 1;  // same second, later millisecond
        r.FeedNumber = 3 - r.FeedNumber;  // alternate feeds, so the times are compared
        benchmark::DoNotOptimize(dm.AcceptDepthMarketData(&r));
        if (++i == ticks.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AcceptNewerTick)->Arg(5000);

void BM_RefuseDuplicateFromOtherFeed(benchmark::State& state) {
    CMdDataMgr dm(nullptr, Info());
    dm.SetTradingDayAndLoginTime("20260105", "09:00:00");
    std::vector<SZVFMarketDataField> ticks = Ticks(static_cast<int>(state.range(0)));
    for (auto& r : ticks) dm.AcceptDepthMarketData(&r);
    for (auto& r : ticks) r.FeedNumber = 2;  // the same records again from the UDP feed
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dm.AcceptDepthMarketData(&ticks[i]));
        if (++i == ticks.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RefuseDuplicateFromOtherFeed)->Arg(5000);

}  // namespace

BENCHMARK_MAIN();
