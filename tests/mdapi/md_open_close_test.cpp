// A close of a connection from another thread (the event thread on a lost link, the reply thread
// on a logout) while the request thread opens the same connection for a login waits for the open
// to end and then closes it, instead of closing the socket under the open.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "binding_fixture.h"
#include "mdapi/binding/md_binding.h"
#include "tools/simfront/sim_front.h"

namespace {

using namespace std::chrono_literals;

class OpenCloseTest : public bindingtest::CBindingApiTest {};

TEST_F(OpenCloseTest, ACloseDuringAnOpenWaitsForItAndClosesAfterwards) {
    CMdApiImpl* api = Create();
    ASSERT_NE(api, nullptr);
    ASSERT_EQ(api->Init(), 0);
    const int conn = api->GetPoolId();
    simfront::SimFront front;
    front.Faults().SetAnswerDelay(2000, 6011);  // both logins of the open answer late
    ASSERT_TRUE(front.Start());

    int rc = -1;
    std::thread opener([&] {
        const std::string line = "R||1|6011|9999|other#ZVF|u1|p1||||||2.4.60627.0|";
        char answer[8193] = {0};
        rc = MdOpenDual(conn, "127.0.0.1", front.Port(), 0, "", 0, "", "", line.c_str(), answer, sizeof(answer));
    });
    // The login of the caller's user has reached the front: the open waits for its answer now.
    const bool waiting = front.WaitForLine(simfront::TextContains("|u1|"), 15s).has_value();
    if (waiting) {
        EXPECT_EQ(MdClose(conn), 0);
    }
    opener.join();
    ASSERT_TRUE(waiting) << "the login never reached the front";
    EXPECT_EQ(rc, 0) << "the close broke the open";
    EXPECT_EQ(MdGetConnectStatus(conn), kZviStarted) << "the close did not follow the open";
    Release(api);
}

}  // namespace
