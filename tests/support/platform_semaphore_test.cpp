// The platform's counting semaphore: its maximum, waits that time out, waiters woken by a
// release, and units conserved between many sleeping waiters and releasers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/platform/platform.h"

namespace {

TEST(PlatformSemaphore, MaximumTimeOutsAndWakeUp) {
  EXPECT_EQ(plat::SemaphoreCreate(0, 0), nullptr);
  EXPECT_EQ(plat::SemaphoreCreate(3, 2), nullptr);
  EXPECT_EQ(plat::SemaphoreWait(nullptr, 0), plat::kSemFailed);
  EXPECT_EQ(plat::SemaphoreRelease(nullptr), plat::kSemFailed);
  plat::Semaphore* s = plat::SemaphoreCreate(1, 2);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(plat::SemaphoreWait(s, 0), plat::kSemOk);
  EXPECT_EQ(plat::SemaphoreWait(s, 0), plat::kSemTimeout);
  EXPECT_EQ(plat::SemaphoreWait(s, 50), plat::kSemTimeout);
  EXPECT_EQ(plat::SemaphoreRelease(s), plat::kSemOk);
  EXPECT_EQ(plat::SemaphoreRelease(s), plat::kSemOk);
  EXPECT_EQ(plat::SemaphoreRelease(s), plat::kSemFull);
  EXPECT_EQ(plat::SemaphoreWait(s, 0), plat::kSemOk);
  EXPECT_EQ(plat::SemaphoreWait(s, 0), plat::kSemOk);

  std::atomic<int> woken{-1};
  std::thread waiter([&] { woken = plat::SemaphoreWait(s, plat::kInfinite); });
  plat::SleepMs(100);
  EXPECT_EQ(woken.load(), -1) << "returned without a unit";
  EXPECT_EQ(plat::SemaphoreRelease(s), plat::kSemOk);
  waiter.join();
  EXPECT_EQ(woken.load(), plat::kSemOk);
  EXPECT_EQ(plat::SemaphoreWait(s, 0), plat::kSemTimeout) << "the unit was taken twice";
  plat::SemaphoreDestroy(s);
}

// Waiters that sleep with and without a time-out, releasers against a small maximum: every
// unit is taken exactly once and no waiter is left asleep beside a unit.
TEST(PlatformSemaphore, UnitsAreConservedBetweenSleepingWaiters) {
  constexpr int kThreads = 4;
  constexpr int kUnits = 20000;
  plat::Semaphore* s = plat::SemaphoreCreate(0, 8);
  ASSERT_NE(s, nullptr);
  std::atomic<int> taken{0};
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kUnits / kThreads; ++i) {
        if (t % 2 == 0) {
          ASSERT_EQ(plat::SemaphoreWait(s, plat::kInfinite), plat::kSemOk);
        } else {
          while (plat::SemaphoreWait(s, 5) != plat::kSemOk) {
          }
        }
        taken.fetch_add(1);
      }
    });
    threads.emplace_back([&] {
      while (released.fetch_add(1) < kUnits) {
        while (plat::SemaphoreRelease(s) != plat::kSemOk) std::this_thread::yield();  // full
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken.load(), kUnits);
  EXPECT_EQ(plat::SemaphoreWait(s, 0), plat::kSemTimeout);
  plat::SemaphoreDestroy(s);
}

}  // namespace
