// Quote cache and merge, and the market-data line written from a merged record.
// Longer than most files: its cases share the Map and Feed helpers, which a split would repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "udp/compact_decoder.h"
#include "udp/compact_encoder.h"
#include "udp/compact_layout.h"
#include "udp/market_line.h"
#include "udp/pack_decoder.h"
#include "udp/quote_cache.h"
#include "udp/quote_merge.h"
#include "udp/text_out.h"
#include "udp/udp_log.h"

namespace {

// A packed member as a value: assertions bind references, which a packed field cannot take.
template <class T>
T V(T v) {
    return v;
}

PackRecord Zero() {
    PackRecord r;
    std::memset(&r, 0, sizeof r);
    return r;
}

// A compact map from the pack fields it names.
struct Map {
    uint8_t b[4] = {};
    Map(std::initializer_list<FieldId> fields) {
        for (FieldId f : fields) {
            uint16_t id = CompactIdOf(f);
            b[id >> 8] |= static_cast<uint8_t>(id & 0xFF);
        }
    }
};

void SetSlot(PackRecord* r, int k, int32_t v) { std::memcpy(r->USSET0 + SlotOffset(k), &v, 4); }

// Sends records through the whole receiver path: encode, decode, unpack, merge.
struct Feed {
    QuoteCache cache;
    Pack pack;
    PackRecord more[40];
    int count = 0;

    explicit Feed(size_t maxKeys = kQuoteCacheMaxKeys) : cache(maxKeys) {}

