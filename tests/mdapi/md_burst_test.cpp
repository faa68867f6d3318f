// A burst of pushed lines against a slow callback: the event queue (1,023 messages) fills, its
// producer waits for room, and only a line that found no room for 3000 ms is dropped, counted
// and logged. Every line is either delivered or counted as dropped, nothing crashes, and a
// second instance on its own front keeps receiving, also while the first one's burst is being
// worked off, and keeps its link.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "mdapi/threads/md_recv_tcp_thread.h"
#include "support/log/apilog.h"
#include "support/log/apilog_reader.h"
#include "tests/mdapi/road_fixture.h"

namespace roadtest {
namespace {

constexpr auto kBurstWait = 120s;  // a burst worked off at a few milliseconds a line, loaded machine

size_t DepthCount(CRecordingSpi& spi) {
    std::lock_guard<std::mutex> hold(spi.mutex);
    return spi.depth.size();
}

class BurstTest : public RoadTest {
  protected:
    void LoginAndSubscribe(ZorvantaAPI::CMdApi* api, CRecordingSpi& spi) {
        ASSERT_TRUE(Login(api, spi, 1));
        char* cu = const_cast<char*>("cu2609");
        ASSERT_EQ(api->SubscribeMarketData(&cu, 1), 0);
        ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= 1; }));
    }
    static CMdRecvTcpThread* ReceiveThread() {
        return static_cast<CMdRecvTcpThread*>(CMdApiMgr::GetInstance()->WorkerThread(kMdWorkerRecvTcp));
    }
};

enum class ESpeed { kFast, kSlow, kBlocked };

