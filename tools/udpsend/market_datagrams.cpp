/*
 * Turns ticks into pack records, encodes them in compact datagrams and reads such datagrams back
 * as text lines. BuildDatagrams groups the ticks, has TickToRecord fill each record and passes the
 * group to the encoder with kTickFieldMap. A field set in TickToRecord must therefore also stand
 * in ZV_TICK_FIELDS to be sent. PrintReceivedLines keeps one quote cache for a whole call, so the
 * order of the datagrams matters.
 */
#include "tools/udpsend/market_datagrams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "udp/compact_decoder.h"
#include "udp/compact_encoder.h"
#include "udp/compact_layout.h"
#include "udp/market_line.h"
#include "udp/pack_catalogue.h"
#include "udp/pack_decoder.h"
#include "udp/quote_cache.h"
#include "udp/quote_merge.h"

namespace {

// The high part of a compact id picks the map byte, the low part is the bit to set in it: an id of
// 0x0204 would set bit 0x04 of byte 2.
constexpr uint8_t MapByte(int byte, std::initializer_list<FieldId> fields) {
    uint8_t b = 0;
    for (FieldId f : fields) {
        if ((CompactIdOf(f) >> 8) == byte) b |= static_cast<uint8_t>(CompactIdOf(f) & 0xFF);
    }
    return b;
}

#define ZV_TICK_FIELDS                                                                                 \
    {                                                                                                  \
        FieldId::LVOL6, FieldId::SMARKET_CODE, FieldId::SSTOCK_CODE, FieldId::SDATE1, FieldId::SDATE0, \
            FieldId::STIME0, FieldId::SSTATUS0, FieldId::SCUST_LIMIT, FieldId::LVOL4, FieldId::LVOL11, \
            FieldId::DAMT17, FieldId::LCERT_CODE, FieldId::LVOL8, FieldId::LVOL9, FieldId::LVOL10      \
    }

// Rounds to the nearest unit: 3500.2 becomes 35002000. The result must fit 32 bits, so prices have
// to stay below about 214748.
int32_t Scaled(double price) { return static_cast<int32_t>(std::lround(price * 10000.0)); }

// Copies at most width - 1 bytes and writes no terminator; it relies on the record having been
// zeroed.
void Put(char* field, size_t width, const std::string& text) {
    std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

// Wire bytes of one record under kTickFieldMap.
int TickRecordWire() {
    PackHead h{};
    MapCompactFields(kTickFieldMap, &h);
    const FieldInfo* plan[kFieldCount];
    int n = PresentFields(h.presence, plan), bytes = 0;
    for (int i = 0; i < n; ++i) bytes += plan[i]->width;
    return bytes;
}

}  // namespace

const uint8_t kTickFieldMap[4] = {MapByte(0, ZV_TICK_FIELDS), MapByte(1, ZV_TICK_FIELDS),
                                  MapByte(2, ZV_TICK_FIELDS), MapByte(3, ZV_TICK_FIELDS)};

PackRecord TickToRecord(const Tick& t, const std::string& tradingDay) {
    PackRecord r;
    std::memset(&r, 0, sizeof r);
    r.LVOL6 = static_cast<int32_t>(t.key);
    r.SMARKET_CODE[0] = t.market;
    r.SSTATUS0[0] = static_cast<char>('0' + t.status);
    // Status 0 sends code and month in separate fields; any other status puts the code in
    // SCUST_LIMIT and leaves those two empty.
    if (t.status == 0) {
        Put(r.SSTOCK_CODE, sizeof r.SSTOCK_CODE, t.code);
        Put(r.SDATE1, sizeof r.SDATE1, t.month);
    } else {
        Put(r.SCUST_LIMIT, sizeof r.SCUST_LIMIT, t.code);
    }
    Put(r.SDATE0, sizeof r.SDATE0, tradingDay);
    Put(r.STIME0, sizeof r.STIME0, t.time);
    r.LVOL4 = Scaled(t.price);
    r.LVOL11 = t.volume;
    r.DAMT17 = t.price * t.volume;
    // Bid and ask are made up around the price: 3500.0 gives 34998000 and 35002000. Their volumes
    // derive from the tick's volume, so equal ticks give equal records: volume 10 yields 4 and 1.
    r.LCERT_CODE = Scaled(t.price - 0.2);
    r.LVOL8 = Scaled(t.price + 0.2);
    r.LVOL9 = 1 + t.volume % 7;
    r.LVOL10 = 1 + t.volume % 5;
    return r;
}

std::vector<Datagram> BuildDatagrams(const std::vector<Tick>& ticks, int perDatagram, bool lzo,
                                     const std::string& tradingDay) {
    std::vector<Datagram> out;
    // A cap of 0 would keep the loop below from advancing.
    if (perDatagram < 1) return out;
    // 41 matches the reader below, which holds one record in pack and 40 in more.
    int cap = std::min(perDatagram, 41);
    // Rounds down to whole records: if one took 100 bytes, 2048 / 100 would allow 20.
    if (lzo) cap = std::min(cap, kCompactMaxExpanded / TickRecordWire());
    std::vector<PackRecord> records;
    for (size_t i = 0; i < ticks.size(); i += static_cast<size_t>(cap)) {
        records.clear();
        for (size_t k = i; k < ticks.size() && k < i + static_cast<size_t>(cap); ++k) {
            records.push_back(TickToRecord(ticks[k], tradingDay));
        }
        Datagram d(kCompactMaxDatagram);
        int n = EncodeCompactDatagram(kTickFieldMap, records.data(), static_cast<int>(records.size()), lzo,
                                      d.data(), static_cast<int>(d.size()));
        // A group the encoder cannot encode is left out, so the result may hold fewer ticks than
        // were given.
        if (n <= 0) continue;
        d.resize(static_cast<size_t>(n));
        out.push_back(std::move(d));
    }
    return out;
}

int PrintReceivedLines(const std::vector<Datagram>& datagrams, std::ostream& out) {
    struct Work {
        QuoteCache cache;
        uint8_t buffer[kCompactMaxDatagram];
        Pack pack;
        PackRecord more[40];
        char line[kMarketLineSize];
    };
    auto w = std::make_unique<Work>();
    int refused = 0;
    for (const Datagram& d : datagrams) {
        if (d.size() > sizeof w->buffer) {
            ++refused;
            continue;
        }
        std::memcpy(w->buffer, d.data(), d.size());
        int mode = 0, capacity = kUdpReceiveBuffer, count = 0;
        uint8_t map[4];
        char err[256];
        // The order matters: decoding sets mode and capacity, which the later conditions use. It
        // works on the copy, so the caller's datagram stays unchanged.
        if (!DecodeDatagram(kUdpRequestType, &mode, map, w->buffer, static_cast<uint32_t>(d.size()),
                            &capacity, nullptr, kUdpHostName) ||
            mode != kPackModeCompact ||
            !unpackmulti(w->buffer, capacity, &w->pack, w->more, 40, &count, err)) {
            ++refused;
            continue;
        }
        MergeQuotes(&w->cache, &w->pack, count > 1 ? w->more : nullptr, count, map);
        for (int k = 0; k < count; ++k) {
            // The first record lies in pack and the rest in more, so k = 3 reads more[2].
            const PackRecord& r = k == 0 ? w->pack.record : w->more[k - 1];
            // Such a record has been merged into the cache but prints no line, and its datagram
            // does not count as refused.
            if (RecordStatus(r) == 7) continue;
            if (WriteMarketDataLine(r, w->line, sizeof w->line) > 0) out << w->line << '\n';
        }
    }
    return refused;
}
