// In-memory tables on the market-data path: the depth table's Find plus Add per
// tick over 5,000 instruments (the key built each time), and the instrument
// table's fall-back lookup (instrument id only) over 30,000 instruments.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "mdapi/tables/instrument_table.h"
#include "mdapi/tables/market_tables.h"
#include "support/util/safe_string.h"

namespace {

const char* const kExchanges[] = {"SHFE", "DCE", "CZCE", "CFFEX", "INE", "GFEX"};

void BM_DepthFindAddPerTick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    CDepthMarketDataTable table(500);
    std::vector<SZVFMarketDataField> ticks(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        SZVFMarketDataField& r = ticks[static_cast<size_t>(i)];
        std::memset(&r, 0, sizeof(r));
        SafeCopy(r.ExchangeID, kExchanges[i % 6], 8);
        std::snprintf(r.InstrumentID, sizeof(r.InstrumentID), "ins%05d", i);
        table.Add(&r);
    }
    size_t i = 0;
    for (auto _ : state) {
        SZVFMarketDataField& r = ticks[i];
        r.Volume += 1;
        SZVFMarketDataField* stored = table.Find(&r);  // the freshness check's lookup
        benchmark::DoNotOptimize(stored);
        table.Add(&r);  // the accepted record overwrites in place
        if (++i == ticks.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DepthFindAddPerTick)->Arg(5000);

void BM_InstrumentFallback(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    CInstrumentInfoTable table(500);
    for (int i = 0; i < count; ++i) {
        SZVFInstrInfoField r;
        std::memset(&r, 0, sizeof(r));
        SafeCopy(r.ExchangeID, kExchanges[i % 6], 8);
        std::snprintf(r.InstrumentID, sizeof(r.InstrumentID), "ins%05d", i);
        table.Add(&r);
    }
    // The subscribe calls pass the instrument id alone: the exact key misses.
    std::vector<SZVFInstrInfoField> queries(64);
    for (size_t k = 0; k < queries.size(); ++k) {
        std::memset(&queries[k], 0, sizeof(queries[k]));
        std::snprintf(queries[k].InstrumentID, sizeof(queries[k].InstrumentID), "ins%05d",
                      static_cast<int>((k * 7919) % static_cast<size_t>(count)));
    }
    size_t k = 0;
    SZVFInstrInfoField out;
    for (auto _ : state) {
        bool found = table.FindWithFallbackCopy(&queries[k], &out);
        benchmark::DoNotOptimize(found);
        if (++k == queries.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstrumentFallback)->Arg(30000);

}  // namespace

BENCHMARK_MAIN();
