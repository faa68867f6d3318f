// Release of a logged-in instance whose request thread waits on the server: a send that waits for
// room on a front that stopped reading, or an answer that never comes. Release ends both waits
// (the call fails on the request thread) and returns at once instead of after the send's loss
// time or the 15 s answer wait.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "road_fixture.h"

namespace roadtest {
namespace {

enum class EWait { kSendRoom, kAnswer };

class ReleaseBoundTest : public RoadTest, public ::testing::WithParamInterface<EWait> {};

TEST_P(ReleaseBoundTest, ReleaseDoesNotWaitForTheRequestThread) {
    simfront::SimFront front;
    CRecordingSpi spi;
    CRoadApi api = StartLoggedIn(front, spi);
    ASSERT_NE(api, nullptr);

    if (GetParam() == EWait::kSendRoom) {
        // Long subscription lists fill the socket buffers of a front that reads nothing.
        front.Faults().SetStopReading(true);
        std::vector<std::string> ids;
        for (int i = 0; i < 400; ++i) ids.push_back("cu" + std::to_string(100000 + i));
        std::vector<char*> ptrs;
        for (auto& id : ids) ptrs.push_back(id.data());
        // Until a call waits for room in the request queue: the request thread is stuck by then.
        for (int round = 0; round < 200; ++round) {
            const auto t0 = std::chrono::steady_clock::now();
            api->SubscribeMarketData(ptrs.data(), static_cast<int>(ptrs.size()));
            if (std::chrono::steady_clock::now() - t0 > 1s) break;
        }
    } else {
        front.Faults().SetSilent(true);  // the subscription's answer never comes
        char* cu = const_cast<char*>("cu2609");
        ASSERT_EQ(api->SubscribeMarketData(&cu, 1), 0);
    }
    std::this_thread::sleep_for(2s);  // the request thread is inside its wait now

    std::future<void> released = std::async(std::launch::async, [&api] { api.Release(); });
    // The wait this ends would take 15 s (an answer) or 22 s and more (a send).
    EXPECT_EQ(released.wait_for(3s), std::future_status::ready);
    released.wait();
}

INSTANTIATE_TEST_SUITE_P(Waits, ReleaseBoundTest, ::testing::Values(EWait::kSendRoom, EWait::kAnswer));

}  // namespace
}  // namespace roadtest
