// UDP market data end to end: an API object with a TCP front (the simulated front) and a "udp"
// front logs in, subscribes, and receives datagrams from a loopback sender, plain and LZO, through
// the receive thread, the event queue and the event thread up to OnRtnDepthMarketData.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/mdapi/road_fixture.h"
#include "tests/udp/udp_feed_fixture.h"

namespace roadtest {
namespace {

using namespace udpfeed;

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

}  // namespace
}  // namespace roadtest
