// The platform's counting semaphore: its maximum, waits that time out, waiters woken by a
// release, units conserved between many sleeping waiters and releasers, and the interleavings
// that a count in one word must survive, replayed one step at a time through the seam: a
// release (and its wake) between a waiter's look at the count and its sleep, and a time-out
// that races a release.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/platform/platform.h"
#include "tests/support/semaphore_gate.h"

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

// A release of several adds them all or, past the maximum, none; every sleeping waiter it has
// a unit for wakes.
TEST(PlatformSemaphore, ReleaseManyAddsAllOrNoneAndWakesAWaiterPerUnit) {
  EXPECT_EQ(plat::SemaphoreReleaseMany(nullptr, 2), plat::kSemFailed);
  plat::Semaphore* s = plat::SemaphoreCreate(1, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(plat::SemaphoreReleaseMany(s, 4), plat::kSemFull);  // 1 + 4 > 4: nothing added
  EXPECT_EQ(plat::SemaphoreTakeUpTo(s, 10), 1u);
  EXPECT_EQ(plat::SemaphoreReleaseMany(s, 0), plat::kSemOk);
  EXPECT_EQ(plat::SemaphoreTakeUpTo(s, 10), 0u);

  constexpr int kWaiters = 3;
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i)
    waiters.emplace_back([&] {
      if (plat::SemaphoreWait(s, 60000) == plat::kSemOk) woken.fetch_add(1);
    });
  plat::SleepMs(100);
  EXPECT_EQ(woken.load(), 0);
  EXPECT_EQ(plat::SemaphoreReleaseMany(s, 4), plat::kSemOk);
  // Long before the waits' time-out (which would take the units without a wake).
  for (int i = 0; i < 10000 && woken.load() < kWaiters; ++i) plat::SleepMs(1);
  EXPECT_EQ(woken.load(), kWaiters) << "a waiter it had a unit for was not woken";
  for (auto& t : waiters) t.join();
  EXPECT_EQ(plat::SemaphoreTakeUpTo(s, 10), 1u) << "the fourth unit stays";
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

// The waiter has looked (no unit), registered and is about to sleep when the release adds its
// unit and wakes nobody (nobody sleeps yet): the sleep must see the unit and end, not wait for a
// wake-up that has already gone.
TEST(PlatformSemaphore, AReleaseBetweenTheLookAndTheSleepIsNotMissed) {
  plat::Semaphore* s = plat::SemaphoreCreate(0, 4);
  ASSERT_NE(s, nullptr);
  int result = -1;
  {
    semgate::Gate gate(semgate::Gate::kBeforeSleep);
    gate.Arm();
    semgate::Runner waiter([&] { result = plat::SemaphoreWait(s, plat::kInfinite); });
    ASSERT_TRUE(gate.WaitReached());
    EXPECT_EQ(plat::SemaphoreRelease(s), plat::kSemOk);
    gate.Open();
    EXPECT_TRUE(waiter.Ended(semgate::kPastTimeOut)) << "the waiter sleeps beside its unit";
    if (!waiter.Ended(std::chrono::seconds(0))) {
      EXPECT_EQ(plat::SemaphoreRelease(s), plat::kSemOk);  // let it end
    }
  }
  EXPECT_EQ(result, plat::kSemOk);
  EXPECT_EQ(plat::SemaphoreWait(s, 0), plat::kSemTimeout);
  plat::SemaphoreDestroy(s);
}

// A time-out racing a release, one schedule per row: the waiter held before its sleep until its
// time is up, or the release held between its unit and its wake while the waiter's time runs out.
// Either way the wait ends by its time-out (plus a generous margin) while the other side is still
// held, and the unit is counted once: taken by the waiter, or left for the next taker.
TEST(PlatformSemaphore, ATimeOutRacingAReleaseEndsInTimeAndKeepsTheUnit) {
  constexpr uint32_t kWaitMs = 100;
  struct Case {
    semgate::Gate::Step held;
    bool releaseFirst;  // the release comes while the waiter is held (else the waiter waits first)
  };
  for (const Case& c : {Case{semgate::Gate::kBeforeSleep, true}, Case{semgate::Gate::kBeforeWake, false}}) {
    SCOPED_TRACE(c.held == semgate::Gate::kBeforeSleep ? "waiter held before its sleep" : "release held before its wake");
    plat::Semaphore* s = plat::SemaphoreCreate(0, 4);
    ASSERT_NE(s, nullptr);
    int waited = -1;
    int released = -1;
    {
      semgate::Gate gate(c.held);
      gate.Arm();
      semgate::Runner waiter([&] { waited = plat::SemaphoreWait(s, kWaitMs); });
      if (c.releaseFirst) {
        ASSERT_TRUE(gate.WaitReached());
        plat::SleepMs(2 * kWaitMs);  // the waiter's time is up before it sleeps
        released = plat::SemaphoreRelease(s);
        gate.Open();
        EXPECT_TRUE(waiter.Ended(semgate::kPastTimeOut));
      } else {
        while (!plat::SemaphoreHasWaiter(s)) plat::SleepMs(1);
        semgate::Runner releaser([&] { released = plat::SemaphoreRelease(s); });
        ASSERT_TRUE(gate.WaitReached());
        EXPECT_TRUE(waiter.Ended(semgate::kPastTimeOut)) << "the wait outlived its time-out";
        gate.Open();
      }
    }
    EXPECT_EQ(released, plat::kSemOk);
    const int left = plat::SemaphoreWait(s, 0) == plat::kSemOk ? 1 : 0;
    EXPECT_EQ((waited == plat::kSemOk ? 1 : 0) + left, 1) << "waited " << waited;
    EXPECT_TRUE(waited == plat::kSemOk || waited == plat::kSemTimeout) << waited;
    plat::SemaphoreDestroy(s);
  }
}

}  // namespace
