// Counting semaphore of platform.h with a true maximum, on the kernel's futex word (sem_t has
// no maximum). The count is the word itself: a release is one atomic operation, and a system
// call only when a thread sleeps on the word; a woken waiter takes its unit without a lock,
// so no wake-up is followed by a second one for a lock handed over.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "support/platform/platform.h"

namespace plat {

struct Semaphore {
  std::atomic<uint32_t> count{0};    // the units; the futex word
  std::atomic<uint32_t> waiters{0};  // threads between registering and leaving a wait
  uint32_t maximum = 1;              // fixed at creation
};

namespace {

bool TryTake(Semaphore* s) {
  uint32_t c = s->count.load();
  while (c > 0) {
    if (s->count.compare_exchange_weak(c, c - 1)) return true;
  }
  return false;
}

// Sleeps while the count is 0, at most ms (kInfinite: no limit). Returns at a wake-up, a
// change of the count, a signal or the time-out; the caller looks again in every case.
void SleepWhileEmpty(Semaphore* s, uint32_t ms) {
  timespec rel{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&s->count), FUTEX_WAIT_PRIVATE, 0u,
          ms == kInfinite ? nullptr : &rel, nullptr, 0);
}

}  // namespace

Semaphore* SemaphoreCreate(uint32_t initial, uint32_t maximum) {
  if (maximum == 0 || initial > maximum) return nullptr;
  Semaphore* s = new (std::nothrow) Semaphore;
  if (s == nullptr) return nullptr;
  s->count.store(initial);
  s->maximum = maximum;
  return s;
}

void SemaphoreDestroy(Semaphore* s) { delete s; }

int SemaphoreWait(Semaphore* s, uint32_t ms) {
  if (s == nullptr) return kSemFailed;
  if (TryTake(s)) return kSemOk;
  if (ms == 0) return kSemTimeout;
  const uint64_t deadline = ms == kInfinite ? 0 : TickMs() + ms;
  for (;;) {
    // Registered before the count is looked at again: a release either sees this waiter and
    // wakes it, or came first and left its unit to be taken here (both sides sequentially
    // consistent).
    s->waiters.fetch_add(1);
    uint32_t left = kInfinite;
    if (ms != kInfinite) {
      const uint64_t now = TickMs();
      left = now < deadline ? static_cast<uint32_t>(deadline - now) : 0;
    }
    const bool taken = TryTake(s);
    if (!taken && left > 0) SleepWhileEmpty(s, left);
    s->waiters.fetch_sub(1);
    if (taken || TryTake(s)) return kSemOk;
    if (left == 0) return kSemTimeout;
  }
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
  uint32_t c = s->count.load();
  do {
    if (c >= s->maximum) return kSemFull;
  } while (!s->count.compare_exchange_weak(c, c + 1));
  // The system call only when a thread may sleep on the count.
  if (s->waiters.load() > 0)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&s->count), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  return kSemOk;
}

}  // namespace plat
