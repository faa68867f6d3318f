// Soak of lost links: one instance against a simulated front (in a child process, so that this
// process holds only the library's threads and descriptors, handles on Windows) loses its link
// again and again at random moments: while data streams, during the login, during the
// synchronisation queries, during the subscription, while it reconnects, and while the front
// refuses connections. The caller logs in again in OnFrontConnected (and after a failed login) and
// subscribes again in OnRspUserLogin, as a real program does. A warm-up comes first: a whole round
// (an instance that loses its link twice and is released), then the first two lost links of the
// measured instance, for what the first use of the process and of the instance makes once.
// Afterwards the instance still receives data and the process has as many threads and handles as
// after the warm-up; after the release as many as before the creation; under the address
// sanitizer no leak is reported. Events and semaphores (Windows only; see testos::SyncHandleCount)
// are counted apart: the C++ run-time makes them for a lock on its first contention and keeps them
// for the lock's life, so a few may still come once after the warm-up (kOnceSync); a leak of one a
// lost link would be more.
//
// ZV_SOAK_CYCLES sets the number of lost links after the warm-up (default 10; `make soak` runs
// 100, the Windows tests 6), ZV_SOAK_SEED the random seed (default: a new one, printed, so that a
// failing run can be repeated).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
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

constexpr auto kCycleWait = 60s;   // one lost link until data streams again, on a loaded machine
constexpr auto kSettleWait = 20s;  // threads and descriptors of a finished reconnection to go
// Lost links of the warm-up: a whole round before the counts to come back to after the release,
// and the first ones of the measured round before the counts to come back to after its last one.
constexpr int kWarmUpCycles = 2;
// Events and semaphores that may still come once after the warm-up: the first contention of a
// lock, the first wait of a condition variable (see testos::SyncHandleCount).
constexpr int kOnceSync = 3;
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
               ", logins " + std::to_string(logins) + " (failed " + std::to_string(loginFailures) +
               "), subs " + std::to_string(subs) + " (failed " + std::to_string(subFailures) + "), depth " +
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
        case EMoment::kStreaming:
            return "streaming";
        case EMoment::kLogin:
            return "login";
        case EMoment::kSync:
            return "synchronisation";
        case EMoment::kSubscription:
            return "subscription";
        case EMoment::kReconnecting:
            return "reconnecting";
        case EMoment::kRefused:
            return "refused";
        case EMoment::kNoHandshake:
            return "no handshake";
        case EMoment::kLoginRefused:
            return "login refused";
        case EMoment::kSilent:
            return "silent";
        default:
            return "?";
    }
}

// Functions of the full synchronisation after a login.
constexpr int kSyncFunctions[] = {6250, 9901, 6038, 6030, 6037, 6168, 6105, 6018};

// What the process holds: threads, handles (descriptors) other than events and semaphores, and
// those (see testos::SyncHandleCount; none on POSIX).
struct SCounts {
    int threads = 0;
    int handles = 0;
    int sync = 0;
};

SCounts Counts() {
    const int sync = soaktest::SyncHandleCount();
    return {ThreadCount(), DescriptorCount() - sync, sync};
}

std::string Text(const SCounts& c) {
    return std::to_string(c.threads) + " threads, " + std::to_string(c.handles) + " handles and " +
           std::to_string(c.sync) + " events or semaphores";
}

// Waits until threads and handles are back to those of want and the events and semaphores at
// most onceMore above (a reconnection may still be ending its last probe); returns whether they
// are, with the last counts read.
bool SettlesTo(const SCounts& want, int onceMore, SCounts* now) {
    const auto end = std::chrono::steady_clock::now() + kSettleWait;
    for (;;) {
        *now = Counts();
        if (now->threads == want.threads && now->handles == want.handles && now->sync <= want.sync + onceMore)
            return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(100ms);  // the counts have no signal to wait for
    }
}

// One API object and its caller; the object goes before its callbacks do, also on a failed
// assertion.
struct SInstance {
    CSoakSpi spi;
    ZorvantaAPI::CMdApi* api = nullptr;
    ~SInstance() { Release(); }
    void Release() {
        if (api != nullptr) api->Release();
        api = nullptr;
    }
};

