// Soak of lost links: one instance against a simulated front (in a child process, so that this
// process holds only the library's threads and descriptors, handles on Windows) loses its link again and again at
// random moments: while data streams, during the login, during the synchronisation queries,
// during the subscription, while it reconnects, and while the front refuses connections. The
// caller logs in again in OnFrontConnected (and after a failed login) and subscribes again in
// OnRspUserLogin, as a real program does. Afterwards the instance still receives data and the
// process has as many threads and descriptors as after the first login; after the release as
// many as before the creation; under the address sanitizer no leak is reported.
//
// ZV_SOAK_CYCLES sets the number of lost links (default 10; `make soak` runs 100), ZV_SOAK_SEED
// the random seed (default: a new one, printed, so that a failing run can be repeated).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "tests/mdapi/road_fixture.h"
#include "tests/mdapi/soak_front_process.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace roadtest {
namespace {

using soaktest::DescriptorCount;
using soaktest::ThreadCount;

constexpr auto kCycleWait = 60s;  // one lost link until data streams again, on a loaded machine
constexpr auto kSettleWait = 20s;  // threads and descriptors of a finished reconnection to go
constexpr const char* kAlreadyLoggedIn = "当前已登录：无需再次登录";

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    const int n = std::atoi(v);
    return n > 0 ? n : fallback;
}

// The caller: logs in on every OnFrontConnected and again after a failed login, subscribes
// cu2609 after every successful login, and counts what happens. Every member is guarded by
// mutex; events are numbered so that the test can tell a subscription after the last lost link.
class CSoakSpi : public ZorvantaAPI::CMdEventSpi {
  public:
    void OnFrontConnected() override {
        Note([&] { ++connected; });
        Login();
    }
    void OnFrontDisconnected(int) override {
        Note([&] {
            ++disconnects;
            lastDisconnect = ++seq;
            depthAfterSub = 0;
        });
    }
    void OnRspUserLogin(CMdLoginReplyField*, CMdReplyInfoField* info, int, bool) override {
        const int code = info != nullptr ? info->ErrorCode : -1;
        const bool already = info != nullptr && std::strcmp(info->ErrorText, kAlreadyLoggedIn) == 0;
        Note([&] { code == 0 ? ++logins : ++loginFailures; });
        if (code == 0) {
            char* cu = const_cast<char*>("cu2609");
            (void)api->SubscribeMarketData(&cu, 1);  // -1 when the link went meanwhile
        } else if (!already) {
            // The link went during the login; a refused call (state) waits for OnFrontConnected.
            std::this_thread::sleep_for(100ms);
            Login();
        }
    }
    void OnRspSubMarketData(ZorvantaAPI::CMdSpecificInstrumentField* i, CMdReplyInfoField* info, int,
                            bool) override {
        const bool ok = i != nullptr && info != nullptr && info->ErrorCode == 0;
        Note([&] {
            if (!ok) {
                ++subFailures;
                return;
            }
            ++subs;
            lastSub = ++seq;
            depthAfterSub = 0;
        });
    }
    void OnRtnDepthMarketData(SZVFMarketDataField*) override {
        Note([&] {
            ++depth;
            if (lastSub > lastDisconnect) ++depthAfterSub;
        });
    }

    // Streaming again after the given number of lost links: a later one happened, a subscription
    // succeeded after the last one and data followed it.
    bool StreamingAfter(int disconnectsBefore) {
        std::unique_lock<std::mutex> hold(mutex);
        return cv.wait_for(hold, kCycleWait, [&] {
            return disconnects > disconnectsBefore && lastSub > lastDisconnect && depthAfterSub >= 3;
        });
    }
    bool WaitConnectedAfter(int connectedBefore, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> hold(mutex);
        return cv.wait_for(hold, timeout, [&] { return connected > connectedBefore; });
    }
    std::string Summary() {
        std::lock_guard<std::mutex> hold(mutex);
        return "connected " + std::to_string(connected) + ", disconnects " + std::to_string(disconnects) +
               ", logins " + std::to_string(logins) + " (failed " + std::to_string(loginFailures) + "), subs " +
               std::to_string(subs) + " (failed " + std::to_string(subFailures) + "), depth " +
               std::to_string(depth) + ", after last sub " + std::to_string(depthAfterSub);
    }

    ZorvantaAPI::CMdApi* api = nullptr;  // set before Init
    std::mutex mutex;
    std::condition_variable cv;
    int connected = 0, disconnects = 0, logins = 0, loginFailures = 0, subs = 0, subFailures = 0;
    long long depth = 0, depthAfterSub = 0;
    long long seq = 0, lastDisconnect = 0, lastSub = 0;