    int Send(const Map& map, std::vector<PackRecord> records, bool compress = false) {
        uint8_t buffer[kUdpReceiveBuffer];
        int n = EncodeCompactDatagram(map.b, records.data(), static_cast<int>(records.size()), compress,
                                      buffer, sizeof buffer);
        EXPECT_GT(n, 0);
        int mode = 0, capacity = kUdpReceiveBuffer;
        uint8_t cmap[4];
        EXPECT_TRUE(
            DecodeDatagram(kUdpRequestType, &mode, cmap, buffer, n, &capacity, nullptr, kUdpHostName));
        char err[256];
        EXPECT_TRUE(unpackmulti(buffer, capacity, &pack, more, 40, &count, err)) << err;
        return MergeQuotes(&cache, &pack, count > 1 ? more : nullptr, count, cmap);
    }
    PackRecord& rec(int k) { return k == 0 ? pack.record : more[k - 1]; }
};

TEST(QuoteMerge, PartialUpdatesPersist) {
    Feed f;
    PackRecord r = Zero();
    r.LVOL6 = 501;
    r.LVOL4 = 35001234;
    ASSERT_EQ(f.Send({FieldId::LVOL6, FieldId::LVOL4}, {r}), 1);
    EXPECT_EQ(V(f.pack.record.LVOL6), 501);
    EXPECT_DOUBLE_EQ(V(f.pack.record.DAMT20), 3500.1234);
    EXPECT_EQ(V(f.pack.record.LVOL2), 0);
    EXPECT_STREQ(f.pack.record.SSERIAL0, "0");

    r = Zero();
    r.LVOL6 = 501;
    r.LVOL2 = 77;
    ASSERT_EQ(f.Send({FieldId::LVOL6, FieldId::LVOL2}, {r}), 1);
    EXPECT_EQ(V(f.pack.record.LVOL2), 77);
    EXPECT_DOUBLE_EQ(V(f.pack.record.DAMT20), 3500.1234);

    // Records without LVOL6 all merge into key 0.
    r = Zero();
    r.LVOL2 = 5;
    f.Send({FieldId::LVOL2}, {r, r});
    EXPECT_EQ(f.cache.size(), 2u);
    EXPECT_EQ(f.cache.at(1).key, 0u);
}

TEST(QuoteMerge, CountZeroMergesNothing) {
    Feed f;
    PackRecord r = Zero();
    r.LVOL6 = 9;
    EXPECT_EQ(f.Send({FieldId::LVOL6}, {}), 0);
    EXPECT_EQ(f.count, 0);
    EXPECT_EQ(f.cache.size(), 0u);
    // A pack whose record holds stale bytes merges nothing when nothing was decoded.
    f.pack.record = r;
    EXPECT_EQ(MergeQuotes(&f.cache, &f.pack, nullptr, 0, Map({FieldId::LVOL6}).b), 0);
    EXPECT_EQ(f.cache.size(), 0u);
}

TEST(QuoteMerge, StatusRules) {
    Feed f;
    const Map all{FieldId::LVOL6, FieldId::SSTATUS0, FieldId::SCUST_LIMIT, FieldId::SSTOCK_CODE,
                  FieldId::SDATE1};
    PackRecord r = Zero();
    r.LVOL6 = 1;
    std::memcpy(r.SSTATUS0, "3", 1);
    std::memcpy(r.SCUST_LIMIT, "IO2401-C-3500", 13);
    std::memcpy(r.SSTOCK_CODE, "IF", 2);
    std::memcpy(r.SDATE1, "2401", 4);
    f.Send(all, {r});
    const PackRecord& out = f.pack.record;
    EXPECT_STREQ(out.SSTATUS0, "3");
    EXPECT_STREQ(out.SCUST_LIMIT, "IO2401-C-3500");
    EXPECT_STREQ(out.SSTOCK_CODE, "");
    EXPECT_STREQ(out.SDATE1, "");
    EXPECT_STREQ(out.SSERIAL0, "");
    char code[96];
    EXPECT_EQ(RecordStatus(out), 3);
    RecordInstrumentCode(out, 3, code, sizeof code);
    EXPECT_STREQ(code, "IO2401-C-3500");

    // Status 0 takes the stock code (8 characters) and month; slots 19 and 20 become texts.
    r.LVOL6 = 2;
    std::memcpy(r.SSTATUS0, "0", 1);
    std::memcpy(r.SSTOCK_CODE, "ABCDEFGHI", 9);  // no NUL in the field
    f.Send(all, {r});
    EXPECT_STREQ(out.SSTATUS0, "");
    EXPECT_STREQ(out.SSTOCK_CODE, "ABCDEFGH");
    EXPECT_STREQ(out.SDATE1, "2401");
    EXPECT_STREQ(out.SSERIAL0, "0");
    EXPECT_STREQ(out.SSERIAL1, "0");
    EXPECT_STREQ(out.SCUST_LIMIT, "");
    RecordInstrumentCode(out, RecordStatus(out), code, sizeof code);
    EXPECT_STREQ(code, "ABCDEFGH2401");

    // Key 1 returns to status 0: its status and code follow (not stuck at 3).
    r.LVOL6 = 1;
    std::memcpy(r.SSTOCK_CODE, "IF\0", 3);
    f.Send(all, {r});
    EXPECT_EQ(RecordStatus(out), 0);
    RecordInstrumentCode(out, 0, code, sizeof code);
    EXPECT_STREQ(code, "IF2401");

    // Status 7 is kept, so the receiver skips the record; and it can leave 7 again.
    std::memcpy(r.SSTATUS0, "7", 1);
    f.Send(all, {r});
    EXPECT_EQ(RecordStatus(out), 7);
    std::memcpy(r.SSTATUS0, "0", 1);
    f.Send(all, {r});
    EXPECT_EQ(RecordStatus(out), 0);
}

TEST(QuoteMerge, Slots) {
    Feed f;
    const Map map{FieldId::LVOL6, FieldId::USSET0};
    PackRecord r = Zero();
    r.LVOL6 = 3;
    r.USSET0[2] = 0x40;  // only slot 21 (bit 0x240)
    SetSlot(&r, 21, 4321);
    SetSlot(&r, 20, 99);  // its bit is not set
    f.Send(map, {r});
    EXPECT_EQ(V(f.pack.record.LVOL5), 4321);
    EXPECT_STREQ(f.pack.record.SSERIAL1, "0");

    r.USSET0[2] = 0x20;  // 0x220 is no slot
    SetSlot(&r, 21, 1);
    f.Send(map, {r});
    EXPECT_EQ(V(f.pack.record.LVOL5), 4321);

    // Without the USSET0 bit the cached slots stay.
    f.Send({FieldId::LVOL6}, {r});
    EXPECT_EQ(V(f.pack.record.LVOL5), 4321);

    // The second record is read with the first record's SlotMap.
    PackRecord a = Zero(), b = Zero();
    a.LVOL6 = 10;
    a.USSET0[0] = 0x01;  // slot 0
    SetSlot(&a, 0, 12345);
    a.USSET0[0] = 0x01;
    b.LVOL6 = 11;
    b.USSET0[1] = 0x01;  // slot 8, ignored: the first record's map rules
    SetSlot(&b, 0, 50000);
    SetSlot(&b, 8, 777);
    f.Send(map, {a, b});
    EXPECT_DOUBLE_EQ(V(f.rec(1).DAMT0), 5.0);
    EXPECT_EQ(V(f.rec(1).LVOL0), 0);
}

// The bound: a full cache drops the least recently updated quote of an unsubscribed instrument;
// quotes noted as subscribed, or subscribed since (the keep check), stay.
TEST(QuoteCache, FullCacheDropsTheLeastRecentlyUpdatedUnsubscribedQuote) {
    static std::vector<std::string> lines;
    lines.clear();
    UdpLogSink old = SetUdpLogSink([](int level, const char* text) {
        if (level == 0) lines.emplace_back(text);
    });
    static std::vector<uint32_t> subscribedNow;
    subscribedNow.clear();
    QuoteCache cache(3);
    cache.SetKeepCheck(
        [](void*, const QuoteRecord& q) {
            return std::find(subscribedNow.begin(), subscribedNow.end(), q.key) != subscribedNow.end();
        },
        nullptr);
    for (uint32_t key : {30u, 10u, 20u}) cache.FindOrAdd(key)->LVOL2 = static_cast<int32_t>(key);
    EXPECT_EQ(cache.at(0).key, 30u);  // arrival order until something is dropped
    EXPECT_EQ(cache.at(2).key, 20u);
    cache.NoteLive(30, true);
    cache.FindOrAdd(10);  // 10 is now more recent than 20

    struct Step {
        uint32_t add;
        uint32_t subscribedSince;  // 0: none
        uint32_t dropped;
    };
    const Step steps[] = {
        {40, 0, 20},   // least recently updated of the unsubscribed; 30 is older but subscribed
        {50, 0, 10},
        {60, 40, 50},  // 40 was subscribed since its last update: the check keeps it
    };
    for (const Step& st : steps) {
        if (st.subscribedSince != 0) subscribedNow.push_back(st.subscribedSince);
        ASSERT_NE(cache.FindOrAdd(st.add), nullptr) << st.add;
        EXPECT_EQ(cache.Find(st.dropped), nullptr) << "adding " << st.add;
        EXPECT_EQ(cache.size(), 3u);
        ASSERT_NE(cache.Find(30), nullptr) << "adding " << st.add;
        EXPECT_EQ(V(cache.Find(30)->LVOL2), 30);
    }
    // Only when every quote is subscribed does one of them go, the least recently updated.
    cache.NoteLive(60, true);
    cache.FindOrAdd(70);
    EXPECT_EQ(cache.Find(30), nullptr);
    EXPECT_NE(cache.Find(40), nullptr);
    EXPECT_NE(cache.Find(60), nullptr);
    EXPECT_EQ(cache.evicted(), 4u);
    ASSERT_EQ(lines.size(), 1u);  // rate-limited
    EXPECT_NE(lines[0].find("UDP quote cache full at 3 keys"), std::string::npos);
    SetUdpLogSink(old);

    QuoteRecord q;
    EXPECT_TRUE(FindQuote(&cache, &q, 70));
    EXPECT_FALSE(FindQuote(&cache, &q, 20));
}

TEST(QuoteCache, ManyKeys) {
    UdpLogSink old = SetUdpLogSink([](int, const char*) {});
    QuoteCache cache;
    constexpr uint32_t kKeys = 70000;
    for (uint32_t k = 0; k < kKeys; ++k) {
        QuoteRecord q{};
        q.key = k * 2654435761u;
        q.LVOL2 = static_cast<int32_t>(k);
        EXPECT_TRUE(UpsertQuote(&cache, &q));
    }
    SetUdpLogSink(old);
    EXPECT_EQ(cache.size(), kQuoteCacheMaxKeys);
    EXPECT_EQ(cache.evicted(), kKeys - kQuoteCacheMaxKeys);
    // The oldest keys made room; every other one is still found through the index.
    for (uint32_t k = 0; k < kKeys; ++k) {
        QuoteRecord q;
        const bool found = FindQuote(&cache, &q, k * 2654435761u);
        ASSERT_EQ(found, k >= kKeys - kQuoteCacheMaxKeys) << k;
        if (found) {
            ASSERT_EQ(V(q.LVOL2), static_cast<int32_t>(k));
        }
    }
}

PackRecord FullyPopulated() {
    PackRecord r = Zero();
    std::memcpy(r.SSTATUS1, "A", 1);
    std::memcpy(r.SSTATUS2, "B", 1);
    r.LVOL1 = 10000;
    r.LVOL3 = 20000;
    r.LVOL4 = 35001234;
    r.LVOL5 = 40000;
    r.LVOL7 = 50000;
    r.LVOL8 = 35000000;
    r.LCERT_CODE = 34990000;
    r.LSAFE_LEVEL = 36000000;
    r.LSAFE_LEVEL2 = 34000000;
    r.LWITHDRAW_FLAG = 35500000;
    r.LBANK_ACC_TYPE = 34500000;
    r.LBANK_ACC_TYPE2 = 34600000;
    r.LSERIAL0 = 34700000;
    r.LSERIAL1 = 34800000;
    r.LVOL2 = 7;
    r.LVOL9 = 12;
    r.LVOL10 = 13;
    r.LVOL12 = 14;
    r.LVOL6 = 99;
    r.LVOL11 = 1500;
    r.DAMT17 = 5250000.5;
    std::memcpy(r.SSTOCK_CODE, "IF", 2);
    std::memcpy(r.SMARKET_CODE, "1", 1);
    std::memcpy(r.SDATE1, "2401", 4);
    std::memcpy(r.SDATE0, "20240102", 8);
    std::memcpy(r.STIME0, "09:30:01", 8);
    std::memcpy(r.SSTATUS0, "0", 1);
    std::memcpy(r.SCUST_LIMIT, "IO2401-C-3500", 13);
    for (int k = 0; k < 8; ++k) SetSlot(&r, k, (3500 + k) * 10000);
    for (int k = 8; k < 16; ++k) SetSlot(&r, k, 100 + k - 8);
    SetSlot(&r, 16, 36005000);
    SetSlot(&r, 17, 36012500);
    SetSlot(&r, 18, 36020000);
    SetSlot(&r, 19, 19);
    SetSlot(&r, 20, 20);
    SetSlot(&r, 21, 21);
    SetSlot(&r, 22, 1250);
    r.USSET0[0] = 0xFF;
    r.USSET0[1] = 0xFF;
    r.USSET0[2] = 0xDF;
    return r;
}

const char kGoldenLine[] =
    "B|||16001|1|7|||1||IF2401||3460.000000|3500.123400|3550.000000|3400.000000|3480.000000|1500|"
    "5250000.500000|3600.000000|3499.000000|3500.000000|12|13|3470.000000|1.000000|3450.000000|2.000000|"
    "5.000000|4.000000|14|2401|||||||||100|3500.000000|101|3501.000000|102|3502.000000|103|3503.000000|"
    "104|3504.000000|105|3505.000000|106|3506.000000|107|3507.000000|3600.500000|21|20240102|09:30:01|"
    "1250|3602.000000|3601.250000|";

TEST(MarketLine, GoldenLineOfAFullRecord) {
    for (bool compress : {false, true}) {
        Feed f;
        const uint8_t all[4] = {0xFF, 0xFF, 0xFF, 0x7F};
        Map map{};
        std::memcpy(map.b, all, 4);
        ASSERT_EQ(f.Send(map, {FullyPopulated()}, compress), 1);
        char line[kMarketLineSize];
        size_t n = WriteMarketDataLine(f.pack.record, line, sizeof line);
        EXPECT_EQ(std::string(line, n), kGoldenLine);
        EXPECT_EQ(std::count(line, line + n, '|'), 63);
        EXPECT_STREQ(f.pack.record.SSERIAL0, "19");
        EXPECT_STREQ(f.pack.record.SSERIAL1, "20");
    }
}

// The golden line needs its length and a NUL: every smaller buffer gets nothing (0, an empty
// text), whichever field or '|' the end falls on; a buffer of its length and a NUL gets all.
TEST(MarketLine, ALineThatDoesNotFitIsNotWrittenAtAll) {
    Feed f;
    Map map{};
    const uint8_t all[4] = {0xFF, 0xFF, 0xFF, 0x7F};
    std::memcpy(map.b, all, 4);
    ASSERT_EQ(f.Send(map, {FullyPopulated()}, false), 1);
    const size_t length = std::strlen(kGoldenLine);
    std::vector<char> out(length + 1);
    for (size_t size = 0; size <= length; ++size) {
        std::fill(out.begin(), out.end(), 'x');
        ASSERT_EQ(WriteMarketDataLine(f.pack.record, out.data(), size), 0u) << size;
        if (size > 0) {
            ASSERT_EQ(out[0], '\0') << size;
        }
    }
    EXPECT_EQ(WriteMarketDataLine(f.pack.record, out.data(), length + 1), length);
    EXPECT_STREQ(out.data(), kGoldenLine);
}

// A new key's quote has no value for the prices no datagram carried: each price field of its line
// is blank (the reader's "no value"), never 0.000000; volumes are 0 and texts empty. Then a price
// that arrives fills its own field alone.
TEST(MarketLine, PricesANewKeyWasNotSentAreBlank) {
    struct Step {
        Map map;
        int32_t lastPrice;  // LVOL4, scaled by 10^4
        const char* line;
    };
    const Step steps[] = {
        {{FieldId::LVOL6, FieldId::LVOL11},
         0,
         "B|||16001|1|0||||||||||||5|||||0|0|||||||0||||||||||0||0||0||0||0||0||0||0|||0|||0|||"},
        {{FieldId::LVOL6, FieldId::LVOL4},
         35001234,
         "B|||16001|1|0||||||||3500.123400||||5|||||0|0|||||||0||||||||||0||0||0||0||0||0||0||0|||0|||0|||"},
    };
    Feed f;
    for (const Step& st : steps) {
        PackRecord r = Zero();
        r.LVOL6 = 7;
        r.LVOL11 = 5;
        r.LVOL4 = st.lastPrice;
        ASSERT_EQ(f.Send(st.map, {r}), 1);
        char line[kMarketLineSize];
        const size_t n = WriteMarketDataLine(f.pack.record, line, sizeof line);
        EXPECT_EQ(std::string(line, n), st.line);
    }
    // The same for a key that comes back after the full cache dropped it.
    Feed small(1);  // room for one quote
    UdpLogSink old = SetUdpLogSink([](int, const char*) {});
    PackRecord r = Zero();
    r.LVOL4 = 35001234;
    r.LVOL11 = 5;
    r.LVOL6 = 7;
    ASSERT_EQ(small.Send(steps[1].map, {r}), 1);  // a price for key 7
    r.LVOL6 = 8;
    ASSERT_EQ(small.Send(steps[1].map, {r}), 1);  // key 8 takes its place
    r.LVOL6 = 7;
    ASSERT_EQ(small.Send(steps[0].map, {r}), 1);  // key 7 is back with its volume alone
    SetUdpLogSink(old);
    EXPECT_EQ(small.cache.evicted(), 2u);
    char line[kMarketLineSize];
    const size_t n = WriteMarketDataLine(small.pack.record, line, sizeof line);
    EXPECT_EQ(std::string(line, n), steps[0].line);
}

// The six-decimal numbers of the line are exactly what "%f" writes, on the short road and off it.
TEST(MarketLine, SixDecimalsAsPrintfWritesThem) {
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 3500.1234, 0.0078125, 0.0234375, -0.0078125,
                                  0.0000005, 0.0000015, 2.5e-7, 999999999.999999, 1e9, -1e9 - 0.5,
                                  123456789.0000005, 1e300, -1e-300, 5250000.5, 2147483647 / 1e4,
                                  -2147483648 / 1e4, std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), std::nan("")};
    std::mt19937_64 random(20240102);
    for (int i = 0; i < 200000; ++i) {
        values.push_back(static_cast<int32_t>(random()) / 1e4);                              // prices
        values.push_back(static_cast<double>(random() % 2000000001) / 1e6 - 1000.0);         // near ties
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 80)));
    }
    for (double v : values) {
        char want[512], got[512];
        std::snprintf(want, sizeof want, "%f", v);
        TextOut t(got, sizeof got);
        t.PutFixed6(v);
        ASSERT_STREQ(got, want) << std::hexfloat << v;
    }
}

TEST(MarketLine, TextsCannotShiftFields) {
    PackRecord r = Zero();
    std::memcpy(r.SMARKET_CODE, "|", 1);
    std::memcpy(r.STIME0, "09|30\n01\x7f", 9);  // fills the field: no NUL
    std::memcpy(r.SSTOCK_CODE, "A|B", 3);
    std::memset(r.SDATE0, 'D', sizeof r.SDATE0);
    char line[kMarketLineSize];
    size_t n = WriteMarketDataLine(r, line, sizeof line);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::count(line, line + n, '|'), 63);
    std::string s(line, n);
    EXPECT_NE(s.find("|09 30 01 |"), std::string::npos);
    EXPECT_NE(s.find("|A B|"), std::string::npos);
    EXPECT_NE(s.find("|DDDDDDDDD|"), std::string::npos);
    EXPECT_EQ(s.compare(0, 11, "B|||16001|1"), 0);

    // Too small a buffer gives 0 and an empty text, never a cut line.
    EXPECT_EQ(WriteMarketDataLine(r, line, 40), 0u);
    EXPECT_EQ(line[0], '\0');
}

}  // namespace
