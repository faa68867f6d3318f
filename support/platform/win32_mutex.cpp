// Recursive, owner-checked mutex of platform.h on a Win32 critical section (recursive itself); the
// owner is tracked so that an unlock by another thread is refused before it reaches the section.
#include <atomic>
#include <new>

#include "support/platform/platform.h"
#include "support/platform/win32_handle.h"

namespace plat {

struct Mutex {
    CRITICAL_SECTION cs;
    // The owner's thread id, 0 while free. Written only by the owner while it holds cs; read by
    // any thread, which can match it only when it owns cs.
    std::atomic<uint32_t> owner{0};
    uint32_t depth = 0;  // guarded by cs: the owner's nesting depth
    Mutex() { InitializeCriticalSection(&cs); }
    ~Mutex() { DeleteCriticalSection(&cs); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
};

Mutex* MutexCreate() { return new (std::nothrow) Mutex; }

void MutexDestroy(Mutex* m) { delete m; }

namespace {
void Enter(Mutex* m) {
    if (m->depth++ == 0) m->owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
}
}  // namespace

void MutexLock(Mutex* m) {
    if (m == nullptr) return;
    EnterCriticalSection(&m->cs);
    Enter(m);
}

bool MutexTryLock(Mutex* m) {
    if (m == nullptr || TryEnterCriticalSection(&m->cs) == 0) return false;
    Enter(m);
    return true;
}

bool MutexUnlock(Mutex* m) {
    // Leaving a section that the caller does not own is undefined for the system: refused here.
    if (m == nullptr || m->owner.load(std::memory_order_relaxed) != GetCurrentThreadId()) return false;
    if (--m->depth == 0) m->owner.store(0, std::memory_order_relaxed);
    LeaveCriticalSection(&m->cs);
    return true;
}

}  // namespace plat
