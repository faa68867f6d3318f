// Replies against the simulated front as a program meets them: a subscription callback that
// works for seconds or subscribes again itself holds up no request, no subscribe call and no UDP
// record; a refused subscription leaves nothing kept behind; a second login while logged in is
// refused as such and the session goes on.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mdapi/data/instr_sets.h"
#include "mdapi/section_guard.h"
#include "mdapi/threads/md_udp_host.h"
#include "tests/mdapi/road_fixture.h"
#include "tools/simfront/handlers.h"

namespace roadtest {
namespace {

constexpr int kEventQueueRoom = 1023;  // usable slots of a message queue
constexpr auto kStall = 3s;            // the slow callback's work

class CReplySpi : public CRecordingSpi {
  public:
    void OnRspSubMarketData(ZorvantaAPI::CMdSpecificInstrumentField* i, CMdReplyInfoField* info, int id,
                            bool isLast) override {
        if (!first.exchange(true) && onFirstSub) onFirstSub();
        CRecordingSpi::OnRspSubMarketData(i, info, id, isLast);
    }
    std::atomic<bool> first{false};
    std::function<void()> onFirstSub;  // set before the first subscription
};

class RoadReplyTest : public RoadTest {};

char* Cu() { return const_cast<char*>("cu2609"); }

// A subscribe from inside OnRspSubMarketData, more often than the request queue holds: the
// request thread goes on serving (it needs the set lock the callback used to hold), so every
// call finds room and returns 0.
TEST_F(RoadReplyTest, SubscribesFromInsideTheReplyCallbackBeyondAFullRequestQueue) {
    simfront::SimFront front;
    CReplySpi spi;
    CRoadApi api = StartLoggedIn(front, spi);
    ASSERT_NE(api, nullptr);
    const int calls = kEventQueueRoom + 77;
    std::vector<int> results;  // written by the callback before loopDone
    std::atomic<bool> loopDone{false};
    spi.onFirstSub = [&] {
        char* cu = Cu();
        for (int i = 0; i < calls; ++i) {
            results.push_back(api->SubscribeMarketData(&cu, 1));
            if (results.back() != 0) break;  // a full queue that does not drain: the fault
        }
        loopDone = true;
    };
    char* cu = Cu();
    ASSERT_EQ(api->SubscribeMarketData(&cu, 1), 0);
    ASSERT_TRUE(spi.Wait([&] { return loopDone.load(); }, 120s));
    ASSERT_EQ(results.size(), static_cast<size_t>(calls))
        << "call " << results.size() << " returned " << results.back();
    EXPECT_EQ(std::count(results.begin(), results.end(), 0), calls);
    ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= static_cast<size_t>(calls) + 1; }, 120s))
        << "the subscriptions made inside the callback were not all answered";
}

// While one OnRspSubMarketData works for three seconds, a subscribe call on another thread and
// the UDP feed's look-up of the subscribed set both complete: neither waits for the callback.
TEST_F(RoadReplyTest, ASlowReplyCallbackHoldsUpNoSubscribeCallAndNoUdpLookUp) {
    simfront::SimFront front;
    CReplySpi spi;
    CRoadApi api = StartLoggedIn(front, spi);
    ASSERT_NE(api, nullptr);
    // Declared after the object, so it ends first.
    std::unique_ptr<IUdpFeedHost> udp = MdNewUdpHost(static_cast<CMdApiImpl*>(api.get()));
    ASSERT_NE(udp, nullptr);

    std::mutex m;
    std::condition_variable cv;
    bool stalling = false, done = false, doneDuringStall = false;
    int callResult = -99;
    bool subscribedSeen = false;
    spi.onFirstSub = [&] {
        std::unique_lock<std::mutex> hold(m);
        stalling = true;
        cv.notify_all();
        doneDuringStall = cv.wait_for(hold, kStall, [&] { return done; });
    };
    std::thread other([&] {
        {
            std::unique_lock<std::mutex> hold(m);
            if (!cv.wait_for(hold, kWait, [&] { return stalling; })) return;
        }
        char* au = const_cast<char*>("au2612");
        const int rc = api->SubscribeMarketData(&au, 1);
        const bool seen = udp->Subscribed("cu2609");
        std::lock_guard<std::mutex> hold(m);
        callResult = rc;
        subscribedSeen = seen;
        done = true;
        cv.notify_all();
    });
    char* cu = Cu();
    const int first = api->SubscribeMarketData(&cu, 1);
    other.join();
    ASSERT_EQ(first, 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= 2; }));
    {
        std::lock_guard<std::mutex> hold(m);
        EXPECT_TRUE(doneDuringStall) << "the call or the look-up waited for the callback";
        EXPECT_EQ(callResult, 0);
        EXPECT_TRUE(subscribedSeen);
    }
}

