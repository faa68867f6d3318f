// The receive thread's reads while data streams: the read goes before the wait after a read that
// filled its room, and the wait only follows a read that finds nothing. A close in the middle of a
// stream ends at once as a close, a front that ends the link in the middle of one is a reported
// loss, and a read that finds nothing queued waits for the rest.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>

#include "tests/transport/qrx_fixture.h"
#include "tests/transport/raw_front.h"
#include "transport/zvi/zvi_api.h"

namespace qrx_test {
namespace {

// A push packet whose text does not compress (so its encoded size is about the text's).
std::string PushPacket(std::size_t textBytes, std::uint32_t salt) {
    std::string text = "B|||15001|";
    std::uint32_t x = 2463534242u ^ salt;
    while (text.size() < textBytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        text.push_back(static_cast<char>('A' + x % 26));
    }
    return RawFront::Packet(131, 0, text);
}

class QrxStreamingReadTest : public QrxTest {
  protected:
    // Opens connection 0 on the raw front; pushes are dropped unless keepPushes, so that the receive
    // thread reads as fast as the front sends.
    void OpenOnRaw(bool keepPushes) {
        ZVIInitParam p = TestParam();
        p.pushSwitch = keepPushes ? 1 : 0;
        Init(p);
        int opened = -99;
        std::thread opener([&] { opened = Open(0, Servers(raw_.Port())); });
        ASSERT_TRUE(raw_.Serve());
        opener.join();
        ASSERT_EQ(opened, 0);
        ClearStatuses();
    }
    RawFront raw_;
};

// A burst of packets of about 64 KB a write: more than one read's room, so reads fill it.
std::string Burst() {
    std::string burst;
    for (std::uint32_t i = 0; burst.size() < 64 * 1024; ++i) burst += PushPacket(4000, i);
    return burst;
}

TEST_F(QrxStreamingReadTest, CloseWhileDataStreamsEndsAtOnceAsAClose) {
    OpenOnRaw(false);
    const std::string burst = Burst();
    std::atomic<bool> stop{false};
    std::atomic<long long> sent{0};
    // The front writes until the client has closed (its send then fails) or the test ends.
    std::thread sender([&] {
        while (!stop.load() && raw_.Send(burst)) sent += static_cast<long long>(burst.size());
    });
    // Well into the stream: the receive thread reads back to back.
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (sent.load() < 8 * static_cast<long long>(burst.size()) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(sent.load(), 8 * static_cast<long long>(burst.size())) << "the stream never got going";
    auto closed = std::async(std::launch::async, [] { return ZVI_Close_MDV3N(0); });
    const bool ended = closed.wait_for(20s) == std::future_status::ready;
    stop = true;
    raw_.Shutdown();  // ends the sender's write, if the client's close did not end it already
    sender.join();
    ASSERT_TRUE(ended) << "the close waited on the stream";
    EXPECT_EQ(closed.get(), 0);
    EXPECT_EQ(ChangesOf(0), (std::vector<std::pair<int, int>>{{5, 2}})) << "a close, not a lost link";
}

TEST_F(QrxStreamingReadTest, FrontEndingTheLinkMidStreamIsAReportedLoss) {
    OpenOnRaw(false);
    const std::string burst = Burst();
    // Many reads' worth, then the end of the link right behind the last byte.
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(raw_.Send(burst));
    raw_.Close();
    ASSERT_TRUE(WaitStatus(0, 5, 6)) << "the end of the link is reported as lost";
    EXPECT_TRUE(WaitLog("[0]Close ExitErr:["));
}

TEST_F(QrxStreamingReadTest, ReadThatFindsNothingQueuedWaitsForTheRest) {
    OpenOnRaw(true);
    // One write of exactly one read's room (8192 bytes), cut inside the third packet: the next read
    // goes first and finds nothing until the rest comes.
    const std::string p1 = PushPacket(4000, 1), p2 = PushPacket(3000, 2), p3 = PushPacket(3000, 3);
    const std::size_t cut = 8192 - p1.size() - p2.size();
    ASSERT_GT(cut, 16u);
    ASSERT_LT(cut, p3.size());
    ASSERT_TRUE(raw_.Send(p1 + p2 + p3.substr(0, cut)));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(raw_.Send(p3.substr(cut)));
    char buf[8192];
    for (int i = 0; i < 3; ++i) {
        int conn = -1;
        std::uint32_t len = 0;
        ASSERT_EQ(ZVI_ReceivePushData_MDV3N(&conn, buf, &len, nullptr, 10000), 0) << "push " << i;
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(ChangesOf(0), (std::vector<std::pair<int, int>>{})) << "nothing queued is no lost link";
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(0), 5);
    EXPECT_FALSE(Logged("Close ExitErr"));
}

}  // namespace
}  // namespace qrx_test