  private:
    void Login() {
        CMdLoginRequestField login = LoginRecord("u1", "p1");
        (void)api->ReqUserLogin(&login, ++requestId_);
    }
    template <class F>
    void Note(F f) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            f();
        }
        cv.notify_all();
    }
    std::atomic<int> requestId_{0};
};

// The moments at which a link is lost.
enum class EMoment {
    kStreaming,     // a drop while data streams
    kLogin,         // right after a login answer
    kSync,          // right after the answer of one synchronisation query
    kSubscription,  // right after the subscription answer
    kReconnecting,  // a second drop shortly after the front was selected again
    kRefused,       // a drop, then connections refused for a while
    kNoHandshake,   // a drop, then links closed at the CONNECT for a while
    kLoginRefused,  // a drop, then the next logins refused
    kSilent,        // the front goes silent until the heartbeat declares the link lost (rare: slow)
    kCount
};

const char* MomentName(EMoment m) {
    switch (m) {
        case EMoment::kStreaming: return "streaming";
        case EMoment::kLogin: return "login";
        case EMoment::kSync: return "synchronisation";
        case EMoment::kSubscription: return "subscription";
        case EMoment::kReconnecting: return "reconnecting";
        case EMoment::kRefused: return "refused";
        case EMoment::kNoHandshake: return "no handshake";
        case EMoment::kLoginRefused: return "login refused";
        case EMoment::kSilent: return "silent";
        default: return "?";
    }
}

// Runs a function when the scope ends, however it ends.
struct SAtExit {
    std::function<void()> run;
    ~SAtExit() { run(); }
};

// Functions of the full synchronisation after a login.
constexpr int kSyncFunctions[] = {6250, 9901, 6038, 6030, 6037, 6168, 6105, 6018};

// Waits until threads and descriptors are back to the given counts (a reconnection may still be
// ending its last probe); returns whether they are, with the last counts read.
bool SettlesTo(int threads, int fds, int* threadsNow, int* fdsNow) {
    const auto end = std::chrono::steady_clock::now() + kSettleWait;
    for (;;) {
        *threadsNow = ThreadCount();
        *fdsNow = DescriptorCount();
        if (*threadsNow == threads && *fdsNow == fds) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(100ms);  // the counts have no signal to wait for
    }
}

class SoakTest : public RoadTest {};

