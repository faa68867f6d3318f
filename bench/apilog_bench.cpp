// API log throughput: lines per second at level 3, each line one scrambled
// record plus a header flush, written into a temp folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/log/apilog.h"

namespace fs = std::filesystem;

namespace {

void BM_ApiLogRequestLine(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("apilog_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string name = "ZVBench" + std::to_string(getpid());
    CAPILog log;
    if (!log.Open(dir.c_str(), name.c_str(), 3, 3)) {
        state.SkipWithError("cannot open the log");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        log.WriteLog(3, "[%d]R||%d|5459|9999|PRODUCT|user01|secret|IF2601;IF2602;IF2603|-2|", 3, ++n);
    }
    state.SetItemsProcessed(state.iterations());
    log.Close();
    std::error_code ec;
    fs::remove_all(dir, ec);  // the slot lock file with it
}
BENCHMARK(BM_ApiLogRequestLine)->MinTime(1.0);

void BM_ApiLogFilteredLine(benchmark::State& state) {
    CAPILog closed;  // never opened: the cost of a line nobody writes
    for (auto _ : state) closed.WriteLog(3, "[%d]%s", 1, "A|Y|");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApiLogFilteredLine);

}  // namespace

BENCHMARK_MAIN();
