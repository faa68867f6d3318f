// CRateLimiter: refusing and waiting modes, switched-off configurations and
// the clamped window.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "support/ratelimit/rate_limiter.h"

namespace {

TEST(RateLimiterTest, NeverConfiguredAllowsEverything) {
    CRateLimiter limiter;
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limiter.Acquire());
    EXPECT_TRUE(g_RateLimiter1.Acquire());
    EXPECT_TRUE(g_RateLimiter2.Acquire());
}

TEST(RateLimiterTest, RefusesOverTheLimitUntilTheWindowPassed) {
    CRateLimiter limiter;
    ASSERT_TRUE(limiter.Configure(1, 3, 30));
    EXPECT_TRUE(limiter.Acquire());
    EXPECT_TRUE(limiter.Acquire());
    EXPECT_TRUE(limiter.Acquire());
    EXPECT_FALSE(limiter.Acquire());
    EXPECT_FALSE(limiter.Acquire());

    ASSERT_TRUE(limiter.Configure(1, 1, 1));
    EXPECT_TRUE(limiter.Acquire());
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_TRUE(limiter.Acquire());
}

TEST(RateLimiterTest, WaitModeWaitsOutTheWindow) {
    CRateLimiter limiter;
    ASSERT_TRUE(limiter.Configure(2, 1, 2));
    EXPECT_TRUE(limiter.Acquire());
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(limiter.Acquire());
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1500));  // a lower bound holds on any machine
}

// Configurations that switch the limiter off, or a window clamped to 0.
TEST(RateLimiterTest, OffConfigurationsAllowEverything) {
    struct Case {
        uint32_t mode;
        int maxCalls, window;
    };
    const Case cases[] = {{1, 10001, 5}, {1, -1, 5}, {7, 3, 5}, {0, 3, 5}, {1, 0, 5}, {1, 5, 0}, {1, 1, -1}};
    for (const Case& c : cases) {
        CRateLimiter limiter;
        ASSERT_TRUE(limiter.Configure(c.mode, c.maxCalls, c.window));
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(limiter.Acquire()) << c.mode << " " << c.maxCalls << " " << c.window;
    }
}

TEST(RateLimiterTest, HugeWindowIsClampedNotOverflowed) {
    CRateLimiter limiter;
    // INT_MAX seconds would overflow the millisecond arithmetic; clamped to the
    // longest window it still refuses the second call.
    ASSERT_TRUE(limiter.Configure(1, 1, INT_MAX));
    EXPECT_TRUE(limiter.Acquire());
    EXPECT_FALSE(limiter.Acquire());
    ASSERT_TRUE(limiter.Configure(0, 0, 1));
    EXPECT_TRUE(limiter.Acquire());
}

// A clock the test moves: tick() reads it, sleep() records the wait and moves it on.
struct SFakeClock {
    uint32_t now = 0;
    std::vector<uint32_t> sleeps;
    CRateLimiter::SClock Seam() {
        return {[](void* c) { return static_cast<SFakeClock*>(c)->now; },
                [](void* c, uint32_t ms) {
                    auto* self = static_cast<SFakeClock*>(c);
                    self->sleeps.push_back(ms);
                    self->now += ms;
                },
                this};
    }
};

// One call per window: the second call is refused (or waits) until exactly the configured window
// has passed since the first, for windows up to the longest the 32-bit milliseconds hold.
TEST(RateLimiterTest, TheWindowIsKeptAsGiven) {
    struct Case {
        int window;       // seconds, as configured
        uint32_t keptMs;  // the window the limiter applies
    };
    const Case cases[] = {{1, 1000u},
                          {3600, 3600000u},
                          {3601, 3601000u},
                          {7200, 7200000u},
                          {86400, 86400000u},
                          {4294967, 4294967000u},  // the longest window of 32-bit milliseconds
                          {4294968, 4294967000u},  // one second more is cut to it
                          {INT_MAX, 4294967000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        SFakeClock clock;
        clock.now = 123456789u;  // not 0: the first call must not depend on the start of the ticks
        CRateLimiter refuse;
        refuse.SetClock(clock.Seam());
        ASSERT_TRUE(refuse.Configure(1, 1, c.window));
        const uint32_t first = clock.now;
        EXPECT_TRUE(refuse.Acquire());
        clock.now = first + c.keptMs - 1;
        EXPECT_FALSE(refuse.Acquire());
        clock.now = first + c.keptMs;
        EXPECT_TRUE(refuse.Acquire());

        CRateLimiter wait;
        wait.SetClock(clock.Seam());
        ASSERT_TRUE(wait.Configure(2, 1, c.window));
        EXPECT_TRUE(wait.Acquire());
        clock.now += 1u;
        EXPECT_TRUE(wait.Acquire());
        ASSERT_EQ(clock.sleeps.size(), 1u);
        EXPECT_EQ(clock.sleeps[0], c.keptMs - 1u);
    }
}

}  // namespace
