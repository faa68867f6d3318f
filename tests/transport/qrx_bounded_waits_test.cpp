// Waits of a connection that a misbehaving front must not stretch: a send without progress fails
// at the heartbeat loss time counted from its last byte, a close never waits for the receive
// thread's own sends, and a ready link that ends through an unexpected failure is reported lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/os/test_os.h"
#include "tests/transport/qrx_fixture.h"
#include "tests/transport/stuck_sender.h"
#include "tools/simfront/sim_front.h"
#include "transport/connection/qrx_socket.h"
#include "transport/zvi/zvi_api.h"

namespace qrx_test {
namespace {

using simfront::SimFront;

constexpr char kRequest[] = "R|||5450|||u1001|pw1001|";

size_t LinesWith(const std::string& part) {
    std::lock_guard<std::mutex> g(Ev().lock);
    size_t n = 0;
    for (const std::string& l : Ev().log) n += l.find(part) != std::string::npos;
    return n;
}

// Idle 3 s, wait 1 s, 1 miss: 6 s. A send that counted a partial send at its time-out as progress
// would need twice that.
TEST_F(QrxTest, SendWithoutProgressFailsAtTheLossTime) {
    SimFront front;
    front.Config().heartbeat_idle_s = 1;  // only the stuck send can end the link
    ASSERT_TRUE(front.Start());
    Init(TestParam(3, 1, 1));
    const int lossSeconds = 6;
    ASSERT_EQ(HeartbeatLossSeconds(3, 1, 1), lossSeconds);
    ASSERT_EQ(Open(0, Servers(front.Port())), 0);
    front.Faults().SetStopReading(true);
    {
        Sender sender;
        ASSERT_TRUE(sender.WaitBlocked());
        EXPECT_TRUE(WaitStatus(0, 5, 6, std::chrono::seconds(lossSeconds + 3)));
        const int r = sender.Result();
        EXPECT_TRUE(r == -4 || r == -20) << r;
    }
    front.Faults().SetStopReading(false);
    ZVI_Close_MDV3N(0);
}

// The front floods heartbeats and reads nothing: the receive thread's answers fill the socket and
// its send waits for room. Close (and StopConnect) end that send at once, and the failed answers
// are logged once.
struct FloodCase {
    bool stopConnect;
    std::vector<std::pair<int, int>> changes;  // of connection 0 from the end on
};

class QrxFloodTest : public QrxTest, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(QrxFloodTest, EndingTheConnectionDoesNotWaitForTheReceiveThreadsSend) {
    const FloodCase c = GetParam();
    SimFront front;
    front.Config().heartbeat_idle_s = 0;
    ASSERT_TRUE(front.Start());
    Init(TestParam(5, 3, 3));  // a stuck send would fail only after 22 s
    ASSERT_EQ(Open(0, Servers(front.Port())), 0);
    ASSERT_EQ(ZVI_Send_MDV3N(0, kRequest), 0);  // a session reads no more once it has seen one
    ASSERT_TRUE(front.WaitForLogins(1, 5s));
    ClearStatuses();
    front.Faults().SetStopReading(true);
    auto sessions = front.Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    std::shared_ptr<simfront::Session> session = sessions[0];
    std::atomic<bool> stop{false};
    std::atomic<long> flooded{0};
    std::thread flood([&] {
        std::uint32_t seq = 1;
        while (!stop.load() && session->SendPacket(2, seq++, "")) flooded.fetch_add(1);
    });
    // Once the front's heartbeats stop going out for a second, the client reads no more: its
    // receive thread waits for room for an answer. (Where the system queues a blocked front's
    // sends elsewhere, as wine does, the flood never stops: the close then comes after 20 s.)
    bool stuck = false;
    for (int i = 0; i < 20 && !stuck; ++i) {
        const long before = flooded.load();
        std::this_thread::sleep_for(1s);
        stuck = flooded.load() == before;
    }

