// UDP market data end to end, on the quote a delta is merged into: a quote made anew (a key seen
// for the first time, or one the full quote cache dropped) reaches OnRtnDepthMarketData with no
// value (the largest double) for every price no datagram carried since, never with 0; and keys of
// another trading day that name a subscribed instrument never push its live quote out of the cache,
// nor do live keys while a quote unsubscribed since is there to go; and every subscription or
// unsubscription decides the very next datagram of its instrument.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/mdapi/road_fixture.h"
#include "tests/udp/udp_feed_fixture.h"

namespace roadtest {
namespace {

using namespace udpfeed;

constexpr double kNoValue = 1.7976931348623157e308;  // the largest double: a price with no value
constexpr int kLiveKey = 1;                          // cu2609
constexpr int kLeftKey = 2;                          // au2609, unsubscribed in one test
constexpr int kProbeKey = 3;                         // ag2609, which paces the floods
constexpr int kFloodBase = 100000;                   // keys of a flood
constexpr int kPerDatagram = 40;
constexpr int kDatagramsPerProbe = 16;  // so the socket buffer never overflows
constexpr size_t kCacheKeys = 65536;    // quotes the receiver's cache holds

// The snapshot of cu2609: last 562.5, bid 562, ask 563, their volumes 4 and 5, turnover
// 1234567.5, volume 10.
PackRecord Snapshot(const std::string& day) {
    PackRecord r = Tick(kLiveKey, "cu", day, "10:00:01", 5625000, 10);
    r.LCERT_CODE = 5620000;
    r.LVOL8 = 5630000;
    r.LVOL9 = 4;
    r.LVOL10 = 5;
    r.DAMT17 = 1234567.5;
    return r;
}

class UdpQuoteRoad : public RoadTest {
  protected:
    void TearDown() override {
        if (api_ != nullptr) api_->Release();
        api_ = nullptr;
        RoadTest::TearDown();
    }

    // A logged-in API object with a "udp" front on a free port, subscribed to ids, and a receiver
    // that is seen to deliver (a probe tick arrived).
    void Start(std::vector<const char*> ids) {
        UdpMarket(front_.GetMarket());
        front_.Config().accounts["u1"] = "p1";
        ASSERT_TRUE(front_.Start());
        port_ = FreePort();
        api_ = StartUdpApi(flow_.string(), front_, port_, spi_);
        ASSERT_NE(api_, nullptr);
        ASSERT_TRUE(Login(api_, spi_, 1));
        day_ = spi_.lastLogin.TradingDay;
        sender_ = std::make_unique<Sender>(port_);
        for (const char* id : ids) Subscribe(id);
        // The receiver binds on its own thread: repeat the first probe until it arrives.
        bool delivered = false;
        for (int i = 0; i < 50 && !delivered; ++i) delivered = Probe(std::chrono::milliseconds(200));
        ASSERT_TRUE(delivered) << "the UDP receiver delivers nothing";
    }
    void Subscribe(const char* id) {
        const size_t before = Replies();
        char* ids[] = {const_cast<char*>(id)};
        ASSERT_EQ(api_->SubscribeMarketData(ids, 1), 0);
        ASSERT_TRUE(spi_.Wait([&] { return spi_.subs.size() > before; }));
    }
    size_t Replies() {
        std::lock_guard<std::mutex> hold(spi_.mutex);
        return spi_.subs.size();
    }
    // A depth record of id with the volume, once it arrived.
    bool WaitDepth(const char* id, int volume, SZVFMarketDataField* out = nullptr,
                   std::chrono::milliseconds timeout = kWait) {
        return spi_.Wait(
            [&] {
                for (const SZVFMarketDataField& r : spi_.depth) {
                    if (std::string(r.InstrumentID) != id || r.Volume != volume) continue;
                    if (out != nullptr) *out = r;
                    return true;
                }
                return false;
            },
            timeout);
    }
    void Unsubscribe(const char* id) {
        size_t before;
        {
            std::lock_guard<std::mutex> hold(spi_.mutex);
            before = spi_.unsubs.size();
        }
        char* ids[] = {const_cast<char*>(id)};
        ASSERT_EQ(api_->UnSubscribeMarketData(ids, 1), 0);
        ASSERT_TRUE(spi_.Wait([&] { return spi_.unsubs.size() > before; }));
    }
    // One ag2609 tick with a volume of its own; true once it reached the callback.
    bool Probe(std::chrono::milliseconds timeout = kWait) {
        ++probeVolume_;
        sender_->Send(kTickMap, Tick(kProbeKey, "ag", day_, "10:00:00", 4500000, probeVolume_));
        return WaitDepth("ag2609", probeVolume_, nullptr, timeout);
    }
    // keys records of the new keys from base on, made by make(key), 40 a datagram with map, paced
    // by probes.
    template <class Make>
    void Flood(int keys, Make make, const FieldMap& map = kTickMap, int base = kFloodBase) {
        int datagrams = 0;
        for (int first = 0; first < keys; first += kPerDatagram) {
            std::vector<PackRecord> records;
            for (int k = first; k < first + kPerDatagram && k < keys; ++k) records.push_back(make(base + k));
            ASSERT_TRUE(sender_->Send(Datagram(map, records)));
            if (++datagrams % kDatagramsPerProbe == 0) {
                ASSERT_TRUE(Probe()) << "after " << first << " keys";
            }
        }
        ASSERT_TRUE(Probe());  // every flood datagram was handled
    }
    // The delta of cu2609: volume 11 and nothing else but what names it; its callback record.
    SZVFMarketDataField Delta() {
        SZVFMarketDataField r{};
        PackRecord d = Tick(kLiveKey, "cu", day_, "10:00:05", 0, 11);
        EXPECT_TRUE(sender_->Send(kVolumeMap, d));
        EXPECT_TRUE(WaitDepth("cu2609", 11, &r)) << "no callback for the delta";
        return r;
    }