// A refused subscription is reported by the reply thread itself; the result the request thread
// kept for it goes with it, so nothing is left behind to be taken for a loss later.
TEST_F(RoadReplyTest, RefusedSubscriptionsLeaveNoKeptResult) {
    simfront::SimFront front;
    CRecordingSpi spi;
    CRoadApi api = StartLoggedIn(front, spi);
    ASSERT_NE(api, nullptr);
    front.SetHandler(5459, [](const simfront::Request&) { return simfront::No(1042, "refused"); });
    const size_t refusals = 20;
    for (size_t i = 0; i < refusals; ++i) {
        char* cu = Cu();
        ASSERT_EQ(api->SubscribeMarketData(&cu, 1), 0);
        ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() > i; }));
    }
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        for (const SReply& r : spi.subs) {
            EXPECT_EQ(r.code, 1042);
            EXPECT_TRUE(r.id.empty());
        }
    }
    CRefPtr<CMdDataMgr> dm = DataMgrOf(api);
    {
        CSectionGuard hold(dm->SetGroupLock(kSetGroupMd));
        EXPECT_EQ(dm->KeptIdResults(kSetGroupMd).Count(), 0u);
    }
}

// Two ReqUserLogin back to back while connected: the first logs in, the second is refused
// because the instance is logged in already, and the first session stays and carries data.
TEST_F(RoadReplyTest, ASecondLoginWhileLoggedInIsRefusedAndTheSessionStays) {
    simfront::SimFront front;
    ASSERT_TRUE(front.Start());
    CRecordingSpi spi;
    CRoadApi api = Start(front, spi);
    ASSERT_NE(api, nullptr);
    CMdLoginRequestField login = LoginRecord("u1", "p1");
    ASSERT_EQ(api->ReqUserLogin(&login, 1), 0);
    ASSERT_EQ(api->ReqUserLogin(&login, 2), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.loginCodes.size() >= 2; }));
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        EXPECT_EQ(spi.loginIds, (std::vector<int>{1, 2}));
        EXPECT_EQ(spi.loginCodes, (std::vector<int>{0, 1}));
        EXPECT_EQ(spi.loginTexts[1], "当前已登录：无需再次登录");
        EXPECT_TRUE(spi.loginNull[1]);
    }
    CRefPtr<CMdDataMgr> dm = DataMgrOf(api);
    EXPECT_EQ(dm->GetState(), kMdStateLoggedIn);
    char* cu = Cu();
    ASSERT_EQ(api->SubscribeMarketData(&cu, 1), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= 1; }));
    ASSERT_EQ(front.PushLine(front.MarketDataLine("cu2609")), 1);
    ASSERT_TRUE(spi.Wait([&] { return spi.depth.size() >= 1; }));
    size_t logins = 0;
    for (const auto& e : front.Records().Events()) logins += e.what == "login";
    EXPECT_EQ(logins, 1u) << "the second login opened the link again";
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        EXPECT_TRUE(spi.disconnects.empty());
    }
}

}  // namespace
}  // namespace roadtest
