// Re-login after a lost link (status sequence, the stored login line, the next entry), the line
// rewrite of a re-login, no re-login with option 0x10000, and Close / Stop during a re-login.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "tests/transport/qrx_fixture.h"
#include "tools/simfront/sim_front.h"
#include "support/platform/net.h"
#include "transport/connection/qrx_socket.h"
#include "transport/zvi/zvi_api.h"

namespace qrx_test {
namespace {

using simfront::FunctionIs;
using simfront::SimFront;
using Clock = std::chrono::steady_clock;

bool IsConnect(const simfront::RecordedLine& l) { return l.type == 1; }

TEST_F(QrxTest, DroppedLinkLogsInAgainOnTheNextEntry) {
    SimFront a, b;
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    Init(TestParam());
    // Starts at 5 so that the reset to 0 is visible after the re-login.
    int subCount = 5;
    ASSERT_EQ(BindMDSubCount(0, &subCount), 0);
    ASSERT_EQ(Open(0, Servers(a.Port(), b.Port())), 0);
    const std::string sent = a.Records().Lines().at(1).text;
    ClearStatuses();
    a.DropLinks();
    ASSERT_TRUE(WaitStatus(0, 6, 5));
    // 5 to 6 is the lost link, 6 to 6 a callback without a change while the re-login is under way,
    // and 6 to 5 the new login.
    EXPECT_EQ(ChangesOf(0), (std::vector<std::pair<int, int>>{{5, 6}, {6, 6}, {6, 5}}));
    auto again = b.WaitForLine(FunctionIs(6011), 5s);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->text, sent) << "the stored login line goes again";
    EXPECT_EQ(subCount, 0);
    char ip[kZviHostSize];
    std::uint32_t port = 0, index = 9;
    ASSERT_EQ(ZVI_GetCurrentServer_MDV3N(0, ip, &port, &index), 0);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(port, b.Port());
    char reply[8192];
    // A request with an answer shows that the new link really carries traffic, not just that the
    // status says so.
    EXPECT_EQ(ZVI_SendToServer_MDV3N(0, 9901, "R||0|9901|b|p|u1001|pw|", reply, nullptr, 5000), 0);
}

TEST_F(QrxTest, ReloginRewritesFieldsFourteenAndTwentyTwo) {
    SimFront front;
    ASSERT_TRUE(front.Start());
    Init(TestParam());
    // From 9 on, the plain numbers equal their field's index counted from 0, so 2y stands in field
    // 14 and 22z in field 22.
    std::string login = "R|MAC|1|6011|b|p|u1001|pw|ip|9|10|3x|12|13|2y|15|16|17|18|19|20|21|22z|23|";
    // All three entries name one front, so the first login and the re-login end up in the same
    // record.
    ASSERT_EQ(Open(0, Servers(front.Port(), front.Port(), front.Port()), login), 0);
    front.DropLinks();
    ASSERT_TRUE(WaitStatus(0, 6, 5));
    auto lines = front.Records().Lines();
    std::vector<std::string> logins;
    for (const auto& l : lines)
        if (l.function == 6011) logins.push_back(l.text);
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[0], "R|MAC|1|6011|b||u1001|pw|ip|9|10|3x|12|13|2y|15|16|17|18|19|20|21|22z|23| ");
    // Against the first login only two fields differ: 14 goes from 2y to 9 and 22 from 22z to a
    // blank. Field 5 is empty in both.
    EXPECT_EQ(logins[1], "R|MAC|1|6011|b||u1001|pw|ip|9|10|3x|12|13|9|15|16|17|18|19|20|21| |23| ")
        << "field 22 emptied (a blank on the wire)";
}

TEST_F(QrxTest, ReloginLineThatWouldNotFitRebuiltKeepsItsForm) {
    SimFront front;
    ASSERT_TRUE(front.Start());
    Init(TestParam());
    // 1,000 characters with 40 empty fields: written with blanks the rewrite would need 1,040.
    std::string login = "R|MAC|1|6011|b|p|u1001|pw|ip|9|10|3x|12|13|2y|15|16|17|18|19|20|21|22z|";
    login += std::string(40, '|');
    // The line has 111 characters here, so 888 times k and the closing bar bring it to exactly
    // 1,000.
    login += std::string(1000 - login.size() - 1, 'k') + "|";
    ASSERT_EQ(login.size(), 1000u);
    ASSERT_EQ(Open(0, Servers(front.Port(), front.Port(), front.Port()), login), 0);
    front.DropLinks();
    ASSERT_TRUE(WaitStatus(0, 6, 5));
    EXPECT_TRUE(Logged("[0]re-login line would not fit rebuilt, sent unchanged."));
    std::vector<std::string> logins;
    for (const auto& l : front.Records().Lines())
        if (l.function == 6011) logins.push_back(l.text);
    ASSERT_EQ(logins.size(), 2u);
    // Unchanged means the whole rewrite is dropped: field 14 stays 2y and field 22 stays 22z.
    EXPECT_EQ(logins[1], logins[0]);
}