    simfront::SimFront front_;
    CRecordingSpi spi_;
    ZorvantaAPI::CMdApi* api_ = nullptr;
    uint16_t port_ = 0;
    std::string day_;
    std::unique_ptr<Sender> sender_;
    int probeVolume_ = 0;
};

// A delta merged into a quote made anew: the first datagram of a key after login, and a key that
// the full cache dropped while its instrument was not subscribed. The prices it did not carry have
// no value; the control keeps the whole cache and with it the snapshot's prices.
class UdpQuoteMadeAnew : public UdpQuoteRoad, public ::testing::WithParamInterface<int> {};

struct SMadeAnewCase {
    const char* name;
    bool snapshot;  // cu2609's snapshot is merged (unsubscribed) before the flood
    int flood;      // keys of an unsubscribed product after it
    bool noValue;   // the delta's quote was made anew
};
// Keys in the cache: cu2609, the probe and the flood; 65,536 fit.
const SMadeAnewCase kMadeAnew[] = {
    {"first delta after login", false, 0, true},
    {"snapshot kept: 65,534 more keys fill the cache", true, 65534, false},
    {"snapshot dropped: 66,000 more keys", true, 66000, true},
};

TEST_P(UdpQuoteMadeAnew, PricesNoDatagramCarriedHaveNoValue) {
    const SMadeAnewCase& c = kMadeAnew[GetParam()];
    SCOPED_TRACE(c.name);
    Start({"ag2609"});
    if (c.snapshot) {
        ASSERT_TRUE(sender_->Send(kSnapshotMap, Snapshot(day_)));
    }
    Flood(c.flood, [&](int key) { return Tick(key, "zz", day_, "10:00:02", 10000, 1); });
    Subscribe("cu2609");
    const SZVFMarketDataField r = Delta();
    EXPECT_EQ(r.Volume, 11);
    EXPECT_EQ(std::string(r.UpdateTime), "10:00:05");
    if (c.noValue) {
        EXPECT_EQ(r.BidPrice1, kNoValue);
        EXPECT_EQ(r.AskPrice1, kNoValue);
        EXPECT_EQ(r.Turnover, kNoValue);
        EXPECT_EQ(r.Price5, kNoValue);  // the last price
        EXPECT_EQ(r.BidVolume1, 0);
        EXPECT_EQ(r.AskVolume1, 0);
    } else {
        EXPECT_DOUBLE_EQ(r.BidPrice1, 562.0);
        EXPECT_DOUBLE_EQ(r.AskPrice1, 563.0);
        EXPECT_DOUBLE_EQ(r.Turnover, 1234567.5);
        EXPECT_DOUBLE_EQ(r.Price5, 562.5);
        EXPECT_EQ(r.BidVolume1, 4);
        EXPECT_EQ(r.AskVolume1, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UdpQuoteMadeAnew, ::testing::Range(0, 3));

// 140,000 keys (more than twice the cache) that name the subscribed cu2609 on another trading
// day (a sender's keys of yesterday) make room among themselves; the live quote keeps its snapshot.
TEST_F(UdpQuoteRoad, KeysOfAnotherTradingDayDoNotPushOutTheLiveQuote) {
    Start({"ag2609", "cu2609"});
    ASSERT_TRUE(sender_->Send(kSnapshotMap, Snapshot(day_)));
    ASSERT_TRUE(WaitDepth("cu2609", 10));
    Flood(140000, [&](int key) { return Tick(key, "cu", "19990101", "10:00:02", 10000, 1); });
    const SZVFMarketDataField r = Delta();
    EXPECT_DOUBLE_EQ(r.BidPrice1, 562.0);
    EXPECT_DOUBLE_EQ(r.AskPrice1, 563.0);
    EXPECT_DOUBLE_EQ(r.Turnover, 1234567.5);
    EXPECT_DOUBLE_EQ(r.Price5, 562.5);
}

// A quote noted live whose instrument was unsubscribed since counts as not live: with nothing but
// live quotes in the full cache, it goes before the least recently updated live one.
TEST_F(UdpQuoteRoad, AQuoteUnsubscribedSinceGoesBeforeALiveOne) {
    Start({"ag2609", "cu2609", "au2609"});
    // Live keys that yield no line: status 7, named by SCUST_LIMIT cu2609, of the trading day.
    const FieldMap optionMap{FieldId::LVOL6, FieldId::SDATE0, FieldId::STIME0, FieldId::SSTATUS0,
                             FieldId::SCUST_LIMIT};
    auto option = [&](int key) {
        PackRecord r = Tick(key, "cu", day_, "10:00:02", 0, 0);
        r.SSTATUS0[0] = '7';
        std::memcpy(r.SCUST_LIMIT, "cu2609", 6);
        return r;
    };
    Flood(1, option, optionMap, kFloodBase - 1);  // the least recently updated quote
    ASSERT_TRUE(sender_->Send(kSnapshotMap, Snapshot(day_)));
    ASSERT_TRUE(WaitDepth("cu2609", 10));
    ASSERT_TRUE(sender_->Send(kTickMap, Tick(kLeftKey, "au", day_, "10:00:01", 4500000, 7)));
    ASSERT_TRUE(WaitDepth("au2609", 7));
    // With the probe, the first option key, cu2609 and au2609 one more quote than the cache
    // holds: all live, so the least recently updated goes (the first option key).
    Flood(static_cast<int>(kCacheKeys) - 3, option, optionMap);
    Unsubscribe("au2609");
    // One more: au2609's quote goes now, not cu2609's, which is older.
    Flood(1, option, optionMap, kFloodBase + static_cast<int>(kCacheKeys));
    const SZVFMarketDataField cu = Delta();
    EXPECT_DOUBLE_EQ(cu.BidPrice1, 562.0);
    EXPECT_DOUBLE_EQ(cu.Price5, 562.5);
    // au2609's quote was the one dropped: subscribed again, its next delta has no last price.
    Subscribe("au2609");
    ASSERT_TRUE(sender_->Send(kVolumeMap, Tick(kLeftKey, "au", day_, "10:00:06", 0, 8)));
    SZVFMarketDataField au{};
    ASSERT_TRUE(WaitDepth("au2609", 8, &au));
    EXPECT_EQ(au.Price5, kNoValue);
}

// cu2609 goes in and out of the subscribed set while its ticks keep coming: each tick yields a
// line exactly while the instrument is subscribed (the answer of the set is never kept past a
// change of it). A probe after each tick shows that the tick was handled.
TEST_F(UdpQuoteRoad, EachSubscriptionChangeDecidesTheNextTick) {
    Start({"ag2609"});
    struct Step {
        int volume;
        int change;  // +1 subscribe, -1 unsubscribe, 0 none, before the tick
        bool line;
    };
    const Step steps[] = {{20, 0, false},  {21, +1, true}, {22, 0, true},
                          {23, -1, false}, {24, 0, false}, {25, +1, true}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.volume);
        if (st.change > 0) Subscribe("cu2609");
        if (st.change < 0) Unsubscribe("cu2609");
        const std::string time = "10:00:" + std::to_string(st.volume);  // each later than the last
        ASSERT_TRUE(sender_->Send(kTickMap, Tick(kLiveKey, "cu", day_, time.c_str(), 5625000, st.volume)));
        ASSERT_TRUE(Probe());
        // The probe's line came after the tick's on the one event queue.
        EXPECT_EQ(WaitDepth("cu2609", st.volume, nullptr, st.line ? kWait : std::chrono::milliseconds(0)),
                  st.line);
    }
}

}  // namespace
}  // namespace roadtest