TEST_F(BurstTest, FullEventQueueWaitsThenDropsWithALogLineAndTheOtherInstanceKeepsReceiving) {
    simfront::SimFront a, b;
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    CRecordingSpi spiA, spiB;

    // A's callback: fast, slow (a millisecond a line) or held until the gate opens.
    std::atomic<ESpeed> speed{ESpeed::kFast};
    std::atomic<long> aCount{0};
    std::mutex gate;
    std::condition_variable gateCv;
    bool held = false, open = false;
    spiA.onDepth = [&](SZVFMarketDataField*) {
        ++aCount;
        if (speed == ESpeed::kSlow) std::this_thread::sleep_for(2ms);
        if (speed != ESpeed::kBlocked) return;
        std::unique_lock<std::mutex> hold(gate);
        held = true;
        gateCv.notify_all();
        gateCv.wait(hold, [&] { return open; });
    };
    // B's callback counts the lines it gets while A's burst is half worked off.
    std::atomic<long> burstFrom{-1}, burstTo{-1};
    std::atomic<long> bDuringBurst{0};
    spiB.onDepth = [&](SZVFMarketDataField*) {
        const long n = aCount.load();
        if (n > burstFrom.load() && n < burstTo.load()) ++bDuringBurst;
    };

    CRoadApi apiA, apiB;
    // Also on a failed assertion: the gate opens and both objects go before their callbacks do.
    SAtExit cleanup{[&] {
        {
            std::lock_guard<std::mutex> hold(gate);
            open = true;
        }
        gateCv.notify_all();
        apiA.Release();
        apiB.Release();
    }};
    apiA = Start(a, spiA);
    apiB = Start(b, spiB);
    ASSERT_NE(apiA, nullptr);
    ASSERT_NE(apiB, nullptr);
    LoginAndSubscribe(apiA, spiA);
    LoginAndSubscribe(apiB, spiB);
    b.StartFeed({/*rate_hz=*/20});
    ASSERT_TRUE(spiB.Wait([&] { return spiB.depth.size() >= 3; }));
    CMdRecvTcpThread* receiver = ReceiveThread();
    ASSERT_NE(receiver, nullptr);
    const std::string line = a.MarketDataLine("cu2609");
    ASSERT_FALSE(line.empty());
    long aPushed = 0;
    const uint64_t drops0 = receiver->DroppedLines();

    // 1. A slow callback (2 ms a line) and 2,500 lines within about a second, faster than it
    //    takes them: the event queue fills, its producer waits for room, and B's lines, which
    //    arrive between A's, come through before A's backlog is worked off.
    speed = ESpeed::kSlow;
    const int burst = 2500, chunks = 25;
    burstFrom = aCount.load();
    burstTo = burstFrom.load() + burst;
    long backlog = 0;
    for (int c = 0; c < chunks; ++c) {
        PushBurst(a, line, burst / chunks);
        aPushed += burst / chunks;
        backlog = std::max(backlog, aPushed - aCount.load());
        std::this_thread::sleep_for(40ms);  // spreads the burst, so that B's pushes fall between
    }
    ASSERT_TRUE(spiA.Wait(
        [&] {
            return static_cast<long>(spiA.depth.size()) +
                       static_cast<long>(receiver->DroppedLines() - drops0) >=
                   aPushed;
        },
        kBurstWait))
        << "A got " << DepthCount(spiA) << " of " << aPushed;
    const uint64_t slowDrops = receiver->DroppedLines() - drops0;
    EXPECT_GT(bDuringBurst.load(), 0) << "B received nothing while A's burst was worked off";
    std::cout << "burst: " << burst << " lines to a slow callback, backlog up to " << backlog
              << " lines (the event queue takes 1023), " << slowDrops << " dropped, B got "
              << bDuringBurst.load() << " lines meanwhile" << std::endl;

    // 2. A held callback: the queue stays full, a line waits 3000 ms and is dropped with a log line.
    {
        std::lock_guard<std::mutex> hold(gate);
        open = false;
        held = false;
    }
    speed = ESpeed::kBlocked;
    PushBurst(a, line, 1);
    ++aPushed;
    {
        std::unique_lock<std::mutex> hold(gate);
        ASSERT_TRUE(gateCv.wait_for(hold, kWait, [&] { return held; }));
    }
    const uint64_t heldFrom = receiver->DroppedLines();
    PushBurst(a, line, 1030);  // with B's lines, more than the 1,023 the queue takes
    aPushed += 1030;
    const auto end = std::chrono::steady_clock::now() + kBurstWait;
    while (receiver->DroppedLines() == heldFrom && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(100ms);  // the counter has no signal of its own
    const uint64_t heldDrops = receiver->DroppedLines() - heldFrom;
    speed = ESpeed::kFast;
    {
        std::lock_guard<std::mutex> hold(gate);
        open = true;
    }
    gateCv.notify_all();
    ASSERT_GE(heldDrops, 1u) << "a held callback and a full queue dropped nothing";

    bool logged = false;
    if (g_APILog.IsOpen()) {  // all log slots of the user may be taken on a crowded machine
        std::vector<std::string> texts;
        const auto logEnd = std::chrono::steady_clock::now() + kWait;
        while (!logged && std::chrono::steady_clock::now() < logEnd) {
            (void)ReadCurrentApiLogTexts(&texts);
            for (const auto& t : texts)
                logged |= t.find("CMdRecvTcpThread: event queue full") != std::string::npos;
            if (!logged) std::this_thread::sleep_for(100ms);  // the log file has no signal
        }
        EXPECT_TRUE(logged) << "the drop was not logged";
    }

    // 3. Both instances go on: B receives, nobody lost the link, and every line pushed is
    //    either delivered or counted as dropped.
    const size_t bNow = DepthCount(spiB);
    EXPECT_TRUE(spiB.Wait([&] { return spiB.depth.size() > bNow + 5; }, kBurstWait))
        << "B stalled after the burst";
    b.StopFeed();
    const auto accounted = [&] {
        return static_cast<long>(DepthCount(spiA) + DepthCount(spiB) + (receiver->DroppedLines() - drops0));
    };
    const long pushed = aPushed + static_cast<long>(b.Feed().LinesSent());
    const auto quietEnd = std::chrono::steady_clock::now() + kBurstWait;
    while (accounted() < pushed && std::chrono::steady_clock::now() < quietEnd)
        std::this_thread::sleep_for(100ms);  // the last lines on their way; no signal for "all"
    EXPECT_EQ(accounted(), pushed) << "lines lost without a count, or delivered twice";
    std::cout << "burst: held callback, " << heldDrops << " dropped (log line "
              << (logged ? "found" : "not read") << "); A " << DepthCount(spiA) << " of " << aPushed << ", B "
              << DepthCount(spiB) << " of " << b.Feed().LinesSent() << ", dropped "
              << receiver->DroppedLines() - drops0 << std::endl;
    {
        std::lock_guard<std::mutex> hold(spiA.mutex);
        EXPECT_TRUE(spiA.disconnects.empty());
    }
    {
        std::lock_guard<std::mutex> hold(spiB.mutex);
        EXPECT_TRUE(spiB.disconnects.empty());
    }
    EXPECT_EQ(DataMgrOf(apiA)->GetState(), kMdStateLoggedIn);
    EXPECT_EQ(DataMgrOf(apiB)->GetState(), kMdStateLoggedIn);
}

}  // namespace
}  // namespace roadtest
