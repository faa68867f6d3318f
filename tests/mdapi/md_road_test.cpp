// The main road end to end against the simulated front: login and synchronisation,
// subscriptions over several lines, pushed depth and for-quote data with every field, drops,
// unsubscribe, logout, and release.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "mdapi/binding/md_binding.h"

#include "mdapi/data/text_fields.h"
#include "tests/mdapi/field_line.h"
#include "tests/mdapi/road_fixture.h"
#include "tools/simfront/handlers.h"

namespace roadtest {
namespace {

// A pushed depth line (function 15001, renamed 16001 by the transport) of n fields.
std::string PushedLine(const std::vector<std::pair<int, std::string>>& values, int n = 63) {
    return testlines::FieldLine("15001", values, n);
}

// Every read field holds a value that names its index.
std::string GoldenLine(const std::string& day, const std::string& time, const std::string& feed) {
    std::vector<std::pair<int, std::string>> v = {{4, feed},  {5, "99"},  {8, "SF"},    {10, "cu2609"},
                                                  {58, day},  {59, time}, {60, "1250"}, {17, "40"},
                                                  {22, "22"}, {23, "23"}, {30, "3030"}, {18, "800"}};
    for (int i : {12, 13, 14, 15, 16, 19, 20, 21, 24, 25, 26, 27, 28, 29, 56, 57, 61})
        v.push_back({i, std::to_string(i) + ".5"});
    v.push_back({62, ""});  // a price without a value
    for (int level = 0; level < 4; ++level) {
        for (int side : {40, 48}) {
            v.push_back({side + 2 * level, std::to_string(side + 2 * level)});
            v.push_back({side + 2 * level + 1, std::to_string(side + 2 * level + 1) + ".25"});
        }
    }
    return PushedLine(v);
}

void ExpectGolden(const SZVFMarketDataField& r, const std::string& day) {
    EXPECT_EQ(std::string(r.TradingDay), day);
    EXPECT_STREQ(r.InstrumentID, "cu2609");
    EXPECT_STREQ(r.ExchangeID, "SHFE");
    EXPECT_STREQ(r.InstrumentCode, "cu2609");  // from the instrument list of the synchronisation
    EXPECT_EQ(r.FeedNumber, 1);
    const double prices[] = {r.Price3, r.Price5, r.Price6, r.Price7, r.Price1};
    for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(prices[k], 12.5 + k) << k;
    EXPECT_EQ(r.Volume, 40);
    EXPECT_DOUBLE_EQ(r.Turnover, 800.0);
    EXPECT_DOUBLE_EQ(r.BidPrice1, 20.5);
    EXPECT_DOUBLE_EQ(r.AskPrice1, 21.5);
    EXPECT_EQ(r.BidVolume1, 22);
    EXPECT_EQ(r.AskVolume1, 23);
    EXPECT_DOUBLE_EQ(r.Price10, 24.5);
    EXPECT_DOUBLE_EQ(r.Price11, 25.5);
    EXPECT_DOUBLE_EQ(r.Price2, 26.5);
    EXPECT_DOUBLE_EQ(r.Price9, 27.5);        // field 60 >= 1000: field 27 is Price9 ...
    EXPECT_DOUBLE_EQ(r.AveragePrice, 20.0);  // ... and the average is 800 / 40
    EXPECT_DOUBLE_EQ(r.Quantity, 3030.0);
    EXPECT_EQ(r.BidVolume2, 40);
    EXPECT_DOUBLE_EQ(r.BidPrice2, 41.25);
    EXPECT_EQ(r.BidVolume5, 46);
    EXPECT_DOUBLE_EQ(r.BidPrice5, 47.25);
    EXPECT_EQ(r.AskVolume2, 48);
    EXPECT_DOUBLE_EQ(r.AskPrice2, 49.25);
    EXPECT_EQ(r.AskVolume5, 54);
    EXPECT_DOUBLE_EQ(r.AskPrice5, 55.25);
    EXPECT_DOUBLE_EQ(r.Price8, 56.5);
    EXPECT_DOUBLE_EQ(r.Price4, 57.5);
    EXPECT_DOUBLE_EQ(r.Price13, 61.5);
    EXPECT_DOUBLE_EQ(r.Price12, kNoPrice);
    EXPECT_EQ(std::string(r.UpdateTime), "10:00:00");
    EXPECT_EQ(r.UpdateMillisec, 250);
}

TEST_F(RoadTest, WholeRoad) {
    simfront::SimFront front;
    front.Config().front_query_ok = false;  // the full synchronisation
    front.Config().accounts["u1"] = "p1";
    std::vector<std::string> ids;
    for (int i = 1; i <= 45; ++i) {
        simfront::Instrument inst;
        inst.id = "zz" + std::to_string(1000 + i);
        inst.market_code = "SF";
        front.GetMarket().AddInstrument(inst);
        ids.push_back(inst.id);
    }
    CRecordingSpi spi;
    CRoadApi api = StartLoggedIn(front, spi);
    ASSERT_NE(api, nullptr);
    const std::string day = spi.lastLogin.TradingDay;
    EXPECT_EQ(day.size(), 8u);
    EXPECT_STREQ(spi.lastLogin.UserId, "u1");
    EXPECT_EQ(std::string(api->GetTradingDay()), day);
    ASSERT_TRUE(front.WaitForLogins(1, kWait));

    // 45 instruments: three lines of at most 20, one reply per instrument, the last one last.
    std::vector<char*> idPtrs;
    for (auto& id : ids) idPtrs.push_back(id.data());
    const size_t before = front.Records().Lines().size();
    ASSERT_EQ(api->SubscribeMarketData(idPtrs.data(), 45), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= 45; }));
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        for (size_t k = 0; k < 45; ++k) {
            EXPECT_EQ(spi.subs[k].id, ids[k]);
            EXPECT_EQ(spi.subs[k].code, 0);
            EXPECT_EQ(spi.subs[k].isLast, k == 44);
        }
    }
    int subscribeLines = 0;
    for (const auto& line : front.Records().Lines())
        if (line.index >= before && line.function == 5459) ++subscribeLines;
    EXPECT_EQ(subscribeLines, 3);

    // Pushed data: the golden line, a stale line, a line of an unknown exchange, a for-quote
    // line, then a newer line that proves the ones before it were handled.
    char* cu = const_cast<char*>("cu2609");
    ASSERT_EQ(api->SubscribeMarketData(&cu, 1), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= 46; }));
    ASSERT_EQ(front.PushLine(GoldenLine(day, "10:00:00", "1")), 1);
    ASSERT_TRUE(spi.Wait([&] { return spi.depth.size() >= 1; }));
    ExpectGolden(spi.depth[0], day);
    front.PushLine(GoldenLine(day, "09:59:59", "2"));  // earlier, other feed: stale
    std::string unknown = GoldenLine(day, "10:00:03", "2");
    unknown.replace(unknown.find("|SF|"), 4, "|XX|");
    front.PushLine(unknown);
    front.PushLine(GoldenLine("19990101", "10:00:04", "2"));  // another trading day
    front.PushLine(
        PushedLine({{4, "1"}, {8, "SF"}, {10, "$cu2609"}, {58, day}, {59, "10:00:01"}, {63, "FQ7"}}, 64));
    front.PushLine(GoldenLine(day, "10:00:05", "2"));
    ASSERT_TRUE(spi.Wait([&] { return spi.depth.size() >= 2 && spi.quotes.size() >= 1; }));
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        ASSERT_EQ(spi.depth.size(), 2u);
        EXPECT_EQ(std::string(spi.depth[1].UpdateTime), "10:00:05");
        EXPECT_STREQ(spi.quotes[0].InstrumentID, "cu2609");
        EXPECT_STREQ(spi.quotes[0].ForQuoteNumber, "FQ7");
        EXPECT_STREQ(spi.quotes[0].ExchangeID, "SHFE");
        EXPECT_EQ(std::string(spi.quotes[0].TradingDay), day);
    }

    // Unsubscribe, logout, release.
    ASSERT_EQ(api->UnSubscribeMarketData(&cu, 1), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.unsubs.size() >= 1; }));
    EXPECT_EQ(spi.unsubs[0].id, "cu2609");
    EXPECT_EQ(spi.unsubs[0].code, 0);
    CMdLogoutField logout{};
    std::strcpy(logout.BrokerId, "9999");
    std::strcpy(logout.UserId, "u1");
    ASSERT_EQ(api->ReqUserLogout(&logout, 7), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.logouts.size() >= 1; }));
    EXPECT_EQ(spi.logouts[0], "u1/0");
    EXPECT_EQ(DataMgrOf(api)->GetState(), kMdStateLoggedOut);
    api.Release();
    EXPECT_FALSE(CMdApiMgr::GetInstance()->IsSharedUp());
}

