// Fixture of the end-to-end tests of the main road: the whole API core on the real transport
// and all five worker threads against the simulated front on 127.0.0.1, with a callback object
// that records every callback and lets the test wait for them, and a holder (CRoadApi) that
// releases the API object however the test ends. StartLoggedIn is the usual opening: the front
// started (with its feed, when given) and an API object on it logged in.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "zvmdapi/mdapi.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "mdapi/mgr/md_factories.h"
#include "tools/simfront/sim_front.h"

namespace roadtest {

using namespace std::chrono_literals;
constexpr auto kWait = 15s;  // generous: the machine may be loaded

struct SReply {
    std::string id;  // instrument id; empty for a null record
    int code;
    std::string text;
    bool isLast;
};

// Records every callback; all members may be read by the test under Lock / Wait.
class CRecordingSpi : public ZorvantaAPI::CMdEventSpi {
  public:
    void OnFrontConnected() override {
        Note([&] { ++connected; });
    }
    void OnFrontDisconnected(int reason) override {
        Note([&] { disconnects.push_back(reason); });
    }
    void OnRspUserLogin(CMdLoginReplyField* reply, CMdReplyInfoField* info, int requestId, bool) override {
        Note([&] {
            loginCodes.push_back(info != nullptr ? info->ErrorCode : -99999);
            loginTexts.push_back(info != nullptr ? info->ErrorText : "");
            loginIds.push_back(requestId);
            if (reply != nullptr) lastLogin = *reply;
            loginNull.push_back(reply == nullptr);
        });
    }
    void OnRspUserLogout(CMdLogoutField* logout, CMdReplyInfoField* info, int, bool) override {
        Note([&] {
            logouts.push_back(std::string(logout != nullptr ? logout->UserId : "") + "/" +
                              std::to_string(info != nullptr ? info->ErrorCode : -1));
        });
    }
    void OnRspSubMarketData(ZorvantaAPI::CMdSpecificInstrumentField* i, CMdReplyInfoField* info, int,
                            bool isLast) override {
        Note([&] { subs.push_back(Reply(i, info, isLast)); });
    }
    void OnRspUnSubMarketData(ZorvantaAPI::CMdSpecificInstrumentField* i, CMdReplyInfoField* info, int,
                              bool isLast) override {
        Note([&] { unsubs.push_back(Reply(i, info, isLast)); });
    }
    void OnRspSubForQuoteRsp(ZorvantaAPI::CMdSpecificInstrumentField* i, CMdReplyInfoField* info, int,
                             bool isLast) override {
        Note([&] { quoteSubs.push_back(Reply(i, info, isLast)); });
    }
    void OnRtnDepthMarketData(SZVFMarketDataField* data) override {
        if (onDepth) onDepth(data);
        Note([&] { depth.push_back(*data); });
    }
    void OnRtnQuoteData(SZVFQuoteDataField* data) override {
        Note([&] { quotes.push_back(*data); });
    }

    // Waits until pred() holds (evaluated under the lock).
    bool Wait(const std::function<bool()>& pred, std::chrono::milliseconds timeout = kWait) {
        std::unique_lock<std::mutex> hold(mutex);
        return cv.wait_for(hold, timeout, pred);
    }

    std::mutex mutex;
    std::condition_variable cv;
    int connected = 0;
    std::vector<int> disconnects;
    std::vector<int> loginCodes, loginIds;
    std::vector<bool> loginNull;
    std::vector<std::string> loginTexts;
    CMdLoginReplyField lastLogin{};
    std::vector<std::string> logouts;
    std::vector<SReply> subs, unsubs, quoteSubs;
    std::vector<SZVFMarketDataField> depth;
    std::vector<SZVFQuoteDataField> quotes;
    std::function<void(SZVFMarketDataField*)> onDepth;  // set before Init

  private:
    static SReply Reply(ZorvantaAPI::CMdSpecificInstrumentField* i, CMdReplyInfoField* info, bool isLast) {
        return {i != nullptr ? i->InstrumentID : "", info != nullptr ? info->ErrorCode : -99999,
                info != nullptr ? info->ErrorText : "", isLast};
    }
    template <class F>
    void Note(F f) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            f();
        }
        cv.notify_all();
    }
};

inline std::string FrontAddress(const simfront::SimFront& front) {
    return "tcp://127.0.0.1:" + std::to_string(front.Port());
}

// A login record for broker 9999 and the given user and password.
inline CMdLoginRequestField LoginRecord(const char* user, const char* password) {
    CMdLoginRequestField login;
    std::memset(&login, 0, sizeof(login));
    std::strcpy(login.BrokerId, "9999");
    std::strcpy(login.UserId, user);
    std::strcpy(login.Password, password);
    return login;
}

// The data manager of an API object (the test links the internals).
inline CRefPtr<CMdDataMgr> DataMgrOf(ZorvantaAPI::CMdApi* api) {
    CRefPtr<CMdDataMgr> dm;
    static_cast<CMdApiImpl*>(api)->GetDataMgr(dm);
    return dm;
}

// Runs a function when the scope ends, however it ends (a failed assertion included).
struct SAtExit {
    std::function<void()> run;
    ~SAtExit() { run(); }
};

