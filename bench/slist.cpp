// CSList over a 64-field market-data line: Split, GetAt and the re-joins.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "support/strings/slist.h"

namespace {

std::string MarketDataLine() {
    std::string line = "B|1|16001|";
    const char* sample[] = {"20261227", "IF2506", "CFFEX", "3912.4", "3901.0", "3920.2",   "3899.8", "152340",
                            "",         "3912.6", "12",    "3912.2", "9",      "15:23:40", "500"};
    for (int i = 3; i < 64; ++i) {
        line += sample[i % 15];
        line += '|';
    }
    return line;
}

void BM_Split(benchmark::State& state) {
    const std::string line = MarketDataLine();
    CSList list;
    for (auto _ : state) {
        list.Split(line.c_str(), '|');
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_Split);

void BM_SplitAndReadAll(benchmark::State& state) {
    const std::string line = MarketDataLine();
    CSList list;
    for (auto _ : state) {
        list.Split(line.c_str(), '|');
        size_t sum = 0;
        for (int i = 0; i < list.GetCount(); ++i) sum += static_cast<unsigned char>(list.GetAt(i)[0]);
        // Uses the sum, so the compiler cannot drop the field reads.
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SplitAndReadAll);

void BM_GetAt(benchmark::State& state) {
    CSList list;
    list.Split(MarketDataLine().c_str(), '|');
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.GetAt(i));
        // Wraps 63 to 0; the mask works because the line has 64 fields, a power of two.
        i = (i + 1) & 63;
    }
}
BENCHMARK(BM_GetAt);

void BM_GetBuff(benchmark::State& state) {
    CSList list;
    list.Split(MarketDataLine().c_str(), '|');
    char out[1024];
    for (auto _ : state) benchmark::DoNotOptimize(list.GetBuff(out, sizeof out, false));
}
BENCHMARK(BM_GetBuff);

// The log's one-pass re-join of a pushed line (the API log at level 3 writes every line so),
// against its bare limit: copying the same line with strcpy.
void BM_JoinAsSplit(benchmark::State& state) {
    const std::string line = "[0]" + MarketDataLine();
    char out[1024];
    for (auto _ : state) benchmark::DoNotOptimize(CSList::JoinAsSplit(line.c_str(), '|', out, sizeof out));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_JoinAsSplit);

void BM_BareCopyLine(benchmark::State& state) {
    const std::string line = "[0]" + MarketDataLine();
    char out[1024];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strcpy(out, line.c_str()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_BareCopyLine);

}  // namespace

BENCHMARK_MAIN();
