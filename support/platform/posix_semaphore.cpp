// Counting semaphore of platform.h with a true maximum, on a condition
// variable (sem_t has no maximum).
#include <new>

#include "support/platform/platform.h"
#include "support/platform/posix_wait.h"

namespace plat {

struct Semaphore {
  std::mutex m;
  std::condition_variable cv;
  uint32_t count = 0;    // guarded by m
  uint32_t maximum = 1;  // fixed at creation
  uint32_t waiters = 0;  // guarded by m: threads blocked in Wait
};

Semaphore* SemaphoreCreate(uint32_t initial, uint32_t maximum) {
  if (maximum == 0 || initial > maximum) return nullptr;
  Semaphore* s = new (std::nothrow) Semaphore;
  if (s == nullptr) return nullptr;
  s->count = initial;
  s->maximum = maximum;
  return s;
}

void SemaphoreDestroy(Semaphore* s) { delete s; }

int SemaphoreWait(Semaphore* s, uint32_t ms) {
  if (s == nullptr) return kSemFailed;
  std::unique_lock<std::mutex> lk(s->m);
  if (s->count == 0) {
    if (ms == 0) return kSemTimeout;
    ++s->waiters;
    bool ok = detail::WaitMs(s->cv, lk, ms, [&] { return s->count > 0; });
    --s->waiters;
    if (!ok) return kSemTimeout;
  }
  --s->count;
  return kSemOk;
}

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

int SemaphoreRelease(Semaphore* s) {
  if (s == nullptr) return kSemFailed;
  bool wake = false;
  {
    std::lock_guard<std::mutex> g(s->m);
    if (s->count >= s->maximum) return kSemFull;
    ++s->count;
    // Skip the wake-up call when nobody sleeps (the common case of a ring
    // that is neither empty nor full).
    wake = s->waiters > 0;
  }
  // Woken after the lock is left, so the waiter does not wake into a held
  // mutex and sleep again.
  if (wake) s->cv.notify_one();
  return kSemOk;
}

}  // namespace plat
