// Datagrams per second through the UDP market-data path on one thread: decode, unpack, merge into
// the quote cache and write each record's market-data line, for one-record plain, 41-record plain
// and LZO datagrams, and as the number of distinct instrument keys grows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "udp/compact_decoder.h"
#include "udp/compact_encoder.h"
#include "udp/compact_layout.h"
#include "udp/market_line.h"
#include "udp/pack_decoder.h"
#include "udp/quote_cache.h"
#include "udp/quote_merge.h"

namespace {

const uint8_t kAllBits[4] = {0xFF, 0xFF, 0xFF, 0x7F};
// A lean tick: key, prices, volume, time, date, market, code, status (56 bytes a record).
const uint8_t kTickBits[4] = {0x10, 0x00, 0xB1, 0x3B};

PackRecord Record(int key) {
    PackRecord r;
    std::memset(&r, 0, sizeof r);
    r.LVOL6 = key;
    r.LVOL4 = 35001234 + key;
    r.LVOL2 = 100 + key;
    r.LVOL11 = 5000;
    std::memcpy(r.SMARKET_CODE, "1", 1);
    std::memcpy(r.SDATE0, "20240102", 8);
    std::memcpy(r.STIME0, "09:30:01", 8);
    std::memcpy(r.SSTOCK_CODE, "IF", 2);
    std::memcpy(r.SDATE1, "2401", 4);
    std::memcpy(r.SSTATUS0, "0", 1);
    r.USSET0[0] = 0xFF;
    r.USSET0[1] = 0xFF;
    for (int k = 0; k < 16; ++k) {
        int32_t v = k < 8 ? (3500 + k) * 10000 : k * 10;
        std::memcpy(r.USSET0 + SlotOffset(k), &v, 4);
    }
    return r;
}

std::vector<uint8_t> Datagram(const uint8_t map[4], int records, bool compress) {
    std::vector<PackRecord> rs;
    for (int i = 0; i < records; ++i) rs.push_back(Record(i));
    std::vector<uint8_t> d(kCompactMaxDatagram);
    int n = EncodeCompactDatagram(map, rs.data(), records, compress, d.data(), static_cast<int>(d.size()));
    d.resize(n > 0 ? n : 0);
    return d;
}

// The receiver's work for one datagram; returns the bytes of lines written.
struct Receiver {
    QuoteCache cache;
    uint8_t buffer[kUdpReceiveBuffer];
    Pack pack;
    PackRecord more[40];
    char line[kMarketLineSize];

    size_t OnDatagram(const uint8_t* d, size_t n) {
        std::memcpy(buffer, d, n);
        int mode = 0, capacity = kUdpReceiveBuffer, count = 0;
        uint8_t map[4];
        char err[256];
        if (!DecodeDatagram(kUdpRequestType, &mode, map, buffer, static_cast<uint32_t>(n), &capacity, nullptr,
                            kUdpHostName) ||
            !unpackmulti(buffer, capacity, &pack, more, 40, &count, err)) {
            return 0;
        }
        MergeQuotes(&cache, &pack, count > 1 ? more : nullptr, count, map);
        size_t bytes = 0;
        for (int k = 0; k < count; ++k) {
            const PackRecord& r = k == 0 ? pack.record : more[k - 1];
            if (RecordStatus(r) == 7) continue;
            bytes += WriteMarketDataLine(r, line, sizeof line);
        }
        return bytes;
    }
};

void Run(benchmark::State& state, const std::vector<uint8_t>& d, int records) {
    static Receiver rx;
    rx.cache = QuoteCache();
    size_t bytes = 0;
    for (auto _ : state) bytes += rx.OnDatagram(d.data(), d.size());
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations());
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * records, benchmark::Counter::kIsRate);
}

void BM_OneRecordPlain(benchmark::State& state) { Run(state, Datagram(kAllBits, 1, false), 1); }
void BM_FortyOneRecordsPlain(benchmark::State& state) { Run(state, Datagram(kTickBits, 41, false), 41); }
void BM_OneRecordLzo(benchmark::State& state) { Run(state, Datagram(kAllBits, 1, true), 1); }
void BM_SevenRecordsLzo(benchmark::State& state) { Run(state, Datagram(kAllBits, 7, true), 7); }

// One-record plain datagrams cycling over state.range(0) distinct keys (the cache is warm: every
// key is in it before timing starts).
void BM_DistinctKeys(benchmark::State& state) {
    static Receiver rx;
    rx.cache = QuoteCache();
    const int keys = static_cast<int>(state.range(0));
    std::vector<uint8_t> d = Datagram(kAllBits, 1, false);
    const size_t keyAt = kCompactHeadSize + 49;  // LVOL6 in a full record
    auto setKey = [&](int32_t k) { std::memcpy(d.data() + keyAt, &k, 4); };
    for (int k = 0; k < keys; ++k) {
        setKey(k * 7919);
        rx.OnDatagram(d.data(), d.size());
    }
    int k = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        setKey(k * 7919);
        if (++k == keys) k = 0;
        bytes += rx.OnDatagram(d.data(), d.size());
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations());
    state.counters["keys"] = static_cast<double>(rx.cache.size());
}

BENCHMARK(BM_OneRecordPlain)->MinTime(0.3);
BENCHMARK(BM_FortyOneRecordsPlain)->MinTime(0.3);
BENCHMARK(BM_OneRecordLzo)->MinTime(0.3);
BENCHMARK(BM_SevenRecordsLzo)->MinTime(0.3);
BENCHMARK(BM_DistinctKeys)->Arg(100)->Arg(10000)->Arg(60000)->MinTime(0.3);

}  // namespace

BENCHMARK_MAIN();