// An API object of a test, released when the scope ends however the test ends (a failed
// assertion included), unless the test released it itself through Release(). Declared after
// the front and the callback object it runs on, so that it ends before them. As a temporary it
// does not turn into a bare pointer: that pointer would be released at once.
class CRoadApi {
  public:
    CRoadApi() = default;
    explicit CRoadApi(ZorvantaAPI::CMdApi* api) : api_(api) {}
    CRoadApi(CRoadApi&& other) noexcept : api_(std::exchange(other.api_, nullptr)) {}
    CRoadApi& operator=(CRoadApi&& other) noexcept {
        if (this != &other) {
            Release();
            api_ = std::exchange(other.api_, nullptr);
        }
        return *this;
    }
    CRoadApi(const CRoadApi&) = delete;
    CRoadApi& operator=(const CRoadApi&) = delete;
    ~CRoadApi() { Release(); }

    ZorvantaAPI::CMdApi* get() const { return api_; }
    ZorvantaAPI::CMdApi* operator->() const { return api_; }
    operator ZorvantaAPI::CMdApi*() const& { return api_; }
    operator ZorvantaAPI::CMdApi*() const&& = delete;
    // Releases the object now (the test checks what follows); later calls do nothing.
    void Release() {
        if (api_ != nullptr) std::exchange(api_, nullptr)->Release();
    }

  private:
    ZorvantaAPI::CMdApi* api_ = nullptr;
};

// Pushes n copies of line to the front's ready sessions, as many lines per packet as fit in
// 7,000 text bytes (the client takes 8,186).
inline void PushBurst(simfront::SimFront& front, const std::string& line, int n) {
    constexpr size_t kPacketText = 7000;
    std::vector<std::string> packet;
    size_t bytes = 0;
    for (int i = 0; i < n; ++i) {
        if (!packet.empty() && bytes + line.size() + 1 > kPacketText) {
            ASSERT_EQ(front.PushLines(packet), 1);
            packet.clear();
            bytes = 0;
        }
        packet.push_back(line);
        bytes += line.size() + 1;
    }
    if (!packet.empty()) {
        ASSERT_EQ(front.PushLines(packet), 1);
    }
}

// The default wiring (another test of the same process may have changed it) and an API log
// directory of the test's own.
class RoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CMdApiMgr* mgr = CMdApiMgr::GetInstance();
        ASSERT_FALSE(mgr->IsSharedUp());
        mgr->SetTransportOps(MdDefaultTransportOps());
        mgr->SetWorkerFactory(MdNewWorkerThread);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Unique per process: other build trees may run the same test at the same time.
        flow_ = std::filesystem::path(::testing::TempDir()) /
                (std::string("road_") + info->name() + "_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(flow_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(flow_, ec);
    }
    // A started API object on the front with the spi; OnFrontConnected awaited.
    CRoadApi Start(simfront::SimFront& front, CRecordingSpi& spi) {
        CRoadApi api(ZorvantaAPI::CMdApi::CreateMdApi(flow_.string().c_str()));
        if (api.get() == nullptr) return api;
        std::string address = FrontAddress(front);
        api->RegisterSpi(&spi);
        api->RegisterFront(address.data());
        api->Init();
        if (!spi.Wait([&] { return spi.connected >= 1; })) ADD_FAILURE() << "no OnFrontConnected";
        return api;
    }
    // Starts the front (and its feed, when given) and an API object on it that has logged in;
    // an empty holder (failure recorded, the object released) otherwise.
    CRoadApi StartLoggedIn(simfront::SimFront& front, CRecordingSpi& spi,
                           const std::optional<simfront::FeedOptions>& feed = std::nullopt) {
        if (!front.Start()) {
            ADD_FAILURE() << "front did not start";
            return CRoadApi();
        }
        if (feed) front.StartFeed(*feed);
        CRoadApi api = Start(front, spi);
        if (api.get() != nullptr && !Login(api, spi, 1)) {
            ADD_FAILURE() << "login failed";
            api.Release();
        }
        return api;
    }
    // Logs in and waits for the n-th login reply; true on success.
    bool Login(ZorvantaAPI::CMdApi* api, CRecordingSpi& spi, size_t n, const char* user = "u1") {
        CMdLoginRequestField login = LoginRecord(user, "p1");
        if (api->ReqUserLogin(&login, static_cast<int>(n)) != 0) return false;
        if (!spi.Wait([&] { return spi.loginCodes.size() >= n; })) return false;
        std::lock_guard<std::mutex> hold(spi.mutex);
        return spi.loginCodes[n - 1] == 0;
    }
    // Subscribes cu2609 on a logged-in instance and waits for its reply (code 0) and for more
    // than `records` further depth records of a running feed.
    void SubscribeAndStream(ZorvantaAPI::CMdApi* api, CRecordingSpi& spi, size_t records = 1) {
        size_t subs, depth;
        {
            std::lock_guard<std::mutex> hold(spi.mutex);
            subs = spi.subs.size();
            depth = spi.depth.size();
        }
        char* cu = const_cast<char*>("cu2609");
        ASSERT_EQ(api->SubscribeMarketData(&cu, 1), 0);
        ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() > subs; }));
        {
            std::lock_guard<std::mutex> hold(spi.mutex);
            EXPECT_EQ(spi.subs.back().code, 0);
            EXPECT_EQ(spi.subs.back().id, "cu2609");
        }
        ASSERT_TRUE(spi.Wait([&] { return spi.depth.size() >= depth + records; })) << "no market data";
    }
    std::filesystem::path flow_;
};

}  // namespace roadtest
