// CSyncSemaphore: maximum clamping, result codes, time-outs, blocking release.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/sync/sync_semaphore.h"
#include "support/thread/sleep.h"
#include "tests/support/semaphore_gate.h"

namespace {

TEST(CSyncSemaphoreTest, MaximumIsClamped) {
  struct Case {
    int requested;
    int expected;
  };
  const Case cases[] = {{0, 32767}, {-5, 32767}, {40000, 32767}, {1024, 1024}, {1, 1}, {32767, 32767}};
  for (const Case& c : cases) {
    CSyncSemaphore s(nullptr, 0, c.requested);
    EXPECT_EQ(s.GetMaxCount(), c.expected) << c.requested;
    EXPECT_TRUE(s.IsValid());
  }
}

TEST(CSyncSemaphoreTest, ReleaseAtMaximumReportsFullAndStaysUsable) {
  CSyncSemaphore s("slots", 2, 2);
  EXPECT_STREQ(s.GetName(), "slots");
  EXPECT_EQ(s.Release(), 1);
  EXPECT_TRUE(s.IsValid());
  EXPECT_EQ(s.TryWait(), 0);
  EXPECT_EQ(s.TryWait(), 0);
  EXPECT_EQ(s.TryWait(), 2);
  EXPECT_EQ(s.Release(), 0);
  EXPECT_EQ(s.Wait(), 0);
}

TEST(CSyncSemaphoreTest, TimedWaitCodes) {
  CSyncSemaphore s(nullptr, 1, 10);
  EXPECT_EQ(s.TimedWait(-1), 3);  // negative: at once, even with a unit free
  EXPECT_EQ(s.TimedWait(0), 0);
  EXPECT_EQ(s.TimedWait(0), 1);
  EXPECT_EQ(s.TimedWait(100), 1);
}

TEST(CSyncSemaphoreTest, MissingSemaphoreCodes) {
  CSyncSemaphore s(nullptr, 5, 3);  // initial above the maximum: not created
  EXPECT_FALSE(s.IsValid());
  EXPECT_EQ(s.Wait(), 3);
  EXPECT_EQ(s.TimedWait(10), 3);
  EXPECT_EQ(s.TryWait(), 3);
  EXPECT_EQ(s.Release(), 2);
  CSyncSemaphore closed(nullptr, 1, 3);
  closed.Close();
  EXPECT_EQ(closed.TryWait(), 3);
  EXPECT_EQ(closed.Release(), 2);
}

TEST(CSyncSemaphoreTest, DrainEmptiesTheCount) {
  CSyncSemaphore s(nullptr, 7, 10);
  s.Drain();
  EXPECT_EQ(s.TryWait(), 2);
}

TEST(CSyncSemaphoreTest, TakeUpToTakesWhatIsThereAtMostMax) {
  CSyncSemaphore s(nullptr, 5, 10);
  struct Case {
    int max, taken;
  };
  for (const Case& c : {Case{3, 3}, Case{0, 0}, Case{-1, 0}, Case{10, 2}, Case{1, 0}}) EXPECT_EQ(s.TakeUpTo(c.max), c.taken) << c.max;
  EXPECT_EQ(s.TryWait(), 2);
  EXPECT_EQ(s.Release(), 0);
  EXPECT_EQ(s.TimedWait(0), 0) << "a unit given back after the count reached 0";
  CSyncSemaphore closed(nullptr, 3, 10);
  closed.Close();
  EXPECT_EQ(closed.TakeUpTo(5), 0);
}

TEST(CSyncSemaphoreTest, BlockedWaiterWakesOnRelease) {
  CSyncSemaphore s(nullptr, 0, 1);
  int result = -1;
  std::thread t([&] { result = s.TimedWait(20000); });
  SleepMs(100);
  EXPECT_EQ(s.Release(), 0);
  t.join();
  EXPECT_EQ(result, 0);
}

}  // namespace

namespace {

// A waiter that timed out withdraws: the next Release is a unit for the next taker, not a
// wake-up owed to a thread that has gone.
TEST(CSyncSemaphoreTest, TimedOutWaiterLeavesNoDebt) {
  CSyncSemaphore s(nullptr, 0, 2);
  EXPECT_EQ(s.TimedWait(50), 1);
  EXPECT_EQ(s.Release(), 0);
  EXPECT_EQ(s.TryWait(), 0);
  EXPECT_EQ(s.TryWait(), 2);
  EXPECT_EQ(s.Release(), 0);
  EXPECT_EQ(s.Release(), 0);
  EXPECT_EQ(s.Release(), 1);  // the maximum holds after the waits too
}

// Producers and consumers through one semaphore, the consumers often asleep: every unit
// released is taken exactly once, none is lost or made up.
void UnitsAreConservedWith(int spinChecks, int spinPauses) {
  constexpr int kThreads = 4;
  constexpr int kUnits = 20000;
  CSyncSemaphore s(nullptr, 0, 64);
  s.SetSpinChecks(spinChecks, spinPauses);
  std::atomic<int> taken{0};
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (taken.load() < kUnits) {
        if (s.TimedWait(20) == 0) taken.fetch_add(1);
      }
    });
    threads.emplace_back([&] {
      while (released.fetch_add(1) < kUnits) {
        while (s.Release() != 0) std::this_thread::yield();  // full: wait for a taker
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken.load(), kUnits);
  EXPECT_EQ(s.TryWait(), 2);
}

// With the default spin, and with waiters that look at the count only every 256 pauses (the
// producers of a full event queue).
TEST(CSyncSemaphoreTest, UnitsAreConservedAcrossSleepingWaiters) {
  struct Spin {
    int checks;
    int pauses;
  };
  for (const Spin spin : {Spin{CSyncSemaphore::kDefaultSpinChecks, 1}, Spin{16, 256}}) {
    SCOPED_TRACE(spin.pauses);
    UnitsAreConservedWith(spin.checks, spin.pauses);
  }
}

// The schedule that once left a timed wait blocked until some later release: waiter A sleeps
// with a time-out; a release adds its unit and is held before it wakes anybody; A's time runs
// out; waiter B arrives while the release is still held. Both waits must end by their own
// time-outs (plus a generous margin) while the release is held, and the one unit is taken once.
TEST(CSyncSemaphoreTest, TimedWaitsEndWhileAReleaseIsHeldBetweenItsSteps) {
  constexpr int kWaitMs = 100;
  CSyncSemaphore s(nullptr, 0, 4);
  s.SetSpinChecks(0);
  int a = -1, b = -1, released = -1;
  {
    semgate::Gate gate(semgate::Gate::kBeforeWake);
    semgate::Runner waiterA([&] { a = s.TimedWait(kWaitMs); });
    while (!s.HasWaiter()) SleepMs(1);
    gate.Arm();
    semgate::Runner releaser([&] { released = s.Release(); });
    ASSERT_TRUE(gate.WaitReached());
    SleepMs(3 * kWaitMs);  // A's time is up
    semgate::Runner waiterB([&] { b = s.TimedWait(kWaitMs); });
    EXPECT_TRUE(waiterA.Ended(semgate::kPastTimeOut)) << "A outlived its time-out";
    EXPECT_TRUE(waiterB.Ended(semgate::kPastTimeOut)) << "B outlived its time-out";
    gate.Open();
  }
  EXPECT_EQ(released, 0);
  EXPECT_TRUE((a == 0 && b == 1) || (a == 1 && b == 0)) << "a " << a << ", b " << b;
  EXPECT_EQ(s.TryWait(), 2) << "a unit made up";
}

}  // namespace
