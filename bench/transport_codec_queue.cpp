// Packet codec encode/decode of a market-data-sized push, and a command-queue push/pop round trip.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "transport/queue/cmd_queue.h"
#include "transport/codec/packet_codec.h"
#include "transport/codec/packet_layout.h"

namespace {

// Times packet encoding, packet decoding and a queue round trip separately, each on the
// benchmark's own thread and each fed the same 85-byte line. Buffers and keys are set up before
// the timed loops, so the loops hold little besides the calls being measured.
const std::string kLine =
    "B|||15001|IF2601|4123.4|4123.0|4124.0|12|15|102345|987654321.0|20260627|09:31:02|500|";

void BM_Encode(benchmark::State& state) {
    std::uint8_t key[packet_layout::kKeySize] = {7, 9, 11};
    std::vector<std::uint8_t> out(packet_layout::kOutBufferSize);
    std::uint32_t seq = 0;
    // The sequence number changes on each pass, so no two successive packets are encoded from
    // identical arguments.
    for (auto _ : state)
        benchmark::DoNotOptimize(SQRX_Encode(1256, ++seq, 131, key, out.data(), kLine.c_str()));
    // Counts line text, not packet size: 1000 iterations report 85,000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLine.size()));
}
BENCHMARK(BM_Encode);

void BM_Decode(benchmark::State& state) {
    std::uint8_t key[packet_layout::kKeySize] = {7, 9, 11};
    std::vector<std::uint8_t> pkt(packet_layout::kOutBufferSize);
    // Encoded once, outside the timing, with the same key the decoder is given.
    const int n = SQRX_Encode(1256, 1, 131, key, pkt.data(), kLine.c_str());
    char text[8192];
    int proto;
    std::uint32_t seq;
    std::uint8_t type;
    for (auto _ : state) {
        // Reset on each pass because the decoder gets a pointer to it and could overwrite it.
        std::uint32_t len = static_cast<std::uint32_t>(n);
        benchmark::DoNotOptimize(SQRX_Decode(&proto, &seq, &type, key, text, pkt.data(), &len));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLine.size()));
}
BENCHMARK(BM_Decode);

void BM_QueuePushPop(benchmark::State& state) {
    CBlockPool::CreateProcessPool();
    CCmdQueue q("bench", 1024);
    char out[8192];
    std::uint32_t tag, len;
    for (auto _ : state) {
        // Push and pop alternate on one thread, so no handoff between threads is timed.
        q.Push(0, kLine.data(), static_cast<int>(kLine.size()), nullptr, nullptr, 0);
        q.Pop(&tag, out, &len, nullptr, nullptr, 0);
    }
    CBlockPool::DestroyProcessPool();
}
BENCHMARK(BM_QueuePushPop);

}  // namespace

BENCHMARK_MAIN();
