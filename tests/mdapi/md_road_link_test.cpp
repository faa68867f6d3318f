// The roads of a lost link against the simulated front (dropped link, end-of-link push,
// disconnecting notice, over-long and undecodable packets), two instances in one process, and a release while
// data streams.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mdapi/msg/msg_queue.h"

#include "tests/mdapi/road_fixture.h"

namespace roadtest {
namespace {

// The row count of a table that the worker threads write: read under the table's mutex.
template <class Table>
size_t LockedCount(Table* table) {
    CTableLock hold(table->Mutex());
    return static_cast<size_t>(table->GetCount());
}

class RoadLinkTest : public RoadTest {
  protected:
    // Logs in (the n-th login), subscribes cu2609 and waits for a record of a running feed.
    void LoginAndStream(ZorvantaAPI::CMdApi* api, CRecordingSpi& spi, size_t n) {
        ASSERT_TRUE(Login(api, spi, n));
        SubscribeAndStream(api, spi);
    }
};

enum class ELoss { kDropLink, kCloseLinkPush, kNotice, kOverlongPacket, kGarbage };

class RoadLinkLossTest : public RoadLinkTest, public ::testing::WithParamInterface<ELoss> {};

TEST_P(RoadLinkLossTest, DisconnectEmptiesTablesAndReconnects) {
    simfront::SimFront front;
    CRecordingSpi spi;
    CRoadApi api = StartLoggedIn(front, spi, simfront::FeedOptions{/*rate_hz=*/20});
    ASSERT_NE(api, nullptr);
    SubscribeAndStream(api, spi);
    CRefPtr<CMdDataMgr> dm = DataMgrOf(api);
    ASSERT_GT(LockedCount(dm->GetDepthTable()), 0u);

    int expectedReason = 0x1001;
    switch (GetParam()) {
        case ELoss::kDropLink:
            front.DropLinks();
            break;
        case ELoss::kCloseLinkPush:
            ASSERT_EQ(front.PushCloseLink(), 1);
            break;
        case ELoss::kNotice:
            // Field 8 = 1 without PA5457: the notice disconnects.
            ASSERT_EQ(front.PushLine(simfront::SimFront::NoticeLine(1, 0, "", "")), 1);
            expectedReason = 0x2004;
            break;
        case ELoss::kOverlongPacket:
            ASSERT_EQ(front.SendOverlongPacket(9000), 1);
            break;
        case ELoss::kGarbage:
            ASSERT_EQ(front.SendGarbage(64), 1);
            break;
    }
    ASSERT_TRUE(spi.Wait([&] { return spi.disconnects.size() >= 1; }));
    ASSERT_TRUE(spi.Wait([&] { return spi.connected >= 2; })) << "no front selection after the disconnect";
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        EXPECT_EQ(spi.disconnects.size(), 1u);
        EXPECT_EQ(spi.disconnects[0], expectedReason);
    }
    EXPECT_EQ(LockedCount(dm->GetDepthTable()), 0u);
    EXPECT_EQ(LockedCount(dm->GetMdSubscribedTable()), 0u);
    EXPECT_EQ(dm->GetState(), kMdStateFrontSelected);

