// Front selection on the connection thread, through Init of real API instances: the name servers
// answer with a list, an empty list or a refusal; the registered fronts are probed on connection
// 511 minus the pool id; no front answers (retries every 500 ms until Release); nothing
// registered (no retry); the second registered front answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "binding_fixture.h"
#include "mdapi/nameserver/japi.h"
#include "tools/simfront/sim_front.h"
#include "tools/simns/sim_ns.h"

namespace {

using namespace std::chrono_literals;
using bindingtest::CBindingApiTest;
using bindingtest::CCountingSpi;

// A port on which nothing listens.
int ClosedPort() {
    simns::SimNameServer ns;
    if (!ns.Start()) return 1;
    const int port = ns.Port();
    ns.Stop();
    return port;
}

std::string Tcp(int port) { return "tcp://127.0.0.1:" + std::to_string(port); }

class FrontSelectTest : public CBindingApiTest {
  protected:
    CMdApiImpl* Start(CCountingSpi* spi, const char* user = "u01") {
        CMdApiImpl* api = Create();
        if (api == nullptr) return nullptr;
        api->RegisterSpi(spi);
        CMdUserInfoField info;
        std::memset(&info, 0, sizeof(info));
        std::strcpy(info.UserId, user);
        api->RegisterUserInfo(&info);
        return api;
    }
};

TEST_F(FrontSelectTest, TheNameServersListGivesTheFront) {
    simfront::SimFront live;
    ASSERT_TRUE(live.Start());
    simns::SimNameServer ns;
    ns.SetFronts({{"127.0.0.1", live.Port()}, {"127.0.0.2", 42000}});
    ASSERT_TRUE(ns.Start());
    CCountingSpi spi;
    CMdApiImpl* api = Start(&spi);
    ASSERT_NE(api, nullptr);
    Register(api, Tcp(ns.Port()) + ",QCT=7", true);
    EXPECT_EQ(api->Init(), 0);
    ASSERT_TRUE(spi.WaitConnected(1, 10s));
    EXPECT_EQ(Dm(api)->GetState(), kMdStateFrontSelected);
    SZVFFrontAddressField front;
    Dm(api)->GetCurrentFront(&front);
    EXPECT_STREQ(front.Host, "127.0.0.1");
    EXPECT_EQ(front.Port, live.Port());
    EXPECT_EQ(front.ProxyType, 0);
    ASSERT_GE(ns.RequestCount(), 1u);
    EXPECT_EQ(ns.Requests()[0], "NSQ|1|u01|8|7|0|");
    EXPECT_EQ(LogCount("JAPI_InitInstance sucess"), 1u);
    EXPECT_GE(LogCount("JAPI_GetSwitchList sucess"), 1u);
    // The instance's own connection and the probe that tried the listed front.
    EXPECT_EQ(LogCount("ZVI_StartConnect_MDV3N success"), 2u);
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(spi.Connected(), 1);  // no retry after a chosen front
    Release(api);
    EXPECT_FALSE(JapiIsStarted());
}

TEST_F(FrontSelectTest, AnEmptyListOrARefusalFallsBackToProbingOnTheProbeConnection) {
    struct Row {
        simns::Mode mode;
        const char* describe;
    };
    for (const Row& r :
         {Row{simns::Mode::kEmpty, "ErrorDescribe:"}, Row{simns::Mode::kError, "ErrorDescribe:[17]nope"}}) {
        simns::SimNameServer ns;
        if (r.mode == simns::Mode::kError) {
            ns.SetError(17, "nope");
        } else {
            ns.SetMode(r.mode);
        }
        ASSERT_TRUE(ns.Start());
        CCountingSpi spi;
        CMdApiImpl* api = Start(&spi);
        ASSERT_NE(api, nullptr);
        Register(api, Tcp(ns.Port()), true);
        Register(api, Tcp(ClosedPort()));
        const int probe = 511 - api->GetPoolId();
        api->Init();
        ASSERT_TRUE(WaitLog(std::string("JAPI_GetSwitchList ") + r.describe, 1, 10s)) << r.describe;
        ASSERT_TRUE(WaitLog("[" + std::to_string(probe) + "]ZVI_StartConnect_MDV3N success", 1, 10s));
        ASSERT_TRUE(WaitLog("[" + std::to_string(probe) + "]ZVI_TestServer_MDV3N error:", 1, 10s));
        EXPECT_EQ(spi.Connected(), 0);
        Release(api);
    }
}

TEST_F(FrontSelectTest, NoFrontAnswersRetriesEvery500MsUntilRelease) {
    simns::SimNameServer ns;
    ns.SetMode(simns::Mode::kEmpty);
    ASSERT_TRUE(ns.Start());
    CCountingSpi spi;
    CMdApiImpl* api = Start(&spi);
    ASSERT_NE(api, nullptr);
    Register(api, Tcp(ns.Port()), true);
    Register(api, Tcp(ClosedPort()));
    api->Init();
    // Each selection asks the name server once; a retry follows about 500 ms after each.
    ASSERT_TRUE(ns.WaitForRequests(4, 15s));
    EXPECT_EQ(spi.Connected(), 0);
    EXPECT_EQ(Dm(api)->GetState(), kMdStateStarted);
    Release(api);
    const size_t after = ns.RequestCount();
    std::this_thread::sleep_for(1500ms);
    EXPECT_LE(ns.RequestCount(), after + 1);  // at most a selection already under way
}

TEST_F(FrontSelectTest, NothingRegisteredMeansNoSelectionAndNoRetry) {
    CCountingSpi spi;
    CMdApiImpl* api = Start(&spi);
    ASSERT_NE(api, nullptr);
    api->Init();
    // The connection thread takes Init's request (on a loaded machine that may take a while);
    // a retry would be queued about 500 ms after it.
    CMdMsgQueue* requests = CMdApiMgr::GetInstance()->GetQueue(kReqConnQueue);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (requests->Count() != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(requests->Count(), 0) << "the connection thread never took the connect request";
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(spi.Connected(), 0);
    EXPECT_EQ(Dm(api)->GetState(), kMdStateStarted);
    EXPECT_EQ(LogCount("ZVI_StartConnect_MDV3N success"), 1u);  // Init's own connection only
    SZVFMsgField msg;
    EXPECT_FALSE(requests->Pop(&msg, 0));
}

TEST_F(FrontSelectTest, TheSecondRegisteredFrontAnswers) {
    simfront::SimFront front;
    ASSERT_TRUE(front.Start());
    CCountingSpi spi;
    CMdApiImpl* api = Start(&spi);
    ASSERT_NE(api, nullptr);
    Register(api, Tcp(ClosedPort()));
    Register(api, Tcp(front.Port()));
    api->Init();
    ASSERT_TRUE(spi.WaitConnected(1, 10s));
    EXPECT_EQ(Dm(api)->GetState(), kMdStateFrontSelected);
    SZVFFrontAddressField chosen;
    Dm(api)->GetCurrentFront(&chosen);
    EXPECT_EQ(chosen.Port, front.Port());
    EXPECT_EQ(std::string(chosen.Address), Tcp(front.Port()));
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(spi.Connected(), 1);
}

TEST_F(FrontSelectTest, ExitNameServiceDoesNotWaitForNameServersRegisteredAfterInit) {
    simns::SimNameServer ns;
    ns.SetMode(simns::Mode::kStall);
    ASSERT_TRUE(ns.Start());
    CCountingSpi spi;
    CMdApiImpl* api = Start(&spi);
    ASSERT_NE(api, nullptr);
    api->Init();  // nothing registered yet: the layer is not started
    Register(api, Tcp(ns.Port()), true);
    const auto start = std::chrono::steady_clock::now();
    Release(api);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    EXPECT_FALSE(JapiIsStarted());
}

}  // namespace

namespace {

TEST_F(FrontSelectTest, TheLastReleaseEndsTheLayerStartedByAnEarlierInstance) {
    simfront::SimFront live;
    ASSERT_TRUE(live.Start());
    simns::SimNameServer ns;
    ns.SetFronts({{"127.0.0.1", live.Port()}});
    ASSERT_TRUE(ns.Start());
    CCountingSpi spiA, spiB;
    CMdApiImpl* a = Start(&spiA);
    CMdApiImpl* b = Start(&spiB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Register(a, Tcp(ns.Port()), true);
    a->Init();
    ASSERT_TRUE(spiA.WaitConnected(1, 10s));
    EXPECT_TRUE(JapiIsStarted());
    Release(a);
    EXPECT_TRUE(JapiIsStarted());  // b still lives
    Release(b);                    // b has no name servers, yet it is the last
    EXPECT_FALSE(JapiIsStarted());
}

}  // namespace
