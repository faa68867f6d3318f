// Events: auto-reset wakes exactly one waiter, manual reset wakes all,
// infinite waits, and the mutex/section condition variants.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "support/sync/gevent.h"
#include "support/sync/mutex_event.h"
#include "support/sync/section_lock.h"
#include "support/thread/sleep.h"

namespace {

// Waits (in 1 ms steps, up to 10 s) until counter reaches n.
bool WaitCount(const std::atomic<int>& counter, int n) {
  for (int i = 0; i < 10000 && counter.load() < n; ++i) SleepMs(1);
  return counter.load() >= n;
}

TEST(CGEventTest, AutoResetReleasesExactlyOneOfTwoWaiters) {
  CGEvent ev(false, false);
  std::atomic<int> woken{0};
  auto waiter = [&] {
    if (ev.Wait(20000)) ++woken;
  };
  std::thread a(waiter), b(waiter);
  SleepMs(100);  // let both block
  ASSERT_TRUE(ev.Set());
  ASSERT_TRUE(WaitCount(woken, 1));
  SleepMs(200);
  EXPECT_EQ(woken.load(), 1);  // the signal was consumed by one waiter
  ASSERT_TRUE(ev.Set());
  ASSERT_TRUE(WaitCount(woken, 2));
  a.join();
  b.join();
  EXPECT_FALSE(ev.TryWait());
}

TEST(CGEventTest, AutoResetStaysSignalledUntilOneWait) {
  CGEvent ev(false, false);
  EXPECT_FALSE(ev.TryWait());
  ev.Set();
  ev.Set();  // a second Set does not count twice
  EXPECT_TRUE(ev.Wait(0));
  EXPECT_FALSE(ev.Wait(0));
  CGEvent initially(true, false);
  EXPECT_TRUE(initially.TryWait());
  EXPECT_FALSE(initially.TryWait());
}

TEST(CGEventTest, ManualResetReleasesAllUntilReset) {
  CGEvent ev(false, true);
  std::atomic<int> woken{0};
  auto waiter = [&] {
    if (ev.Wait(20000)) ++woken;
  };
  std::thread a(waiter), b(waiter), c(waiter);
  SleepMs(100);
  ev.Set();
  ASSERT_TRUE(WaitCount(woken, 3));
  a.join();
  b.join();
  c.join();
  EXPECT_TRUE(ev.TryWait());
  EXPECT_TRUE(ev.TryWait());  // stays set
  ev.Reset();
  EXPECT_FALSE(ev.Wait(50));
}

TEST(CGEventTest, SetThenResetStillReleasesBlockedWaiter) {
  CGEvent ev(false, true);
  std::atomic<int> woken{0};
  std::thread a([&] {
    if (ev.Wait(20000)) ++woken;
  });
  SleepMs(100);
  ev.Set();
  ev.Reset();
  ASSERT_TRUE(WaitCount(woken, 1));
  a.join();
}

TEST(CGEventTest, InfiniteWaitReturnsOnSet) {
  CGEvent ev(false, false);
  std::atomic<int> woken{0};
  std::thread a([&] {
    if (ev.Wait(0xFFFFFFFFu)) ++woken;
  });
  SleepMs(100);
  EXPECT_EQ(woken.load(), 0);
  ev.Set();
  ASSERT_TRUE(WaitCount(woken, 1));
  a.join();
}

TEST(CMutexEventTest, SignalBeforeWaitIsKept) {
  CMutexEvent me;
  me.Lock();
  me.Signal();
  me.Wait();                         // returns at once
  EXPECT_FALSE(me.TimedWait(100));   // no new signal
  EXPECT_EQ(me.TryLock(), 1);        // held again after the wait (recursive)
  me.Unlock();
  me.Unlock();
}

TEST(CMutexEventTest, WaitReleasesTheMutexWhileBlocked) {
  CMutexEvent me;
  std::atomic<int> done{0};
  me.Lock();
  std::thread t([&] {
    me.Lock();  // possible only while the main thread waits
    me.Signal();
    me.Unlock();
    ++done;
  });
  EXPECT_TRUE(me.TimedWait(20000));
  me.Unlock();
  t.join();
  EXPECT_EQ(done.load(), 1);
}

TEST(CSectionEventTest, SignalBeforeWaitIsKept) {
  CSectionEvent se;
  se.Lock();
  se.Signal();
  se.Wait();
  EXPECT_FALSE(se.TimedWait(50));
  se.Unlock();
}

// The three auto-reset kinds behind one face: Wait (up to 20 s), two Signals
// given back to back, and whether both waiters are known to wait.
struct TwoWaiterSubject {
  virtual ~TwoWaiterSubject() = default;
  virtual bool Wait() = 0;
  virtual void SignalTwice() = 0;
  virtual bool BothWaiting() = 0;
};

struct GEventSubject : TwoWaiterSubject {
  CGEvent ev{false, false};
  bool Wait() override { return ev.Wait(20000); }
  void SignalTwice() override {
    ev.Set();
    ev.Set();
  }
  bool BothWaiting() override { return ev.Waiting() == 2; }
};

// A waiter counts itself under the lock and then waits, which unlocks; so a
// signaller that holds the lock and sees the count 2 knows both have unlocked
// in Wait, as a condition's signaller does.
template <class Ev>
struct LockedSubject : TwoWaiterSubject {
  Ev ev;
  int entered = 0;  // guarded by ev's lock
  bool Wait() override {
    ev.Lock();
    ++entered;
    bool got = ev.TimedWait(20000);
    ev.Unlock();
    return got;
  }
  void SignalTwice() override {
    ev.Lock();
    ev.Signal();
    ev.Signal();
    ev.Unlock();
  }
  bool BothWaiting() override {
    ev.Lock();
    bool both = entered == 2;
    ev.Unlock();
    return both;
  }
};

TEST(AutoResetEventTest, TwoSignalsReleaseTwoWaiters) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TwoWaiterSubject>()> make;
  };
  const Case cases[] = {
      {"CGEvent", [] { return std::make_unique<GEventSubject>(); }},
      {"CMutexEvent", [] { return std::make_unique<LockedSubject<CMutexEvent>>(); }},
      {"CSectionEvent", [] { return std::make_unique<LockedSubject<CSectionEvent>>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TwoWaiterSubject> subject = c.make();
    std::atomic<int> woken{0};
    auto waiter = [&] {
      if (subject->Wait()) ++woken;
    };
    std::thread a(waiter), b(waiter);
    for (int i = 0; i < 20000 && !subject->BothWaiting(); ++i) SleepMs(1);
    EXPECT_TRUE(subject->BothWaiting());
    subject->SignalTwice();
    EXPECT_TRUE(WaitCount(woken, 2));
    a.join();
    b.join();
  }
}

TEST(CMUTEXTest, RecursiveAndOwnedByTheLockingThread) {
  CMUTEX m;
  m.Lock();
  EXPECT_EQ(m.TryLock(), 1);
  int other = -2;
  std::thread([&] { other = m.TryLock(); }).join();
  EXPECT_EQ(other, 0);
  std::thread([&] { m.Unlock(); }).join();  // refused: not the owner
  std::thread([&] { other = m.TryLock(); }).join();
  EXPECT_EQ(other, 0);
  m.Unlock();
  m.Unlock();
  std::thread([&] {
    other = m.TryLock();
    if (other == 1) m.Unlock();
  }).join();
  EXPECT_EQ(other, 1);
}

}  // namespace
