// The end of a link against the simulated front, told to the program as it happened: a slow
// callback, a burst that fills the event queue, then a lost link or the server's closing push.
// No depth record of the lost session reaches the program after OnFrontDisconnected, the end of
// the link is never lost, and the depth table stays empty until the new session's data.
#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mdapi/binding/md_binding.h"
#include "mdapi/msg/msg_queue.h"
#include "mdapi/threads/md_recv_tcp_thread.h"
#include "tests/mdapi/road_fixture.h"

namespace roadtest {
namespace {

constexpr auto kDrainWait = 120s;      // a burst worked off at 2 ms a line on a loaded machine
constexpr size_t kPacketText = 7000;   // text bytes per pushed packet (the client takes 8186)
constexpr int kEventQueueRoom = 1023;  // usable slots of the event queue

// Notes OnFrontDisconnected on the event thread itself, so that a depth callback can tell
// whether it came after it.
class COrderSpi : public CRecordingSpi {
  public:
    void OnFrontDisconnected(int reason) override {
        disconnected = true;
        CRecordingSpi::OnFrontDisconnected(reason);
    }
    std::atomic<bool> disconnected{false};
    std::atomic<long> depthAfterDisconnect{0};
};

// Holds the event thread in a depth callback until Open; after that, each callback takes 2 ms.
class CGate {
  public:
    void Arm() {
        std::lock_guard<std::mutex> hold(mutex_);
        armed_ = true;
    }
    void OnDepth() {
        std::unique_lock<std::mutex> hold(mutex_);
        if (open_) {
            hold.unlock();
            std::this_thread::sleep_for(2ms);
            return;
        }
        if (!armed_) return;
        held_ = true;
        cv_.notify_all();
        cv_.wait(hold, [&] { return open_; });
    }
    bool WaitHeld() {
        std::unique_lock<std::mutex> hold(mutex_);
        return cv_.wait_for(hold, kWait, [&] { return held_; });
    }
    void Open() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool armed_ = false, held_ = false, open_ = false;
};

// Waits (polling: the condition has no signal of its own) until pred holds.
bool PollUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = kWait) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

template <class Table>
size_t LockedCount(Table* table) {
    CTableLock hold(table->Mutex());
    return static_cast<size_t>(table->GetCount());
}

CMdRecvTcpThread* ReceiveThread() {
    return static_cast<CMdRecvTcpThread*>(CMdApiMgr::GetInstance()->WorkerThread(kMdWorkerRecvTcp));
}

class RoadLinkEndTest : public RoadTest {
  protected:
    void TearDown() override {
        gate_.Open();
        api_.Release();
        RoadTest::TearDown();
    }
    // A logged-in instance with cu2609 subscribed (no feed), whose depth callbacks count the
    // records that come after OnFrontDisconnected and pass the gate.
    void StartLoggedIn() {
        ASSERT_TRUE(front_.Start());
        spi_.onDepth = [this](SZVFMarketDataField*) {
            if (spi_.disconnected) ++spi_.depthAfterDisconnect;
            gate_.OnDepth();
        };
        api_ = Start(front_, spi_);
        ASSERT_NE(api_, nullptr);
        LoginAndSubscribe(api_, spi_, 1);
    }
    // Logs in (the n-th login) and subscribes cu2609 without a running feed.
    void LoginAndSubscribe(ZorvantaAPI::CMdApi* api, CRecordingSpi& spi, size_t n) {
        ASSERT_TRUE(Login(api, spi, n));
        size_t subs;
        {
            std::lock_guard<std::mutex> hold(spi.mutex);
            subs = spi.subs.size();
        }
        char* cu = const_cast<char*>("cu2609");
        ASSERT_EQ(api->SubscribeMarketData(&cu, 1), 0);
        ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() > subs; }));
    }
    simfront::SimFront front_;
    COrderSpi spi_;
    CGate gate_;
    CRoadApi api_;  // released by TearDown, after the gate opened
};

