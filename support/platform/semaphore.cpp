// Counting semaphore of platform.h, one algorithm for every system: the count is one atomic word
// of the process's memory, with a true maximum. Taking a unit that is there and a release that
// finds nobody asleep are each one atomic operation, with no system call (and, under an
// emulator, no trip to its server); only a waiter that finds no unit sleeps on the word
// (word_wait.h: the one piece each system gives its own way), and only a release that sees a
// registered waiter wakes one.
//
// A wake-up carries no unit: a woken waiter takes a unit from the word like anybody else, and
// when another thread came first it sleeps again for the rest of its time. So no unit is ever
// owed to a particular thread, nothing can take a wake-up that another waiter counted on, and
// every timed wait ends at its deadline whatever the releases do.
#include <atomic>
#include <new>

#include "support/platform/platform.h"
#include "support/platform/semaphore_seam.h"
#include "support/platform/word_wait.h"

namespace plat {

// A line of its own: both words are written by both sides of a busy queue, and a neighbour on
// the heap (the queue's other semaphore) would be dragged between processors with them.
struct alignas(64) Semaphore {
    std::atomic<uint32_t> count{0};    // the units; the word that waiters sleep on
    std::atomic<uint32_t> waiters{0};  // threads between registering and leaving a wait
    uint32_t maximum = 1;              // fixed at creation
};

namespace {

std::atomic<const detail::SemaphoreSeam*> g_seam{nullptr};

bool TryTake(Semaphore* s) {
    uint32_t c = s->count.load();
    while (c > 0) {
        if (s->count.compare_exchange_weak(c, c - 1)) return true;
    }
    return false;
}

}  // namespace

namespace detail {
void SetSemaphoreSeam(const SemaphoreSeam* seam) { g_seam.store(seam); }
}  // namespace detail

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
        // consistent). The sleep itself compares the word with 0 inside the system, so a release
        // between this look and the sleep ends the sleep at once.
        s->waiters.fetch_add(1);
        uint32_t left = kInfinite;
        if (ms != kInfinite) {
            const uint64_t now = TickMs();
            left = now < deadline ? static_cast<uint32_t>(deadline - now) : 0;
        }
        const bool taken = TryTake(s);
        if (!taken && left > 0) {
            const detail::SemaphoreSeam* seam = g_seam.load(std::memory_order_relaxed);
            if (seam != nullptr && seam->beforeSleep != nullptr) seam->beforeSleep(seam->arg);
            detail::WordWait(&s->count, 0, left);
        }
        s->waiters.fetch_sub(1);
        if (taken || TryTake(s)) return kSemOk;
        if (left == 0) return kSemTimeout;
    }
}

uint32_t SemaphoreTakeUpTo(Semaphore* s, uint32_t max) {
    if (s == nullptr || max == 0) return 0;
    uint32_t c = s->count.load(std::memory_order_relaxed);
    while (c > 0) {
        const uint32_t take = c < max ? c : max;
        if (s->count.compare_exchange_weak(c, c - take, std::memory_order_acquire, std::memory_order_relaxed))
            return take;
    }
    return 0;
}

bool SemaphoreHasWaiter(const Semaphore* s) {
    return s != nullptr && s->waiters.load(std::memory_order_relaxed) > 0;
}

int SemaphoreRelease(Semaphore* s) { return SemaphoreReleaseMany(s, 1); }

int SemaphoreReleaseMany(Semaphore* s, uint32_t n) {
    if (s == nullptr) return kSemFailed;
    if (n == 0) return kSemOk;
    uint32_t c = s->count.load();
    do {
        if (c >= s->maximum || n > s->maximum - c) return kSemFull;
    } while (!s->count.compare_exchange_weak(c, c + n));
    const detail::SemaphoreSeam* seam = g_seam.load(std::memory_order_relaxed);
    if (seam != nullptr && seam->beforeWake != nullptr) seam->beforeWake(seam->arg);
    // The system call only when a thread may sleep on the count; one wake per unit at most, as
    // many single releases would give (a woken waiter that finds no unit sleeps again).
    const uint32_t waiting = s->waiters.load();
    for (uint32_t i = 0; i < n && i < waiting; ++i) detail::WordWakeOne(&s->count);
    return kSemOk;
}

// The same instruction on both systems' compilers (Windows calls it YieldProcessor).
void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace plat
