// Init called again against the simulated front: on a logged-in, streaming instance it returns
// the transport's already-started code and changes nothing on the live link; called from
// OnFrontDisconnected it does not keep the instance from logging in again; and the instance
// comes back after every lost link whether or not the program calls Init.
#include <atomic>
#include <string>
#include <vector>

#include "tests/mdapi/road_fixture.h"
#include "transport/zvi/zvi_errors.h"

namespace roadtest {
namespace {

// Calls Init from inside OnFrontDisconnected when asked to, and keeps its result.
class CInitOnDisconnectSpi : public CRecordingSpi {
  public:
    void OnFrontDisconnected(int reason) override {
        if (initOnDisconnect && api != nullptr) initResults.push_back(api->Init());
        CRecordingSpi::OnFrontDisconnected(reason);
    }
    std::atomic<bool> initOnDisconnect{false};
    ZorvantaAPI::CMdApi* api = nullptr;
    std::vector<int> initResults;  // written on the event thread before the disconnect is noted
};

using RoadInitTest = RoadTest;

TEST_F(RoadInitTest, SecondInitLeavesTheLiveLinkAlone) {
    simfront::SimFront front;
    CRecordingSpi spi;
    CRoadApi api = StartLoggedIn(front, spi, simfront::FeedOptions{/*rate_hz=*/20});
    ASSERT_NE(api, nullptr);
    SubscribeAndStream(api, spi, 3);

    EXPECT_EQ(api->Init(), kZviStartedAlready);
    EXPECT_EQ(api->Init(), kZviStartedAlready);
    EXPECT_EQ(DataMgrOf(api)->GetState(), kMdStateLoggedIn);
    // The link still carries data and requests; nothing was disconnected or selected again.
    SubscribeAndStream(api, spi, 3);
    EXPECT_EQ(std::string(api->GetTradingDay()).size(), 8u);
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        EXPECT_TRUE(spi.disconnects.empty());
        EXPECT_EQ(spi.connected, 1);
    }
    EXPECT_EQ(front.ReadyCount(), 1u);
}

TEST_F(RoadInitTest, LostLinksComeBackWithOrWithoutInit) {
    simfront::SimFront front;
    ASSERT_TRUE(front.Start());
    front.StartFeed({/*rate_hz=*/20});
    CInitOnDisconnectSpi spi;
    CRoadApi api = Start(front, spi);
    ASSERT_NE(api, nullptr);
    spi.api = api;
    ASSERT_TRUE(Login(api, spi, 1));
    SubscribeAndStream(api, spi, 3);

    // Rounds of a lost link; in some the program calls Init from OnFrontDisconnected.
    const bool initInRound[] = {true, false, true, true, false};
    size_t logins = 1;
    int inits = 0;
    for (size_t round = 0; round < sizeof(initInRound) / sizeof(initInRound[0]); ++round) {
        SCOPED_TRACE(round);
        spi.initOnDisconnect = initInRound[round];
        inits += initInRound[round] ? 1 : 0;
        front.DropLinks();
        ASSERT_TRUE(spi.Wait([&] { return spi.disconnects.size() >= round + 1; }));
        ASSERT_TRUE(spi.Wait([&] { return spi.connected >= static_cast<int>(round) + 2; }))
            << "no front selection after the lost link";
        ASSERT_TRUE(front.WaitForLogins(logins, kWait));
        ++logins;
        ASSERT_TRUE(Login(api, spi, logins)) << spi.loginCodes.back() << " " << spi.loginTexts.back();
        SubscribeAndStream(api, spi, 3);
    }
    std::lock_guard<std::mutex> hold(spi.mutex);
    EXPECT_EQ(spi.initResults, std::vector<int>(static_cast<size_t>(inits), kZviStartedAlready));
    EXPECT_EQ(spi.disconnects.size(), sizeof(initInRound) / sizeof(initInRound[0]));
}

}  // namespace
}  // namespace roadtest