    // A new login and subscription bring the data back.
    ASSERT_TRUE(front.WaitForLogins(1, kWait));
    LoginAndStream(api, spi, 2);
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        EXPECT_EQ(spi.disconnects.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, RoadLinkLossTest,
                         ::testing::Values(ELoss::kDropLink, ELoss::kCloseLinkPush, ELoss::kNotice,
                                           ELoss::kOverlongPacket, ELoss::kGarbage));

// After a first lost session, a second login whose link goes during its synchronisation (the
// front closes it right after the login answer): that end is the new link's and is reported too,
// and the front is selected again.
TEST_F(RoadLinkTest, ALinkLostDuringASecondLoginsSynchronisationIsReported) {
    simfront::SimFront front;
    CRecordingSpi spi;
    CRoadApi api = StartLoggedIn(front, spi, simfront::FeedOptions{/*rate_hz=*/20});
    ASSERT_NE(api, nullptr);
    SubscribeAndStream(api, spi);
    front.DropLinks();
    ASSERT_TRUE(spi.Wait([&] { return spi.disconnects.size() >= 1 && spi.connected >= 2; }));

    front.Faults().DropAfterFunction(6250);  // the first query of the synchronisation
    CMdLoginRequestField login = LoginRecord("u1", "p1");
    ASSERT_EQ(api->ReqUserLogin(&login, 2), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.loginCodes.size() >= 2; }));
    EXPECT_NE(spi.loginCodes[1], 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.disconnects.size() >= 2; }))
        << "the second link's end was not reported";
    ASSERT_TRUE(spi.Wait([&] { return spi.connected >= 3; })) << "no front selection after it";
}

TEST_F(RoadLinkTest, NoticeWithMatchingAnswerTextKeepsTheLink) {
    simfront::SimFront front;
    front.Config().pa5457 = true;
    front.Config().front_query_ok = false;  // 9901 announces PA5457
    CRecordingSpi spi;
    CRoadApi api = StartLoggedIn(front, spi, simfront::FeedOptions{/*rate_hz=*/20});
    ASSERT_NE(api, nullptr);
    SubscribeAndStream(api, spi);
    ASSERT_EQ(DataMgrOf(api)->GetPA5457Flag(), 1);
    front.PushLine(simfront::SimFront::NoticeLine(1, 0, "", front.Config().login_answer_text));
    front.PushLine(simfront::SimFront::NoticeLine(0, 3, "OTHER", ""));
    // Data keeps coming on the same login and nothing disconnected.
    size_t depth;
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        depth = spi.depth.size();
    }
    ASSERT_TRUE(spi.Wait([&] { return spi.depth.size() > depth + 2; }));
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        EXPECT_TRUE(spi.disconnects.empty());
    }
    // field 8 = 0, 13 = 3 and "QHJYZX" does disconnect.
    front.PushLine(simfront::SimFront::NoticeLine(0, 3, "QHJYZX", ""));
    ASSERT_TRUE(spi.Wait([&] { return spi.disconnects.size() >= 1; }));
    EXPECT_EQ(spi.disconnects[0], 0x2004);
}

TEST_F(RoadLinkTest, TwoInstancesEachWithItsOwnFront) {
    simfront::SimFront a, b;
    a.Config().system_name = "front-a";
    b.Config().system_name = "front-b";
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    a.StartFeed({/*rate_hz=*/20});
    b.StartFeed({/*rate_hz=*/20});
    CRecordingSpi spiA, spiB;
    CRoadApi apiA = Start(a, spiA);
    CRoadApi apiB = Start(b, spiB);
    ASSERT_NE(apiA, nullptr);
    ASSERT_NE(apiB, nullptr);
    LoginAndStream(apiA, spiA, 1);
    LoginAndStream(apiB, spiB, 1);
    EXPECT_STREQ(spiA.lastLogin.SystemName, "front-a");
    EXPECT_STREQ(spiB.lastLogin.SystemName, "front-b");
    EXPECT_EQ(a.ReadyCount(), 1u);
    EXPECT_EQ(b.ReadyCount(), 1u);
    // One link lost: only its instance sees it.
    a.DropLinks();
    ASSERT_TRUE(spiA.Wait([&] { return spiA.disconnects.size() >= 1; }));
    size_t depthB;
    {
        std::lock_guard<std::mutex> hold(spiB.mutex);
        depthB = spiB.depth.size();
    }
    ASSERT_TRUE(spiB.Wait([&] { return spiB.depth.size() > depthB + 2; }));
    EXPECT_TRUE(spiB.disconnects.empty());
    apiA.Release();
    EXPECT_TRUE(CMdApiMgr::GetInstance()->IsSharedUp());
    apiB.Release();
    EXPECT_FALSE(CMdApiMgr::GetInstance()->IsSharedUp());
}

