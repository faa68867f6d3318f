// Two instances of two brokers in one process, each with a name server of its own that names
// its own front (simulated name servers and fronts on 127.0.0.1): every front selection of an
// instance asks only its own name server, with its own user, and each logs in at its own front,
// also after a lost link and after the other instance started.
#include <string>
#include <vector>

#include "tests/mdapi/road_fixture.h"
#include "tools/simns/sim_ns.h"

namespace roadtest {
namespace {

struct SBroker {
    const char* user;
    const char* password;
    const char* systemName;
};

class RoadNameServerTest : public RoadTest {
  protected:
    // An instance that knows only its name server, started and awaited until OnFrontConnected.
    ZorvantaAPI::CMdApi* StartWithNameServer(simns::SimNameServer& ns, const SBroker& b, CRecordingSpi& spi) {
        ZorvantaAPI::CMdApi* api = ZorvantaAPI::CMdApi::CreateMdApi(flow_.string().c_str());
        if (api == nullptr) return nullptr;
        api->RegisterSpi(&spi);
        std::string address = "tcp://127.0.0.1:" + std::to_string(ns.Port());
        api->RegisterNameServer(address.data());
        CMdUserInfoField info{};
        std::strcpy(info.BrokerId, "9999");
        std::strcpy(info.UserId, b.user);
        api->RegisterUserInfo(&info);
        EXPECT_EQ(api->Init(), 0);
        if (!spi.Wait([&] { return spi.connected >= 1; })) ADD_FAILURE() << "no OnFrontConnected";
        return api;
    }
    // The n-th login of the broker's user; true when it reached the broker's own front.
    bool LoginAtOwnFront(ZorvantaAPI::CMdApi* api, CRecordingSpi& spi, const SBroker& b, size_t n) {
        CMdLoginRequestField login = LoginRecord(b.user, b.password);
        if (api->ReqUserLogin(&login, static_cast<int>(n)) != 0) return false;
        if (!spi.Wait([&] { return spi.loginCodes.size() >= n; })) return false;
        std::lock_guard<std::mutex> hold(spi.mutex);
        EXPECT_EQ(spi.loginCodes[n - 1], 0) << spi.loginTexts[n - 1];
        return spi.loginCodes[n - 1] == 0 && std::string(spi.lastLogin.SystemName) == b.systemName;
    }
};

// True when no request line of the name server names the user ("NSQ|1|<user>|...").
bool NeverAsked(simns::SimNameServer& ns, const char* user) {
    const std::string field = std::string("|") + user + "|";
    for (const std::string& r : ns.Requests()) {
        if (r.find(field) != std::string::npos) return false;
    }
    return true;
}

TEST_F(RoadNameServerTest, EachInstanceAsksOnlyItsOwnNameServers) {
    const SBroker brokers[2] = {{"ua", "pa", "front-a"}, {"ub", "pb", "front-b"}};
    simfront::SimFront fronts[2];
    simns::SimNameServer ns[2];
    for (int k = 0; k < 2; ++k) {
        fronts[k].Config().system_name = brokers[k].systemName;
        fronts[k].Config().accounts[brokers[k].user] = brokers[k].password;
        ASSERT_TRUE(fronts[k].Start());
        ns[k].SetFronts({{"127.0.0.1", fronts[k].Port()}});
        ASSERT_TRUE(ns[k].Start());
    }
    CRecordingSpi spi[2];
    ZorvantaAPI::CMdApi* api[2] = {};
    for (int k = 0; k < 2; ++k) {
        api[k] = StartWithNameServer(ns[k], brokers[k], spi[k]);
        ASSERT_NE(api[k], nullptr);
    }
    for (int k = 0; k < 2; ++k) EXPECT_TRUE(LoginAtOwnFront(api[k], spi[k], brokers[k], 1)) << k;

    // Front selection again after lost links, the first instance's after the second started.
    for (size_t round = 1; round <= 2; ++round) {
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(std::to_string(round) + "/" + std::to_string(k));
            fronts[k].DropLinks();
            ASSERT_TRUE(spi[k].Wait([&] { return spi[k].connected >= static_cast<int>(round) + 1; }));
            EXPECT_TRUE(LoginAtOwnFront(api[k], spi[k], brokers[k], round + 1));
        }
    }
    for (int k = 0; k < 2; ++k) {
        EXPECT_GE(ns[k].RequestCount(), 3u) << k;
        EXPECT_TRUE(NeverAsked(ns[k], brokers[1 - k].user)) << "name server " << k << " was asked for "
                                                             << brokers[1 - k].user;
        EXPECT_EQ(fronts[k].Records().Count(simfront::TextContains(std::string("|") + brokers[1 - k].user + "|")),
                  0u)
            << "front " << k << " saw the other broker's user";
    }
    for (int k = 0; k < 2; ++k) api[k]->Release();
}

}  // namespace
}  // namespace roadtest
