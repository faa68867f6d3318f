// Front selection end to end with fronts and name servers that are down, hung or empty, ahead of a
// working front (all on 127.0.0.1): a front that drops connection attempts costs about one second;
// a front that accepts and never answers ends in a lost link and a login at the next front; an
// empty name-server list moves on to the next name server; a dead listed front moves on to the
// next entry; a name server registered after Init is asked at the next selection; Release ends a
// probe in progress. The caller logs in from OnFrontConnected and subscribes after the login, as
// a program does.
#include <chrono>
#include <string>
#include <vector>

#include "tests/mdapi/road_fixture.h"
#include "tests/support/fault_servers.h"
#include "tools/simns/sim_ns.h"

namespace roadtest {
namespace {

using Clock = std::chrono::steady_clock;

std::string Tcp(int port) { return "tcp://127.0.0.1:" + std::to_string(port); }

// A port on 127.0.0.1 on which nothing listens any more (0 when none could be bound).
int ClosedPort() {
    simns::SimNameServer ns;
    if (!ns.Start()) return 0;
    const int port = ns.Port();
    ns.Stop();
    return port;
}

// Logs in on every OnFrontConnected and subscribes cu2609 after a successful login.
class CLoginSpi : public CRecordingSpi {
  public:
    void OnFrontConnected() override {
        CRecordingSpi::OnFrontConnected();
        CMdLoginRequestField login = LoginRecord("u1", "p1");
        (void)api->ReqUserLogin(&login, ++requests);
    }
    void OnRspUserLogin(CMdLoginReplyField* reply, CMdReplyInfoField* info, int id, bool last) override {
        CRecordingSpi::OnRspUserLogin(reply, info, id, last);
        if (info == nullptr || info->ErrorCode != 0) return;
        char* cu = const_cast<char*>("cu2609");
        (void)api->SubscribeMarketData(&cu, 1);
    }
    ZorvantaAPI::CMdApi* api = nullptr;
    int requests = 0;  // callback threads only
};

class FrontFailoverTest : public RoadTest {
  protected:
    void TearDown() override {
        if (api_ != nullptr) api_->Release();
        RoadTest::TearDown();
    }
    // An API object with the spi (not started); front addresses registered by the caller.
    ZorvantaAPI::CMdApi* Create(CLoginSpi& spi) {
        api_ = ZorvantaAPI::CMdApi::CreateMdApi(flow_.string().c_str());
        if (api_ == nullptr) return nullptr;
        spi.api = api_;
        api_->RegisterSpi(&spi);
        CMdUserInfoField info{};
        std::strcpy(info.BrokerId, "9999");
        std::strcpy(info.UserId, "u1");
        api_->RegisterUserInfo(&info);
        return api_;
    }
    void Front(const std::string& address) { api_->RegisterFront(const_cast<char*>(address.c_str())); }
    void NameServer(const std::string& address) {
        api_->RegisterNameServer(const_cast<char*>(address.c_str()));
    }
    void Release() {
        api_->Release();
        api_ = nullptr;
    }
    ZorvantaAPI::CMdApi* api_ = nullptr;
    CLoginSpi spi_;  // outlives the API object, which TearDown releases
};

// Waits for market data of the live front after a login there.
void ExpectDataFrom(CLoginSpi& spi, const simfront::SimFront& live) {
    const bool data = spi.Wait([&] { return !spi.depth.empty(); }, 60s);
    std::lock_guard<std::mutex> hold(spi.mutex);
    ASSERT_TRUE(data) << "no market data; connected " << spi.connected << ", logins " << spi.loginCodes.size()
                      << " (last " << (spi.loginCodes.empty() ? 0 : spi.loginCodes.back())
                      << "), subscriptions " << spi.subs.size();
    ASSERT_FALSE(spi.loginCodes.empty());
    EXPECT_EQ(spi.loginCodes.back(), 0);
    (void)live;
}

TEST_F(FrontFailoverTest, EachFrontThatDropsConnectsCostsAboutOneSecond) {
    constexpr int kDead = 3;
    faultsrv::CDroppingServer dead[kDead];
    for (auto& d : dead) {
        if (!d.Start()) GTEST_SKIP() << "this system answers connects to a full listen queue";
    }
    simfront::SimFront live;
    ASSERT_TRUE(live.Start());
    live.StartFeed();
    CLoginSpi& spi = spi_;
    ASSERT_NE(Create(spi), nullptr);
    for (auto& d : dead) Front(Tcp(d.Port()));
    Front(FrontAddress(live));
    const Clock::time_point start = Clock::now();
    api_->Init();
    ASSERT_TRUE(spi.Wait([&] { return spi.connected >= 1; }, 60s));
    // About one second per dead front (the probe's deadline), never one per copy of it.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2 * kDead));
    SZVFFrontAddressField front;
    DataMgrOf(api_)->GetCurrentFront(&front);
    EXPECT_EQ(front.Port, live.Port());
    ExpectDataFrom(spi, live);
}

TEST_F(FrontFailoverTest, ReleaseEndsAProbeInProgress) {
    constexpr int kDead = 4;
    faultsrv::CDroppingServer dead[kDead];
    for (auto& d : dead) {
        if (!d.Start()) GTEST_SKIP() << "this system answers connects to a full listen queue";
    }
    CLoginSpi& spi = spi_;
    ASSERT_NE(Create(spi), nullptr);
    for (auto& d : dead) Front(Tcp(d.Port()));
    api_->Init();
    std::this_thread::sleep_for(500ms);  // the connection thread is inside the first probe
    const Clock::time_point start = Clock::now();
    Release();
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(spi.connected, 0);
}

TEST_F(FrontFailoverTest, AHungFrontAheadOfALiveOneEndsInDataFromTheLiveOne) {
    faultsrv::CSilentServer hung;
    ASSERT_TRUE(hung.Start());
    simfront::SimFront live;
    ASSERT_TRUE(live.Start());
    live.StartFeed();
    CLoginSpi& spi = spi_;
    ASSERT_NE(Create(spi), nullptr);
    Front(Tcp(hung.Port()));
    Front(FrontAddress(live));
    api_->Init();
    // The hung front answers the probe (it accepts), the login there gets no answer (the
    // transport's 15 s), and that ends as a lost link: the next selection takes the live front.
    ExpectDataFrom(spi, live);
    std::lock_guard<std::mutex> hold(spi.mutex);
    ASSERT_GE(spi.loginCodes.size(), 2u);
    EXPECT_NE(spi.loginCodes.front(), 0);
    EXPECT_EQ(spi.disconnects.size(), 1u);
    EXPECT_EQ(spi.connected, 2);
    EXPECT_GE(hung.Accepted(), 1);
}

TEST_F(FrontFailoverTest, AnEmptyFirstNameServerMovesOnToTheNextOne) {
    simfront::SimFront live;
    ASSERT_TRUE(live.Start());
    live.StartFeed();
    simns::SimNameServer empty, listing;
    empty.SetMode(simns::Mode::kEmpty);
    listing.SetFronts({{"127.0.0.1", live.Port()}});
    ASSERT_TRUE(empty.Start());
    ASSERT_TRUE(listing.Start());
    CLoginSpi& spi = spi_;
    ASSERT_NE(Create(spi), nullptr);
    NameServer(Tcp(empty.Port()));
    NameServer(Tcp(listing.Port()));
    api_->Init();
    ExpectDataFrom(spi, live);
    EXPECT_GE(empty.RequestCount(), 1u);
    EXPECT_GE(listing.RequestCount(), 1u);
}

TEST_F(FrontFailoverTest, ADeadListedFrontMovesOnToTheNextEntry) {
    faultsrv::CDroppingServer dropping;
    const bool drops = dropping.Start();
    const int closedPort = ClosedPort();
    ASSERT_NE(closedPort, 0);
    simfront::SimFront live;
    ASSERT_TRUE(live.Start());
    live.StartFeed();
    simns::SimNameServer ns;
    std::vector<simns::Front> entries = {{"127.0.0.1", closedPort}};
    if (drops) entries.push_back({"127.0.0.1", dropping.Port()});
    entries.push_back({"127.0.0.1", live.Port()});
    ns.SetFronts(entries);
    ASSERT_TRUE(ns.Start());
    CLoginSpi& spi = spi_;
    ASSERT_NE(Create(spi), nullptr);
    NameServer(Tcp(ns.Port()));
    api_->Init();
    ExpectDataFrom(spi, live);
    std::lock_guard<std::mutex> hold(spi.mutex);
    EXPECT_EQ(spi.loginCodes.front(), 0);  // the first login already at the live entry
}

TEST_F(FrontFailoverTest, ANameServerRegisteredAfterInitIsAskedAtTheNextSelection) {
    const int closedPort = ClosedPort();
    ASSERT_NE(closedPort, 0);
    simfront::SimFront live;
    ASSERT_TRUE(live.Start());
    live.StartFeed();
    simns::SimNameServer ns;
    ns.SetFronts({{"127.0.0.1", live.Port()}});
    ASSERT_TRUE(ns.Start());
    CLoginSpi& spi = spi_;
    ASSERT_NE(Create(spi), nullptr);
    Front(Tcp(closedPort));  // refused: selections repeat every 500 ms
    api_->Init();
    std::this_thread::sleep_for(700ms);
    NameServer(Tcp(ns.Port()));
    ExpectDataFrom(spi, live);
    EXPECT_GE(ns.RequestCount(), 1u);
}

}  // namespace
}  // namespace roadtest