TEST_F(RoadLinkTest, ReleaseWhileDataStreams) {
    simfront::SimFront front;
    ASSERT_TRUE(front.Start());
    CRecordingSpi spi;
    std::atomic<int> inCallback{0};
    std::atomic<bool> released{false};
    std::atomic<bool> lateCallback{false};
    spi.onDepth = [&](SZVFMarketDataField*) {
        ++inCallback;
        if (released.load()) lateCallback = true;
        --inCallback;
    };
    simfront::FeedOptions fast;
    fast.fast = true;
    front.StartFeed(fast);
    CRoadApi api = Start(front, spi);
    ASSERT_NE(api, nullptr);
    LoginAndStream(api, spi, 1);
    size_t now;
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        now = spi.depth.size();
    }
    ASSERT_TRUE(spi.Wait([&] { return spi.depth.size() > now + 100; }));
    api.Release();  // waits for the callback in progress
    released = true;
    EXPECT_EQ(inCallback.load(), 0);
    std::this_thread::sleep_for(200ms);  // lines still arriving must reach no callback
    EXPECT_FALSE(lateCallback.load());
    front.StopFeed();
}

// Release from another thread while lines of the instance are queued behind the callback in
// progress: once Release has begun, no further callback of the instance starts, even for lines
// the event thread had already in hand.
TEST_F(RoadLinkTest, ReleaseStartsNoCallbackForTheLinesQueuedBehindTheOneInProgress) {
    simfront::SimFront front;
    CRecordingSpi spi;
    // kFree: pass; kHoldNext: hold the next callback; kHeld: one is held; kOpen: count.
    enum EPhase { kFree, kHoldNext, kHeld, kOpen };
    std::mutex gate;
    std::condition_variable gateCv;
    EPhase phase = kFree;
    int afterOpen = 0;
    spi.onDepth = [&](SZVFMarketDataField*) {
        std::unique_lock<std::mutex> hold(gate);
        if (phase == kOpen) ++afterOpen;
        if (phase != kHoldNext) return;
        phase = kHeld;
        gateCv.notify_all();
        gateCv.wait(hold, [&] { return phase != kHeld; });
    };
    simfront::FeedOptions fast;
    fast.fast = true;
    CRoadApi api = StartLoggedIn(front, spi, fast);
    ASSERT_NE(api, nullptr);
    SubscribeAndStream(api.get(), spi);
    auto holdNext = [&] {
        std::unique_lock<std::mutex> hold(gate);
        phase = kHoldNext;
        gateCv.notify_all();
        return gateCv.wait_for(hold, kWait, [&] { return phase == kHeld; });
    };
    CMdMsgQueue* events = CMdApiMgr::GetInstance()->GetQueue(kRtnQueue);
    auto queued = [&](int n) {
        const auto until = std::chrono::steady_clock::now() + kWait;
        while (events->Count() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        return events->Count() >= n;
    };
    // A first held callback lets lines pile up, so that the one held next is handled with the
    // lines behind it in hand.
    ASSERT_TRUE(holdNext());
    ASSERT_TRUE(queued(32));
    ASSERT_TRUE(holdNext());
    ASSERT_TRUE(queued(32));
    auto* impl = static_cast<CMdApiImpl*>(api.get());
    std::thread releaser([&] { api.Release(); });  // waits for the held callback
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (!impl->IsReleasing() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    const bool releasing = impl->IsReleasing();
    {
        std::lock_guard<std::mutex> hold(gate);
        phase = kOpen;
        gateCv.notify_all();
    }
    releaser.join();
    front.StopFeed();
    ASSERT_TRUE(releasing);
    std::lock_guard<std::mutex> hold(gate);
    EXPECT_EQ(afterOpen, 0);
}

// The transport's wake-up ahead of a push, taken by the event thread together with the pushed
// line, leaves it a unit in hand after that line with nothing behind it: the pop that follows
// waits. A Release right after the callback must not wait for that pop, so the event thread never
// waits on its queue while it keeps a hold on an instance.
TEST_F(RoadLinkTest, ReleaseAfterALineTakenWithAWakeAheadDoesNotWaitForTheNextPop) {
    simfront::SimFront front;
    CRecordingSpi spi;
    CRoadApi api = StartLoggedIn(front, spi);
    ASSERT_NE(api, nullptr);
    char* cu = const_cast<char*>("cu2609");
    ASSERT_EQ(api->SubscribeMarketData(&cu, 1), 0);
    ASSERT_TRUE(spi.Wait([&] { return !spi.subs.empty(); }));
    const std::string text = front.MarketDataLine("cu2609");
    ASSERT_FALSE(text.empty());
    ASSERT_LT(text.size(), sizeof(SZVFMsgField::Text));
    SZVFMsgField line;
    ZeroMsg(&line);
    line.Serial = static_cast<CMdApiImpl*>(api.get())->GetSerial();
    line.MsgType = kMsgMarketLine;
    std::memcpy(line.Text, text.c_str(), text.size() + 1);
    CMdMsgQueue* events = CMdApiMgr::GetInstance()->GetQueue(kRtnQueue);
    // A few rounds: the wake-up and the line must both be counted before the event thread, asleep
    // on the empty queue, takes its units.
    for (size_t round = 1; round <= 5; ++round) {
        std::this_thread::sleep_for(100ms);
        events->WakeAhead();
        ASSERT_TRUE(events->Push(&line, 1000));
        ASSERT_TRUE(spi.Wait([&] { return spi.depth.size() >= round; }));
    }
    const auto start = std::chrono::steady_clock::now();
    api.Release();
    // The pop's own limit is a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

// A link-lost event that finds RtnQueue full is kept as a pending flag of the instance manager
// and handled by the event thread on its next pass.
TEST_F(RoadLinkTest, LinkLostThatFoundTheEventQueueFullIsNotLost) {
    simfront::SimFront front;
    ASSERT_TRUE(front.Start());
    front.StartFeed({/*rate_hz=*/50});
    CRecordingSpi spi;
    std::mutex gate;
    std::condition_variable gateCv;
    bool armed = false, blocked = false, open = false;
    spi.onDepth = [&](SZVFMarketDataField*) {
        std::unique_lock<std::mutex> hold(gate);
        if (!armed || open) return;
        blocked = true;
        gateCv.notify_all();
        gateCv.wait(hold, [&] { return open; });  // holds the event thread
    };
    CRoadApi api = Start(front, spi);
    ASSERT_NE(api, nullptr);
    LoginAndStream(api, spi, 1);
    {
        std::unique_lock<std::mutex> hold(gate);
        armed = true;
        ASSERT_TRUE(gateCv.wait_for(hold, kWait, [&] { return blocked; }));
    }
    CMdMsgQueue* events = CMdApiMgr::GetInstance()->GetQueue(kRtnQueue);
    SZVFMsgField filler;
    ZeroMsg(&filler);  // serial 0: dropped by the event thread
    while (events->Push(&filler, 0)) {
    }
    CMdApiMgr::OnStatusChange_MDV3N(static_cast<CMdApiImpl*>(api.get())->GetPoolId(), 5, 6);
    {
        std::lock_guard<std::mutex> hold(gate);
        open = true;
    }
    gateCv.notify_all();
    ASSERT_TRUE(spi.Wait([&] { return spi.disconnects.size() >= 1; }));
    EXPECT_EQ(spi.disconnects[0], 0x1001);
    ASSERT_TRUE(spi.Wait([&] { return spi.connected >= 2; }));
}

}  // namespace
}  // namespace roadtest
