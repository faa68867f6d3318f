// CRateLimiter: refusing and waiting modes, switched-off configurations and
// the clamped window.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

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
    // INT_MAX seconds would overflow the millisecond arithmetic; clamped to an
    // hour it still refuses the second call.
    ASSERT_TRUE(limiter.Configure(1, 1, INT_MAX));
    EXPECT_TRUE(limiter.Acquire());
    EXPECT_FALSE(limiter.Acquire());
    ASSERT_TRUE(limiter.Configure(0, 0, 1));
    EXPECT_TRUE(limiter.Acquire());
}

}  // namespace