    std::future<int> ended = std::async(
        std::launch::async, [&c] { return c.stopConnect ? ZVI_StopConnect_MDV3N(0) : ZVI_Close_MDV3N(0); });
    EXPECT_EQ(ended.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(ended.get(), 0);
    std::this_thread::sleep_for(1s);
    EXPECT_LE(LinesWith("send failed"), 1u);
    EXPECT_EQ(ChangesOf(0), c.changes) << "an end the caller asked for is no lost link";
    stop.store(true);
    session->Drop();
    flood.join();
}

INSTANTIATE_TEST_SUITE_P(Ends, QrxFloodTest,
                         ::testing::Values(FloodCase{false, {{5, 2}}}, FloodCase{true, {{5, 2}, {2, 1}}}));

// Senders that never pause hold the send lock nearly all the time: the client's heartbeats still
// go out (each after the packet being sent), every second second with idle 1, so five are due by
// the 10th second; four must have reached the front within 30 s (a front that reads the flood
// slowly counts them late; without the mend none ever goes out).
TEST_F(QrxTest, BusySenderDoesNotStarveTheHeartbeat) {
    // Under wine every send and read of the flood is a trip to its one server, shared by all test
    // programs: the in-process front falls further behind than any bound. The hand-over of a due
    // heartbeat has no platform code.
    if (const char* system = testos::WhyNotPosix())
        GTEST_SKIP() << "the flood is too slow to read on " << system;
    SimFront front;
    front.Config().heartbeat_idle_s = 0;
    ASSERT_TRUE(front.Start());
    // Lost after 32 s without a received byte: room for a front that reads the flood slowly (wine).
    Init(TestParam(1, 1, 15));
    ASSERT_EQ(Open(0, Servers(front.Port())), 0);
    front.Faults().SetSilent(true);  // reads, answers nothing: only heartbeats keep the count
    std::string line = kRequest;
    // Few fields, many bytes: little work outside the lock, much inside (encoding, sending).
    line += std::string(4000, 'x') + "|" + std::string(3000, 'y') + "|";
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;  // together they leave the lock free for moments only
    for (int i = 0; i < 2; ++i)
        senders.emplace_back([&] {
            while (!stop.load() && ZVI_Send_MDV3N(0, line.c_str()) == 0) {
            }
        });
    EXPECT_TRUE(front.Records().WaitForEvents("heartbeat", 4, 30s));
    stop.store(true);
    for (std::thread& t : senders) t.join();
    front.Faults().SetSilent(false);
    ZVI_Close_MDV3N(0);
}

// An exception on the receive thread while it reads a ready link (here from the log callback)
// ends the link as a lost link: reported (5, 6), then logged in again.
std::atomic<bool> g_throwOnce{false};
void ThrowingLog(const char* line) {
    OnLog(line);
    if (std::string(line).find("read error package") != std::string::npos && g_throwOnce.exchange(false))
        throw std::runtime_error("log sink failed");
}

TEST_F(QrxTest, ExceptionWhileReadingIsALostLink) {
    SimFront front;
    ASSERT_TRUE(front.Start());
    ZVIInitParam p = TestParam();
    p.pOnWriteLog = ThrowingLog;
    Init(p);
    ASSERT_EQ(Open(0, Servers(front.Port())), 0);
    ASSERT_EQ(ZVI_Send_MDV3N(0, kRequest), 0);  // pushes go to sessions that sent one
    ASSERT_TRUE(front.WaitForLogins(1, 5s));
    ClearStatuses();
    g_throwOnce.store(true);
    ASSERT_EQ(front.PushLine("X|||15001|"), 1);  // a packet of no known kind: its log line throws
    EXPECT_TRUE(WaitLog("step except"));
    EXPECT_TRUE(WaitStatus(0, 5, 6));
    EXPECT_TRUE(WaitStatus(0, 6, 5)) << "re-login follows";
    ZVI_Close_MDV3N(0);
}

}  // namespace
}  // namespace qrx_test
