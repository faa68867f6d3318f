// Fuzz target of the UDP receive path: DecodeDatagram, unpackmulti, MergeQuotes into a small quote
// cache shared by the datagrams of one input, then RecordStatus, RecordInstrumentCode and
// WriteMarketDataLine for every record, as the receive thread does.
//
// Input: byte 0: bits 0-2 the cache's key limit minus 1 (1 to 8 keys), bit 6 instead the full
// limit (65,536 keys, so the cache's index grows past 512 keys); bit 7: for a datagram whose
// byte 5 is 'c', compress its body here first, so the fuzzer's clear fields go through the LZO
// path. Then up to 32 datagrams, each a u16 length (little-endian) and that many bytes (at most
// 8000 are taken, the room of the receive buffer).
//
// Properties checked: a decoded datagram fits the receive buffer; the cache never holds more keys
// than its limit; a merged record's line fits kMarketLineSize and has exactly 63 '|' (no datagram
// text can shift a field); the instrument code is at most 80 characters.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "support/util/compress.h"
#include "udp/compact_decoder.h"
#include "udp/compact_layout.h"
#include "udp/market_line.h"
#include "udp/pack_decoder.h"
#include "udp/quote_cache.h"
#include "udp/quote_merge.h"

namespace {

constexpr int kMaxMore = 40;

struct Work {
    Pack pack;
    PackRecord more[kMaxMore];
    char line[kMarketLineSize];
    char code[kInstrumentCodeMax + 1];
    unsigned char packed[CompressBound(kUdpReceiveBuffer)];
};

size_t Bars(const char* s, size_t n) {
    size_t bars = 0;
    for (size_t i = 0; i < n; ++i) bars += s[i] == '|';
    return bars;
}

void WriteLines(Work& w, int count, bool merged) {
    for (int k = 0; k < count; ++k) {
        const PackRecord& r = k == 0 ? w.pack.record : w.more[k - 1];
        const int status = RecordStatus(r);
        const size_t codeLen = RecordInstrumentCode(r, status, w.code, sizeof w.code);
        ZV_FUZZ_CHECK(codeLen <= kInstrumentCodeMax && std::strlen(w.code) == codeLen);
        if (merged && status == 7) continue;
        const size_t n = WriteMarketDataLine(r, w.line, sizeof w.line);
        if (merged) ZV_FUZZ_CHECK(n > 0);  // a merged record always fits
        if (n > 0) {
            ZV_FUZZ_CHECK(n < sizeof w.line && std::strlen(w.line) == n);
            ZV_FUZZ_CHECK(Bars(w.line, n) == 63);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t control = in.Byte();
    const size_t maxKeys = (control & 0x40) != 0 ? kQuoteCacheMaxKeys : static_cast<size_t>(control & 7) + 1;
    const bool selfCompress = (control & 0x80) != 0;
    static Work w;
    QuoteCache cache(maxKeys);
    std::vector<uint8_t> buffer(kUdpReceiveBuffer);

    for (int n = 0; n < 32 && in.size() >= 2; ++n) {
        size_t len = in.U16();
        if (len > in.size()) len = in.size();
        const uint8_t* dgram = in.data();
        for (size_t i = 0; i < len; ++i) in.Byte();
        if (len > buffer.size()) len = buffer.size();
        std::memcpy(buffer.data(), dgram, len);
        if (selfCompress && len > static_cast<size_t>(kCompactHeadSize) && buffer[4] == kCompactMarker &&
            buffer[5] == kCompressedBody) {
            size_t packedLen = 0;
            if (!CompressBuffer(w.packed, &packedLen, buffer.data() + kCompactHeadSize,
                                static_cast<int>(len) - kCompactHeadSize) ||
                kCompactHeadSize + packedLen > buffer.size())
                continue;
            std::memcpy(buffer.data() + kCompactHeadSize, w.packed, packedLen);
            len = kCompactHeadSize + packedLen;
        }

        int mode = 0;
        int capacity = static_cast<int>(buffer.size());
        uint8_t map[kCompactMapBytes] = {};
        if (!DecodeDatagram(kUdpRequestType, &mode, map, buffer.data(), static_cast<uint32_t>(len), &capacity,
                            nullptr, kUdpHostName))
            continue;
        ZV_FUZZ_CHECK(mode == kPackModeWhole || mode == kPackModeCompact);
        ZV_FUZZ_CHECK(capacity >= 0 && static_cast<size_t>(capacity) <= buffer.size());
        if (mode == kPackModeWhole) ZV_FUZZ_CHECK(static_cast<size_t>(capacity) == len);
        if (mode == kPackModeCompact) ZV_FUZZ_CHECK(capacity >= kPackHeadSize);

        int count = 0;
        char err[kPackErrSize];
        if (!unpackmulti(buffer.data(), capacity, &w.pack, w.more, kMaxMore, &count, err)) continue;
        ZV_FUZZ_CHECK(count >= 0 && count <= kMaxMore + 1);
        if (mode == kPackModeCompact) {
            const int merged = MergeQuotes(&cache, &w.pack, count > 1 ? w.more : nullptr, count, map);
            ZV_FUZZ_CHECK(merged >= 0 && merged <= count);
            ZV_FUZZ_CHECK(cache.size() <= maxKeys);
        }
        WriteLines(w, count, mode == kPackModeCompact);
    }
    return 0;
}
