// Auto- and manual-reset events of platform.h on a condition variable.
//
// An auto-reset event keeps two counts instead of one flag: the threads that
// wait and the releases handed to them. A Set finding a waiter that no Set has
// released yet hands it a release; only a Set that finds every waiter released
// already (or none at all) leaves the event signalled, and that state holds at
// most one signal. So two Sets given while two threads wait release both, even
// when the second comes before the first waiter has woken.
#include <new>

#include "support/platform/platform.h"
#include "support/platform/posix_wait.h"

namespace plat {

struct Event {
  std::mutex m;
  std::condition_variable cv;
  bool manual = false;     // fixed at creation
  bool signalled = false;  // guarded by m
  // Guarded by m. Bumped by every Set of a manual-reset event so that a
  // waiter released by Set still leaves when a Reset follows before it ran.
  uint64_t generation = 0;
  // Guarded by m; auto-reset only. Threads inside a wait, and the releases
  // that Sets handed to them and no waiter has taken yet (never above waiters).
  uint32_t waiters = 0;
  uint32_t releases = 0;
};

Event* EventCreate(bool manualReset, bool initialState) {
  Event* e = new (std::nothrow) Event;
  if (e == nullptr) return nullptr;
  e->manual = manualReset;
  e->signalled = initialState;
  return e;
}

void EventDestroy(Event* e) { delete e; }

bool EventSet(Event* e) {
  if (e == nullptr) return false;
  std::lock_guard<std::mutex> g(e->m);
  if (e->manual) {
    e->signalled = true;
    ++e->generation;
    e->cv.notify_all();
  } else if (e->waiters > e->releases) {
    ++e->releases;
    e->cv.notify_one();  // any waiter may take it; each takes one under m
  } else {
    e->signalled = true;
  }
  return true;
}

bool EventReset(Event* e) {
  if (e == nullptr) return false;
  std::lock_guard<std::mutex> g(e->m);
  e->signalled = false;  // releases already handed to waiters stay theirs
  return true;
}

namespace {

// The wait itself, with lk held on e->m; held (when not null) is unlocked
// once the caller counts as a waiter and locked again after lk is dropped, so
// the lock order is always held before e->m.
bool WaitLocked(Event* e, std::unique_lock<std::mutex>& lk, uint32_t ms, Mutex* held) {
  if (e->manual) {
    const uint64_t gen = e->generation;
    if (held != nullptr) MutexUnlock(held);
    return detail::WaitMs(e->cv, lk, ms, [&] { return e->signalled || e->generation != gen; });
  }
  if (e->signalled) {
    e->signalled = false;
    if (held != nullptr) MutexUnlock(held);
    return true;
  }
  if (ms == 0) {  // releases already handed out belong to the waiters
    if (held != nullptr) MutexUnlock(held);
    return false;
  }
  ++e->waiters;  // counted before held is unlocked: a Set after the unlock finds this waiter
  if (held != nullptr) MutexUnlock(held);
  // A waiter leaves without a release only when none is left to take, so
  // releases never exceed waiters.
  bool got = detail::WaitMs(e->cv, lk, ms, [&] { return e->releases > 0; });
  --e->waiters;
  if (got) --e->releases;
  return got;
}

}  // namespace

bool EventWait(Event* e, uint32_t ms) {
  if (e == nullptr) return false;
  std::unique_lock<std::mutex> lk(e->m);
  return WaitLocked(e, lk, ms, nullptr);
}

bool EventWaitUnlocking(Event* e, Mutex* held, uint32_t ms) {
  if (e == nullptr) {
    return false;  // held stays locked: nothing was waited for
  }
  bool signalled;
  {
    std::unique_lock<std::mutex> lk(e->m);
    signalled = WaitLocked(e, lk, ms, held);
  }
  if (held != nullptr) MutexLock(held);
  return signalled;
}

uint32_t EventWaiters(Event* e) {
  if (e == nullptr) return 0;
  std::lock_guard<std::mutex> g(e->m);
  return e->manual ? 0 : e->waiters - e->releases;
}

}  // namespace plat
