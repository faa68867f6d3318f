// CEventRingQueue with 3552-byte messages (the size of the API core's queue
// element): throughput of one and three producers into one consumer, and
// how long a consumer blocked in Pop takes to wake after a Push.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "support/queue/event_ring_queue.h"

namespace {

struct Msg {
  int64_t stampNs;
  char body[3552 - sizeof(int64_t)];
};
static_assert(sizeof(Msg) == 3552, "message size of the API core's queues");

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void BM_Throughput(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  constexpr int kBatch = 30000;  // messages per iteration, split among producers
  CEventRingQueue<Msg> q(0);
  Msg out;
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
      threads.emplace_back([&q, producers] {
        Msg m;
        std::memset(&m, 'x', sizeof(m));
        for (int i = 0; i < kBatch / producers; ++i) {
          if (!q.Push(&m, 3000)) std::abort();
        }
      });
    }
    for (int i = 0; i < (kBatch / producers) * producers; ++i) {
      if (!q.Pop(&out, 3000)) std::abort();
    }
    for (auto& t : threads) t.join();
  }
  benchmark::DoNotOptimize(out);
  state.SetItemsProcessed(state.iterations() * (kBatch / producers) * producers);
}
BENCHMARK(BM_Throughput)->Arg(1)->Arg(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Ping-pong: the consumer blocks in Pop, the producer stamps and pushes a
// message after a pause long enough for the consumer to be asleep; the
// consumer records the delay and acknowledges on a second queue.
void BM_WakeLatency(benchmark::State& state) {
  CEventRingQueue<Msg> toConsumer(0), acks(0);
  std::vector<int64_t> delays;
  delays.reserve(static_cast<size_t>(state.max_iterations));
  std::thread consumer([&] {
    Msg m;
    while (toConsumer.Pop(&m, 3000)) {
      if (m.stampNs < 0) break;
      delays.push_back(NowNs() - m.stampNs);
      if (!acks.Push(&m, 3000)) break;
    }
  });
  Msg m;
  std::memset(&m, 0, sizeof(m));
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.ResumeTiming();
    m.stampNs = NowNs();
    if (!toConsumer.Push(&m, 3000)) std::abort();
    if (!acks.Pop(&m, 3000)) std::abort();
  }
  m.stampNs = -1;
  toConsumer.Push(&m, 3000);
  consumer.join();
  if (!delays.empty()) {
    std::sort(delays.begin(), delays.end());
    double sum = 0;
    for (int64_t d : delays) sum += static_cast<double>(d);
    state.counters["wake_avg_us"] = sum / static_cast<double>(delays.size()) / 1000.0;
    state.counters["wake_p50_us"] = static_cast<double>(delays[delays.size() / 2]) / 1000.0;
    state.counters["wake_p99_us"] =
        static_cast<double>(delays[delays.size() * 99 / 100]) / 1000.0;
  }
}
BENCHMARK(BM_WakeLatency)->Iterations(3000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