class SoakTest : public RoadTest {
  protected:
    // Creates an object on the front and waits until it streams.
    void Start(SInstance* in) {
        in->api = ZorvantaAPI::CMdApi::CreateMdApi(flow_.string().c_str());
        ASSERT_NE(in->api, nullptr);
        in->spi.api = in->api;
        std::string address = "tcp://127.0.0.1:" + std::to_string(front_.Port());
        in->api->RegisterSpi(&in->spi);
        in->api->RegisterFront(address.data());
        in->api->Init();
        std::unique_lock<std::mutex> hold(in->spi.mutex);
        ASSERT_TRUE(in->spi.cv.wait_for(hold, kCycleWait, [&] {
            return in->spi.subs >= 1 && in->spi.depthAfterSub >= 3;
        })) << in->spi.Summary();
    }

    // Loses the link at a moment picked at random and waits until data streams again.
    void LoseLink(CSoakSpi& spi, int cycle) {
        const EMoment moment = Uniform(0, 99) < 3
                                   ? EMoment::kSilent
                                   : static_cast<EMoment>(Uniform(0, static_cast<int>(EMoment::kSilent) - 1));
        ++moments_[static_cast<int>(moment)];
        int before, connectedBefore;
        {
            std::lock_guard<std::mutex> hold(spi.mutex);
            before = spi.disconnects;
            connectedBefore = spi.connected;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(Uniform(0, 300)));  // data streams meanwhile
        switch (moment) {
            case EMoment::kLogin:
                ASSERT_EQ(front_.Command("after 6011"), "ok");
                break;
            case EMoment::kSync: {
                const int f = kSyncFunctions[Uniform(0, static_cast<int>(std::size(kSyncFunctions)) - 1)];
                ASSERT_EQ(front_.Command("after " + std::to_string(f)), "ok");
                break;
            }
            case EMoment::kSubscription:
                ASSERT_EQ(front_.Command("after 5459"), "ok");
                break;
            case EMoment::kLoginRefused:
                ASSERT_EQ(front_.Command("badlogin " + std::to_string(Uniform(1, 2))), "ok");
                break;
            default:
                break;
        }
        if (moment == EMoment::kSilent) {
            ASSERT_EQ(front_.Command("silent 1"), "ok");
            std::unique_lock<std::mutex> hold(spi.mutex);
            EXPECT_TRUE(spi.cv.wait_for(hold, kCycleWait, [&] { return spi.disconnects > before; }))
                << "a silent front was not noticed; " << spi.Summary();
        } else {
            ASSERT_EQ(front_.Command("drop"), "ok");
        }
        switch (moment) {
            case EMoment::kReconnecting:
                // Once the front is selected again, the next drop falls somewhere in the
                // handshake, the login, the synchronisation or the subscription.
                if (spi.WaitConnectedAfter(connectedBefore, kCycleWait)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(Uniform(0, 40)));
                    ASSERT_EQ(front_.Command("drop"), "ok");
                }
                break;
            case EMoment::kRefused:
            case EMoment::kNoHandshake: {
                const std::string what = moment == EMoment::kRefused ? "refuse" : "noconnect";
                ASSERT_EQ(front_.Command(what + " 1"), "ok");
                std::this_thread::sleep_for(std::chrono::milliseconds(Uniform(200, 1500)));
                ASSERT_EQ(front_.Command(what + " 0"), "ok");
                break;
            }
            case EMoment::kSilent:
                ASSERT_EQ(front_.Command("silent 0"), "ok");
                break;
            default:
                break;
        }
        ASSERT_TRUE(spi.StreamingAfter(before)) << "cycle " << cycle << " (" << MomentName(moment)
                                                << "): no data after the lost link; " << spi.Summary();
        ASSERT_EQ(front_.Command("reset"), "ok");  // a drop that did not come to pass
    }

    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

    soaktest::CFrontProcess front_;
    std::mt19937 random_;
    int moments_[static_cast<int>(EMoment::kCount)] = {};
};

