// Auto- and manual-reset events of platform.h on a condition variable.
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
  } else if (!e->signalled) {
    e->signalled = true;
    e->cv.notify_one();  // the woken waiter consumes the signal under m
  }
  return true;
}

bool EventReset(Event* e) {
  if (e == nullptr) return false;
  std::lock_guard<std::mutex> g(e->m);
  e->signalled = false;
  return true;
}

bool EventWait(Event* e, uint32_t ms) {
  if (e == nullptr) return false;
  std::unique_lock<std::mutex> lk(e->m);
  if (e->manual) {
    const uint64_t gen = e->generation;
    return detail::WaitMs(e->cv, lk, ms, [&] { return e->signalled || e->generation != gen; });
  }
  if (!detail::WaitMs(e->cv, lk, ms, [&] { return e->signalled; })) return false;
  e->signalled = false;
  return true;
}

}  // namespace plat