TEST_F(SoakTest, LostLinksLeaveNoThreadsOrDescriptors) {
    // Under wine the process's handle count grows by one or two now and then over a run (an
    // object of one type; a second run in the same process repeats it), and after the release it
    // keeps one thread and some handles more than before the first creation; until it is known
    // whether the library or wine keeps them, the run on Windows is asked for by name.
    if (testos::WhyNotPosix() != nullptr && EnvInt("ZV_SOAK_WINDOWS", 0) == 0)
        GTEST_SKIP() << "on " << testos::WhyNotPosix() << " only with ZV_SOAK_WINDOWS=1 (see docs/soak.md)";
    const int cycles = EnvInt("ZV_SOAK_CYCLES", 10);
    const unsigned seed = static_cast<unsigned>(EnvInt("ZV_SOAK_SEED", static_cast<int>(std::random_device{}() >> 1)));
    std::cout << "soak: " << cycles << " lost links, ZV_SOAK_SEED=" << seed << std::endl;
    std::mt19937 random(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };

    soaktest::CFrontProcess front;
    ASSERT_TRUE(front.Start(/*feedRateHz=*/50));
    const int threadsBefore = ThreadCount();
    const int fdsBefore = DescriptorCount();

    CSoakSpi spi;
    ZorvantaAPI::CMdApi* api = ZorvantaAPI::CMdApi::CreateMdApi(flow_.string().c_str());
    ASSERT_NE(api, nullptr);
    SAtExit cleanup{[&] {  // also on a failed assertion: the object goes before its callbacks do
        if (api != nullptr) api->Release();
    }};
    spi.api = api;
    std::string address = "tcp://127.0.0.1:" + std::to_string(front.Port());
    api->RegisterSpi(&spi);
    api->RegisterFront(address.data());
    api->Init();
    {
        std::unique_lock<std::mutex> hold(spi.mutex);
        ASSERT_TRUE(spi.cv.wait_for(hold, kCycleWait, [&] { return spi.subs >= 1 && spi.depthAfterSub >= 3; }))
            << spi.Summary();
    }
    const int threadsFirst = ThreadCount();
    const int fdsFirst = DescriptorCount();

    int moments[static_cast<int>(EMoment::kCount)] = {};
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const EMoment moment = uniform(0, 99) < 3 ? EMoment::kSilent
                                                  : static_cast<EMoment>(uniform(0, static_cast<int>(EMoment::kSilent) - 1));
        ++moments[static_cast<int>(moment)];
        int before, connectedBefore;
        {
            std::lock_guard<std::mutex> hold(spi.mutex);
            before = spi.disconnects;
            connectedBefore = spi.connected;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(uniform(0, 300)));  // data streams meanwhile
        switch (moment) {
            case EMoment::kLogin:
                ASSERT_EQ(front.Command("after 6011"), "ok");
                break;
            case EMoment::kSync: {
                const int f = kSyncFunctions[uniform(0, static_cast<int>(std::size(kSyncFunctions)) - 1)];
                ASSERT_EQ(front.Command("after " + std::to_string(f)), "ok");
                break;
            }
            case EMoment::kSubscription:
                ASSERT_EQ(front.Command("after 5459"), "ok");
                break;
            case EMoment::kLoginRefused:
                ASSERT_EQ(front.Command("badlogin " + std::to_string(uniform(1, 2))), "ok");
                break;
            default:
                break;
        }
        if (moment == EMoment::kSilent) {
            ASSERT_EQ(front.Command("silent 1"), "ok");
            std::unique_lock<std::mutex> hold(spi.mutex);
            EXPECT_TRUE(spi.cv.wait_for(hold, kCycleWait, [&] { return spi.disconnects > before; }))
                << "a silent front was not noticed; " << spi.Summary();
        } else {
            ASSERT_EQ(front.Command("drop"), "ok");
        }
        switch (moment) {
            case EMoment::kReconnecting:
                // Once the front is selected again, the next drop falls somewhere in the
                // handshake, the login, the synchronisation or the subscription.
                if (spi.WaitConnectedAfter(connectedBefore, kCycleWait)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(uniform(0, 40)));
                    ASSERT_EQ(front.Command("drop"), "ok");
                }
                break;
            case EMoment::kRefused:
            case EMoment::kNoHandshake: {
                const std::string what = moment == EMoment::kRefused ? "refuse" : "noconnect";
                ASSERT_EQ(front.Command(what + " 1"), "ok");
                std::this_thread::sleep_for(std::chrono::milliseconds(uniform(200, 1500)));
                ASSERT_EQ(front.Command(what + " 0"), "ok");
                break;
            }
            case EMoment::kSilent:
                ASSERT_EQ(front.Command("silent 0"), "ok");
                break;
            default:
                break;
        }
        ASSERT_TRUE(spi.StreamingAfter(before))
            << "cycle " << cycle << " (" << MomentName(moment) << "): no data after the lost link; "
            << spi.Summary();
        ASSERT_EQ(front.Command("reset"), "ok");  // a drop that did not come to pass
    }

    // Still receiving, with the threads and descriptors of the first login.
    long long depthNow;
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        depthNow = spi.depth;
    }
    {
        std::unique_lock<std::mutex> hold(spi.mutex);
        EXPECT_TRUE(spi.cv.wait_for(hold, kCycleWait, [&] { return spi.depth > depthNow + 10; })) << spi.Summary();
    }
    int threadsLast = 0, fdsLast = 0;
    const bool settled = SettlesTo(threadsFirst, fdsFirst, &threadsLast, &fdsLast);
    EXPECT_TRUE(settled) << "threads " << soaktest::ThreadNames() << " descriptors "
                         << soaktest::DescriptorTargets();
    EXPECT_EQ(threadsLast, threadsFirst);
    EXPECT_EQ(fdsLast, fdsFirst);
    std::string moment_counts;
    for (int m = 0; m < static_cast<int>(EMoment::kCount); ++m)
        moment_counts += std::string(MomentName(static_cast<EMoment>(m))) + " " + std::to_string(moments[m]) + ", ";
    std::cout << "soak: " << cycles << " cycles (" << moment_counts << "seed " << seed << "); " << spi.Summary()
              << "; threads " << threadsFirst << " -> " << threadsLast << ", descriptors " << fdsFirst << " -> "
              << fdsLast << std::endl;
    RecordProperty("cycles", cycles);
    RecordProperty("threads_first", threadsFirst);
    RecordProperty("threads_last", threadsLast);
    RecordProperty("fds_first", fdsFirst);
    RecordProperty("fds_last", fdsLast);

    api->Release();
    api = nullptr;
    int threadsAfter = 0, fdsAfter = 0;
    EXPECT_TRUE(SettlesTo(threadsBefore, fdsBefore, &threadsAfter, &fdsAfter))
        << "after the release: threads " << threadsBefore << " -> " << threadsAfter << " ("
        << soaktest::ThreadNames() << "), descriptors " << fdsBefore << " -> " << fdsAfter << " ("
        << soaktest::DescriptorTargets() << ")";
    std::cout << "soak: after the release threads " << threadsBefore << " -> " << threadsAfter << ", descriptors "
              << fdsBefore << " -> " << fdsAfter << std::endl;
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the leak sanitizer reported leaks (see above)";
#endif
}

}  // namespace
}  // namespace roadtest