TEST_F(QrxTest, NoReloginOptionEndsInStatusTwo) {
    SimFront front;
    ASSERT_TRUE(front.Start());
    Init(TestParam());
    // The option is a bit above the protocol number, so both travel in one argument.
    ASSERT_EQ(Open(0, Servers(front.Port()), LoginLine(), 0x10000 | 1256), 0);
    ClearStatuses();
    front.DropLinks();
    ASSERT_TRUE(WaitStatus(0, 5, 2));
    // Leaves time for a re-login to begin; without the wait the two checks below could pass too
    // early.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(ChangesOf(0), (std::vector<std::pair<int, int>>{{5, 2}}));
    EXPECT_EQ(front.Records().Count(IsConnect), 1u);
}

// The re-login hangs in a handshake that a silent front never answers (default time-out 30 s):
// Close and Stop must not wait for it.
TEST_F(QrxTest, CloseAndStopDuringAReloginReturnPromptly) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "close");
        // The framework runs SetUp and TearDown once around the whole test, so each round calls
        // them itself to start from a fresh state.
        SetUp();
        SimFront a, mute;
        mute.Faults().SetSilent(true);
        ASSERT_TRUE(a.Start());
        ASSERT_TRUE(mute.Start());
        // 30 s is far above the 5 s limit below, so a prompt return cannot come from the handshake
        // timing out.
        Init(TestParam(0, 0, 0, 30000));
        ASSERT_EQ(Open(0, Servers(a.Port(), mute.Port())), 0);
        a.DropLinks();
        ASSERT_TRUE(WaitStatus(0, 6, 6));
        // Once the CONNECT has arrived the re-login is waiting for its answer, which is the moment
        // the call has to interrupt.
        ASSERT_TRUE(mute.WaitForLine(IsConnect, 10s).has_value());
        const Clock::time_point t0 = Clock::now();
        EXPECT_EQ(stop ? ZVI_StopConnect_MDV3N(0) : ZVI_Close_MDV3N(0), 0);
        EXPECT_LT(Clock::now() - t0, 5s);
        // The two calls end differently: a stop leaves status 1, a close status 2.
        EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(0), stop ? 1 : 2);
        TearDown();
    }
}

// An answer's check reads the request pairs on the caller's thread; the re-login that follows a
// dropped link writes them on the receive thread, with nothing else of the library between the two
// (the test waits on the front only). A run under ThreadSanitizer shows whether they are ordered.
TEST_F(QrxTest, ReloginAfterAnAnswerCheckSharesThePairsSafely) {
    SimFront front;
    ASSERT_TRUE(front.Start());
    Init(TestParam());
    ASSERT_EQ(Open(0, Servers(front.Port(), front.Port(), front.Port())), 0);
    char reply[8192];
    ASSERT_EQ(ZVI_SendToServer_MDV3N(0, 9901, "R||0|9901|b|p|u1001|pw|", reply, nullptr, 5000), 0);
    const std::size_t before = front.Records().Lines().size();
    front.DropLinks();
    ASSERT_TRUE(front.WaitForLine(FunctionIs(6011), 10s, before).has_value()) << "the re-login's line";
    EXPECT_TRUE(WaitStatus(0, 6, 5));
    EXPECT_EQ(ZVI_SendToServer_MDV3N(0, 9901, "R||0|9901|b|p|u1001|pw|", reply, nullptr, 5000), 0);
    ZVI_Close_MDV3N(0);
}

// A name service that answers after 10 s: "slow.test" resolves to 127.0.0.1 once released.
std::atomic<bool> g_releaseLookups{false};
std::atomic<int> g_slowLookups{0};
int SlowResolver(const char* host, std::uint32_t* ip) {
    if (std::strcmp(host, "slow.test") != 0) return plat::kWsaHostNotFound;
    g_slowLookups.fetch_add(1);
    const Clock::time_point end = Clock::now() + 10s;
    while (!g_releaseLookups.load() && Clock::now() < end) std::this_thread::sleep_for(10ms);
    return plat::ParseIPv4("127.0.0.1", ip) ? 0 : plat::kWsaHostNotFound;
}

// The re-login's next entry is a name whose look-up takes 10 s: Close and Stop do not wait for it.
TEST_F(QrxTest, CloseAndStopDuringAReloginLookUpReturnPromptly) {
    const ZviHostResolver before = ZviSetHostResolver(SlowResolver);
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "close");
        SetUp();
        g_releaseLookups.store(false);
        g_slowLookups.store(0);
        SimFront a;
        ASSERT_TRUE(a.Start());
        Init(TestParam(0, 0, 0, 30000));
        ZVIServerInfo s = Servers(a.Port(), a.Port());
        std::strcpy(s.servers[1].ip, "slow.test");
        ASSERT_EQ(Open(0, s), 0);
        a.DropLinks();
        ASSERT_TRUE(WaitStatus(0, 6, 6));
        const Clock::time_point waitUntil = Clock::now() + 10s;
        while (g_slowLookups.load() == 0 && Clock::now() < waitUntil) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(g_slowLookups.load(), 1) << "the re-login looks the name up";
        const Clock::time_point t0 = Clock::now();
        EXPECT_EQ(stop ? ZVI_StopConnect_MDV3N(0) : ZVI_Close_MDV3N(0), 0);
        EXPECT_LT(Clock::now() - t0, 3s);
        EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(0), stop ? 1 : 2);
        g_releaseLookups.store(true);  // the look-up left behind ends; its answer is dropped
        TearDown();
    }
    ZviSetHostResolver(before);
}

}  // namespace
}  // namespace qrx_test