TEST_F(RoadTest, LoginRefusalsAreNeverSuccess) {
    simfront::SimFront front;
    front.Config().accounts["u1"] = "p1";
    ASSERT_TRUE(front.Start());
    CRecordingSpi spi;
    CRoadApi api = Start(front, spi);
    ASSERT_NE(api, nullptr);
    // Wrong password ("N" with a code), then "N" with code 0, then a good login.
    CMdLoginRequestField bad = LoginRecord("u1", "wrong");
    ASSERT_EQ(api->ReqUserLogin(&bad, 1), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.loginCodes.size() >= 1; }));
    front.Faults().RefuseLogins(1, 0, "拒绝");  // "N" with code 0
    ASSERT_EQ(api->ReqUserLogin(&bad, 2), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.loginCodes.size() >= 2; }));
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NE(spi.loginCodes[k], 0) << k;
            EXPECT_TRUE(spi.loginNull[k]) << k;
        }
    }
    EXPECT_NE(DataMgrOf(api)->GetState(), kMdStateLoggedIn);
    EXPECT_TRUE(Login(api, spi, 3));
}

// A failed synchronisation query closes the connection before the failure is reported.
class CStatusAtLoginSpi : public CRecordingSpi {
  public:
    void OnRspUserLogin(CMdLoginReplyField* reply, CMdReplyInfoField* info, int requestId,
                        bool isLast) override {
        statusAtCallback = MdGetConnectStatus(poolId);
        CRecordingSpi::OnRspUserLogin(reply, info, requestId, isLast);
    }
    std::atomic<int> poolId{-1};
    std::atomic<int> statusAtCallback{-1};
};