// 1,100 lines queued behind a held callback, then the link drops: OnFrontDisconnected comes
// after the callback in progress, none of the queued lines follows it, the depth table stays
// empty, and the next session's data comes through.
TEST_F(RoadLinkEndTest, NoDepthOfTheLostSessionAfterOnFrontDisconnected) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    simfront::SimFront& front = front_;
    COrderSpi& spi = spi_;
    CGate& gate = gate_;
    ZorvantaAPI::CMdApi* api = api_;
    const int pool = static_cast<CMdApiImpl*>(api)->GetPoolId();
    CRefPtr<CMdDataMgr> dm = DataMgrOf(api);
    const std::string line = front.MarketDataLine("cu2609");
    ASSERT_FALSE(line.empty());

    gate.Arm();
    ASSERT_EQ(front.PushLine(line), 1);
    ASSERT_TRUE(gate.WaitHeld());
    const int burst = kEventQueueRoom + 77;
    PushBurst(front, line, burst);
    CMdMsgQueue* events = CMdApiMgr::GetInstance()->GetQueue(kRtnQueue);
    ASSERT_TRUE(PollUntil([&] { return events->Count() >= kEventQueueRoom; }))
        << "the event queue did not fill";
    const uint64_t tcpDrops0 = ReceiveThread()->DroppedLines();

    front.DropLinks();
    // The transport has seen the loss (and posted it) before the callback lets go.
    ASSERT_TRUE(PollUntil([&] { return MdGetConnectStatus(pool) != 5; }));
    gate.Open();
    ASSERT_TRUE(spi.Wait([&] { return spi.disconnects.size() >= 1; }));
    // Every line of the burst is accounted for: delivered before the disconnect, dropped as a
    // line of the lost session, or dropped by a full queue.
    ASSERT_TRUE(PollUntil(
        [&] {
            std::lock_guard<std::mutex> hold(spi.mutex);
            return static_cast<long>(spi.depth.size()) - 1 + static_cast<long>(dm->LostSessionLines()) +
                       static_cast<long>(ReceiveThread()->DroppedLines() - tcpDrops0) >=
                   burst;
        },
        kDrainWait));
    ASSERT_TRUE(spi.Wait([&] { return spi.connected >= 2; })) << "no front selection after the disconnect";
    EXPECT_EQ(spi.depthAfterDisconnect.load(), 0);
    EXPECT_EQ(LockedCount(dm->GetDepthTable()), 0u);
    EXPECT_GT(dm->LostSessionLines(), 0u);
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        EXPECT_EQ(spi.disconnects, std::vector<int>{0x1001});
    }

    // The new session's data fills the table again.
    ASSERT_TRUE(front.WaitForLogins(1, kWait));
    LoginAndSubscribe(api, spi, 2);
    size_t before;
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        before = spi.depth.size();
    }
    ASSERT_EQ(front.PushLine(line), 1);
    ASSERT_TRUE(spi.Wait([&] { return spi.depth.size() > before; }));
    EXPECT_EQ(LockedCount(dm->GetDepthTable()), 1u);
}

// The server ends the session with its closing push while the event queue is full and stays full
// longer than a pushed line waits for room: the push is not dropped, the program gets
// OnFrontDisconnected, and the instance goes back to front selection.
TEST_F(RoadLinkEndTest, TheClosingPushIsNeverLostToAFullEventQueue) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    simfront::SimFront& front = front_;
    COrderSpi& spi = spi_;
    CGate& gate = gate_;
    ZorvantaAPI::CMdApi* api = api_;
    const uint32_t serial = static_cast<CMdApiImpl*>(api)->GetSerial();

    gate.Arm();
    ASSERT_EQ(front.PushLine(front.MarketDataLine("cu2609")), 1);
    ASSERT_TRUE(gate.WaitHeld());
    // Lines of the session fill the queue behind the held callback.
    CMdMsgQueue* events = CMdApiMgr::GetInstance()->GetQueue(kRtnQueue);
    SZVFMsgField queued;
    ZeroMsg(&queued);
    queued.Serial = serial;
    queued.MsgType = kMsgMarketLine;
    std::string text = front.MarketDataLine("cu2609");
    text[5] = '6';  // "B|||16001|": the function number as the transport renames it
    std::snprintf(queued.Text, sizeof(queued.Text), "%s", text.c_str());
    while (MdPushLine(events, queued, 0)) {
    }
    const uint64_t tcpDrops0 = ReceiveThread()->DroppedLines();
    ASSERT_EQ(front.PushCloseLink(), 1);
    // Longer than the 3,000 ms a pushed line waits for room.
    std::this_thread::sleep_for(4500ms);
    gate.Open();

    ASSERT_TRUE(spi.Wait([&] { return spi.disconnects.size() >= 1; })) << "the closing push was lost";
    EXPECT_EQ(ReceiveThread()->DroppedLines(), tcpDrops0);
    ASSERT_TRUE(spi.Wait([&] { return spi.connected >= 2; })) << "no front selection after the closing push";
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        EXPECT_EQ(spi.disconnects, std::vector<int>{0x1001});
    }
    EXPECT_EQ(spi.depthAfterDisconnect.load(), 0);
}

// An idle event thread sleeps on the empty queue for up to a minute: a lost link wakes it, so the
// disconnect reaches the program at once, not at the end of that wait.
TEST_F(RoadLinkEndTest, ALostLinkWakesTheIdleEventThread) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // Nothing is pushed: the event thread waits on the empty queue.
    front_.DropLinks();
    ASSERT_TRUE(spi_.Wait([&] { return spi_.disconnects.size() >= 1; })) << "the event thread was not woken";
    EXPECT_EQ(spi_.disconnects[0], 0x1001);
}

}  // namespace
}  // namespace roadtest
