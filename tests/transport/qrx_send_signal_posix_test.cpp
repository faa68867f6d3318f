// A send waiting for room on a front that stopped reading, while the sending thread receives a
// signal every 500 ms: the interrupted waits go on with the time they have left, so the send still
// fails at the heartbeat loss time and the link is reported lost.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/transport/qrx_fixture.h"
#include "tests/transport/stuck_sender.h"
#include "tools/simfront/sim_front.h"
#include "transport/connection/qrx_socket.h"

namespace qrx_test {
namespace {

void OnSignal(int) {}

TEST_F(QrxTest, SignalsToTheSenderDoNotExtendTheLossTime) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;  // no SA_RESTART: every signal interrupts the send's wait
    sigemptyset(&sa.sa_mask);
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);

    simfront::SimFront front;
    front.Config().heartbeat_idle_s = 1;  // the front's heartbeats keep the receiving side alive
    ASSERT_TRUE(front.Start());
    Init(TestParam(1, 1, 1));
    const int lossSeconds = 4;  // (1 + 1) x 1 + 1 + 1
    ASSERT_EQ(HeartbeatLossSeconds(1, 1, 1), lossSeconds);
    ASSERT_EQ(Open(0, Servers(front.Port())), 0);
    front.Faults().SetStopReading(true);
    {
        Sender sender;
        std::atomic<bool> stop{false};
        std::thread signaller([&] {
            while (!stop.load() && !sender.Done()) {
                pthread_kill(sender.Thread().native_handle(), SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
        const bool blocked = sender.WaitBlocked();
        EXPECT_TRUE(blocked);
        // Measured from when the sender was seen blocked, which is after its last byte moved.
        EXPECT_TRUE(blocked && WaitStatus(0, 5, 6, std::chrono::seconds(lossSeconds + 3)))
            << "the stuck send must end the link at the loss time";
        const int r = sender.Result();
        EXPECT_TRUE(r == -4 || r == -20) << r;
        stop.store(true);
        signaller.join();
    }
    front.Faults().SetStopReading(false);
    ZVI_Close_MDV3N(0);
    sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace
}  // namespace qrx_test