TEST_F(RoadTest, FailedSynchronisationClosesTheLinkFirst) {
    simfront::SimFront front;
    front.Config().front_query_ok = false;
    // The exchange list fails once with "N" and code 0, then answers as usual.
    auto failures = std::make_shared<std::atomic<int>>(1);
    front.SetHandler(6038, [failures, original = front.Handlers().Get(6038)](const simfront::Request& r) {
        return failures->fetch_sub(1) > 0 || !original ? simfront::No(0, "") : original(r);
    });
    ASSERT_TRUE(front.Start());
    CStatusAtLoginSpi spi;
    CRoadApi api = Start(front, spi);
    ASSERT_NE(api, nullptr);
    spi.poolId = static_cast<CMdApiImpl*>(api.get())->GetPoolId();
    EXPECT_FALSE(Login(api, spi, 1));
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        ASSERT_EQ(spi.loginCodes.size(), 1u);
        EXPECT_EQ(spi.loginCodes[0], 1);
        EXPECT_TRUE(spi.loginNull[0]);
    }
    EXPECT_LE(spi.statusAtCallback.load(), 2) << "the link was still open when the failure was reported";
    EXPECT_NE(DataMgrOf(api)->GetState(), kMdStateLoggedIn);
    const bool again = Login(api, spi, 2);  // the next login opens the link again
    EXPECT_TRUE(again) << spi.loginCodes.back() << " " << spi.loginTexts.back();
}

}  // namespace
}  // namespace roadtest
