// UDP market data end to end: an API object with a TCP front (the simulated front) and a "udp"
// front logs in, subscribes, and receives datagrams from a loopback sender, plain and LZO, through
// the UDP receive thread, the event queue and the event thread up to OnRtnDepthMarketData; also while
// a subscription reply callback works for seconds.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/mdapi/road_fixture.h"
#include "tests/udp/udp_feed_fixture.h"

namespace roadtest {
namespace {

using namespace udpfeed;

// An API object on the front and on a "udp" front at port, logged in (its trading day in *day)
// with cu2609 subscribed, that has received its first tick (10:00:01, volume 10) through tx. The
// caller releases *api.
void StartWithFirstTick(const std::filesystem::path& flow, simfront::SimFront& front, CRecordingSpi& spi,
                        uint16_t port, CUdpSocket& tx, ZorvantaAPI::CMdApi** api, std::string* day) {
    *api = StartUdpApi(flow.string(), front, port, spi);
    ASSERT_NE(*api, nullptr);
    CMdLoginRequestField login = LoginRecord("u1", "p1");
    ASSERT_EQ((*api)->ReqUserLogin(&login, 1), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.loginCodes.size() >= 1; }));
    ASSERT_EQ(spi.loginCodes[0], 0);
    *day = spi.lastLogin.TradingDay;
    char* cu = const_cast<char*>("cu2609");
    ASSERT_EQ((*api)->SubscribeMarketData(&cu, 1), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= 1; }));
    // The receiver binds on its own thread: repeat the first tick until it arrives.
    bool first = false;
    for (int i = 0; i < 50 && !first; ++i) {
        const std::vector<char> d = Datagram(kTickMap, {Tick(1, "cu", *day, "10:00:01", 72150000, 10)});
        ASSERT_GT(d.size(), 0u);
        tx.SendTo(d.data(), static_cast<int>(d.size()), port, "127.0.0.1");
        first = spi.Wait([&] { return !spi.depth.empty(); }, std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(first);
}

TEST_F(RoadTest, UdpTicksReachOnRtnDepthMarketData) {
    simfront::SimFront front;
    UdpMarket(front.GetMarket());
    front.Config().accounts["u1"] = "p1";
    ASSERT_TRUE(front.Start());

    CRecordingSpi spi;
    const uint16_t port = FreePort();
    ZorvantaAPI::CMdApi* api = StartUdpApi(flow_.string(), front, port, spi);
    ASSERT_NE(api, nullptr);
    ASSERT_TRUE(Login(api, spi, 1));
    const std::string day = spi.lastLogin.TradingDay;
    char* cu = const_cast<char*>("cu2609");
    ASSERT_EQ(api->SubscribeMarketData(&cu, 1), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= 1; }));

    CUdpSocket tx;
    ASSERT_TRUE(tx.Create());
    auto send = [&](const PackRecord& r, bool lzo) {
        const std::vector<char> d = Datagram(kTickMap, {r}, lzo);
        ASSERT_GT(d.size(), 0u);
        ASSERT_EQ(tx.SendTo(d.data(), static_cast<int>(d.size()), port, "127.0.0.1"),
                  static_cast<int>(d.size()));
    };
    // The receiver binds on its own thread: repeat the first tick until it arrives.
    bool first = false;
    for (int i = 0; i < 50 && !first; ++i) {
        send(Tick(1, "cu", day, "10:00:01", 72150000, 10), false);
        first = spi.Wait([&] { return !spi.depth.empty(); }, std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(first);
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        const SZVFMarketDataField& r = spi.depth[0];
        EXPECT_STREQ(r.InstrumentID, "cu2609");
        EXPECT_STREQ(r.ExchangeID, "SHFE");
        EXPECT_EQ(std::string(r.TradingDay), day);
        EXPECT_EQ(std::string(r.UpdateTime), "10:00:01");
        EXPECT_DOUBLE_EQ(r.Price5, 7215.0);  // line field 13: the last price, scaled by 10^4
        EXPECT_EQ(r.Volume, 10);
    }
    const size_t base = [&] {
        std::lock_guard<std::mutex> hold(spi.mutex);
        return spi.depth.size();
    }();
    // Dropped: an unsubscribed instrument and another trading day; then an LZO tick that proves
    // the ones before it were handled.
    send(Tick(2, "au", day, "10:00:02", 4500000, 1), false);
    send(Tick(1, "cu", "19990101", "10:00:03", 72160000, 11), false);
    send(Tick(1, "cu", day, "10:00:04", 72170000, 12), true);
    ASSERT_TRUE(spi.Wait([&] {
        for (size_t k = base; k < spi.depth.size(); ++k)
            if (std::string(spi.depth[k].UpdateTime) == "10:00:04") return true;
        return false;
    }));
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        for (size_t k = base; k < spi.depth.size(); ++k) {
            EXPECT_STREQ(spi.depth[k].InstrumentID, "cu2609");
            EXPECT_EQ(std::string(spi.depth[k].TradingDay), day);
        }
        EXPECT_EQ(spi.depth.back().Volume, 12);
        EXPECT_DOUBLE_EQ(spi.depth.back().Price5, 7217.0);
    }
    api->Release();  // stops the UDP thread with the others
}

