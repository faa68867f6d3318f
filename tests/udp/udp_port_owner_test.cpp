// UDP market data end to end, two API objects of one process registering the same "udp" port:
// the second one's receiver is refused the port, with one level-0 line in the log, and the first
// keeps the whole feed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/mdapi/road_fixture.h"
#include "tests/udp/udp_feed_fixture.h"
#include "udp/udp_log.h"

namespace roadtest {
namespace {

using namespace udpfeed;

struct SLine {
    std::thread::id thread;  // the UDP thread that wrote it
    std::string text;
};
std::mutex g_logMutex;
std::vector<SLine> g_level0;  // g_logMutex
void Capture(int level, const char* text) {
    std::lock_guard<std::mutex> hold(g_logMutex);
    if (level == 0) g_level0.push_back({std::this_thread::get_id(), text});
}
// Captures the UDP code's log lines for its scope.
struct SLogCapture {
    UdpLogSink previous;
    SLogCapture() : previous(SetUdpLogSink(Capture)) {
        std::lock_guard<std::mutex> hold(g_logMutex);
        g_level0.clear();
    }
    ~SLogCapture() { SetUdpLogSink(previous); }
};
int LinesWith(const std::string& part) {
    std::lock_guard<std::mutex> hold(g_logMutex);
    int n = 0;
    for (const SLine& l : g_level0) n += l.text.find(part) != std::string::npos;
    return n;
}
// The most lines with part that one thread wrote.
int MostLinesOfOneThread(const std::string& part) {
    std::lock_guard<std::mutex> hold(g_logMutex);
    std::map<std::thread::id, int> perThread;
    int most = 0;
    for (const SLine& l : g_level0)
        if (l.text.find(part) != std::string::npos) most = std::max(most, ++perThread[l.thread]);
    return most;
}

// One API object on the front with a "udp" front, logged in as user and subscribed to cu2609.
struct SReceiver {
    CRecordingSpi spi;
    ZorvantaAPI::CMdApi* api = nullptr;
    std::string day;

    ~SReceiver() {
        if (api != nullptr) api->Release();
    }
    void Start(const std::string& flow, simfront::SimFront& front, uint16_t port, const char* user) {
        api = StartUdpApi(flow, front, port, spi);
        ASSERT_NE(api, nullptr);
        CMdLoginRequestField login = LoginRecord(user, "p1");
        ASSERT_EQ(api->ReqUserLogin(&login, 1), 0);
        ASSERT_TRUE(spi.Wait([&] { return !spi.loginCodes.empty(); }));
        ASSERT_EQ(spi.loginCodes[0], 0);
        day = spi.lastLogin.TradingDay;
        char* cu = const_cast<char*>("cu2609");
        ASSERT_EQ(api->SubscribeMarketData(&cu, 1), 0);
        ASSERT_TRUE(spi.Wait([&] { return !spi.subs.empty(); }));
    }
    size_t Depth() {
        std::lock_guard<std::mutex> hold(spi.mutex);
        return spi.depth.size();
    }
};

TEST_F(RoadTest, ASecondReceiverOfAUdpPortIsRefusedAndTheFirstKeepsTheFeed) {
    simfront::SimFront front;
    UdpMarket(front.GetMarket());
    front.Config().accounts["u1"] = "p1";
    front.Config().accounts["u2"] = "p1";
    ASSERT_TRUE(front.Start());
    SLogCapture capture;
    const uint16_t port = FreePort();
    Sender sender(port);

    SReceiver first;
    first.Start(flow_.string(), front, port, "u1");
    // The first receiver binds on its own thread: repeat a tick until it arrives.
    bool fed = false;
    for (int i = 0; i < 50 && !fed; ++i) {
        sender.Send(kTickMap, Tick(1, "cu", first.day, "10:00:00", 72150000, 1));
        fed = first.spi.Wait([&] { return !first.spi.depth.empty(); }, std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(fed);

    SReceiver second;
    second.Start(flow_.string(), front, port, "u2");
    const std::string refused = "UDP port " + std::to_string(port) + " is held by another receiver";
    ASSERT_TRUE(second.spi.Wait([&] { return LinesWith(refused) > 0; })) << "no line for the refused bind";

    // 100 ticks, each with a volume of its own: all reach the first object, none the second.
    const size_t before = first.Depth();
    for (int v = 2; v <= 101; ++v) {
        ASSERT_TRUE(sender.Send(kTickMap, Tick(1, "cu", first.day, "10:00:00", 72150000, v)));
        if (v % 16 == 0) {  // at most 16 in flight, so the socket buffer never overflows
            ASSERT_TRUE(first.spi.Wait([&] { return first.spi.depth.size() >= before + v - 1; }));
        }
    }
    ASSERT_TRUE(first.spi.Wait([&] { return first.spi.depth.size() >= before + 100; }));
    {
        std::lock_guard<std::mutex> hold(first.spi.mutex);
        EXPECT_EQ(first.spi.depth.back().Volume, 101);
    }
    EXPECT_EQ(second.Depth(), 0u);
    // The refused receiver tries again every second, quietly: one line, never one per attempt.
    // Counted per thread: under wine another receive thread of this process has now and then been
    // refused the port once as well, the first object's before its first tick among them.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(MostLinesOfOneThread(refused), 1);
    EXPECT_EQ(MostLinesOfOneThread("bind error-10048:"), 1);
}

}  // namespace
}  // namespace roadtest