TEST_F(SoakTest, LostLinksLeaveNoThreadsOrDescriptors) {
    const int cycles = EnvInt("ZV_SOAK_CYCLES", 10);
    const unsigned seed =
        static_cast<unsigned>(EnvInt("ZV_SOAK_SEED", static_cast<int>(std::random_device{}() >> 1)));
    std::cout << "soak: " << cycles << " lost links after " << 2 * kWarmUpCycles
              << " of warm-up, ZV_SOAK_SEED=" << seed << std::endl;
    random_.seed(seed);
    ASSERT_TRUE(front_.Start(/*feedRateHz=*/50));

    // A warm-up round: what the first use of the process makes once stays (see SyncHandleCount;
    // under wine also the directory of named objects, opened by the first named lock), so the
    // counts after it are the ones a release must come back to.
    {
        SInstance warmUp;
        ASSERT_NO_FATAL_FAILURE(Start(&warmUp));
        for (int cycle = 0; cycle < kWarmUpCycles; ++cycle)
            ASSERT_NO_FATAL_FAILURE(LoseLink(warmUp.spi, cycle));
    }
    const SCounts before = Counts();  // the release joined the warm-up's threads and closed its handles
    auto in = std::make_unique<SInstance>();
    ASSERT_NO_FATAL_FAILURE(Start(in.get()));
    // The first lost links of the object: its locks' first contentions and its threads' first
    // calls make what stays with them, as a run's first lost links do.
    for (int cycle = 0; cycle < kWarmUpCycles; ++cycle) ASSERT_NO_FATAL_FAILURE(LoseLink(in->spi, cycle));
    const SCounts first = Counts();
    for (int cycle = 0; cycle < cycles; ++cycle)
        ASSERT_NO_FATAL_FAILURE(LoseLink(in->spi, kWarmUpCycles + cycle));

    // Still receiving, with the threads and handles of the first lost links.
    CSoakSpi& spi = in->spi;
    long long depthNow;
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        depthNow = spi.depth;
    }
    {
        std::unique_lock<std::mutex> hold(spi.mutex);
        EXPECT_TRUE(spi.cv.wait_for(hold, kCycleWait, [&] { return spi.depth > depthNow + 10; }))
            << spi.Summary();
    }
    SCounts last;
    EXPECT_TRUE(SettlesTo(first, kOnceSync, &last))
        << "after the lost links " << Text(last) << ", after the first ones " << Text(first) << "; threads "
        << soaktest::ThreadNames() << "handles " << soaktest::DescriptorTargets();
    std::string moment_counts;
    for (int m = 0; m < static_cast<int>(EMoment::kCount); ++m)
        moment_counts +=
            std::string(MomentName(static_cast<EMoment>(m))) + " " + std::to_string(moments_[m]) + ", ";
    std::cout << "soak: " << cycles << " cycles (" << moment_counts << "seed " << seed << "); "
              << spi.Summary() << "; threads " << first.threads << " -> " << last.threads << ", descriptors "
              << first.handles << " -> " << last.handles << ", events and semaphores " << first.sync << " -> "
              << last.sync << std::endl;
    RecordProperty("cycles", cycles);
    RecordProperty("threads_first", first.threads);
    RecordProperty("threads_last", last.threads);
    RecordProperty("fds_first", first.handles);
    RecordProperty("fds_last", last.handles);

    in.reset();  // the object released, then its caller (with the caller's own lock) gone
    SCounts after;
    EXPECT_TRUE(SettlesTo(before, kOnceSync, &after))
        << "after the release " << Text(after) << ", before the creation " << Text(before) << "; threads "
        << soaktest::ThreadNames() << "handles " << soaktest::DescriptorTargets();
    std::cout << "soak: after the release threads " << before.threads << " -> " << after.threads
              << ", descriptors " << before.handles << " -> " << after.handles << ", events and semaphores "
              << before.sync << " -> " << after.sync << std::endl;
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the leak sanitizer reported leaks (see above)";
#endif
}

}  // namespace
}  // namespace roadtest