// UDP ticks while a subscription reply callback works for seconds: the UDP receive thread looks the
// subscribed set up for every record, and that look-up never waits for the callback, so the feed
// keeps reaching OnRtnDepthMarketData while the reply thread is busy.
constexpr auto kStall = 3s;  // the slow callback's work
constexpr int kDatagrams = 1500;

// The second OnRspSubMarketData runs the hook (the reply thread's slow work).
class CStallSpi : public CRecordingSpi {
  public:
    void OnRspSubMarketData(ZorvantaAPI::CMdSpecificInstrumentField* i, CMdReplyInfoField* info, int id,
                            bool isLast) override {
        if (++subCalls == 2 && onSecondSub) onSecondSub();
        CRecordingSpi::OnRspSubMarketData(i, info, id, isLast);
    }
    std::atomic<int> subCalls{0};
    std::function<void()> onSecondSub;  // set before the second subscription
};

TEST_F(RoadTest, UdpTicksKeepComingWhileAReplyCallbackWorks) {
    simfront::SimFront front;
    UdpMarket(front.GetMarket());
    front.Config().accounts["u1"] = "p1";
    ASSERT_TRUE(front.Start());

    CStallSpi spi;
    ZorvantaAPI::CMdApi* api = nullptr;
    std::thread sender;
    SAtExit cleanup{[&] {
        if (sender.joinable()) sender.join();
        if (api != nullptr) api->Release();
    }};
    std::string day;
    const uint16_t port = FreePort();
    CUdpSocket tx;
    ASSERT_TRUE(tx.Create());
    ASSERT_NO_FATAL_FAILURE(StartWithFirstTick(flow_, front, spi, port, tx, &api, &day));

    // While the second reply callback works, a datagram a millisecond arrives.
    std::atomic<bool> sendNow{false};
    std::atomic<long> depthDuringStall{-1};
    spi.onSecondSub = [&] {
        const size_t before = [&] {
            std::lock_guard<std::mutex> hold(spi.mutex);
            return spi.depth.size();
        }();
        sendNow = true;
        std::this_thread::sleep_for(kStall);
        std::lock_guard<std::mutex> hold(spi.mutex);
        depthDuringStall = static_cast<long>(spi.depth.size() - before);
    };
    sender = std::thread([&] {
        const auto end = std::chrono::steady_clock::now() + kWait;
        while (!sendNow && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        for (int i = 0; i < kDatagrams && sendNow; ++i) {
            const std::vector<char> d = Datagram(kTickMap, {Tick(1, "cu", day, "10:00:01", 72150000, 2 + i)});
            tx.SendTo(d.data(), static_cast<int>(d.size()), port, "127.0.0.1");
            std::this_thread::sleep_for(1ms);
        }
    });
    char* au = const_cast<char*>("au2609");
    ASSERT_EQ(api->SubscribeMarketData(&au, 1), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= 2; }, kWait + kStall));
    EXPECT_GT(depthDuringStall.load(), 0)
        << "no UDP tick reached the program while the reply callback worked";
}

}  // namespace
}  // namespace roadtest
