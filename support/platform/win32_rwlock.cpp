// Writer-preferring reader/writer lock of platform.h from kernel objects: a mutex that guards the
// counters, a manual-reset "no writer" event (set while no writer waits or holds the lock) and a
// manual-reset "no holder" event (set while nobody holds it). A reader waits for the mutex and "no
// writer" together, a writer for the mutex and "no holder" together; the system takes both at
// once or neither, so a reader never slips in between. (The slim reader/writer lock of the system
// promises no writer preference and has no timed wait.)
#include <new>

#include "support/platform/platform.h"
#include "support/platform/win32_handle.h"

namespace plat {

struct RWLock {
    detail::WinHandle mutex;
    detail::WinHandle noWriter;
    detail::WinHandle noHolder;
    uint32_t holders = 0;         // guarded by mutex: readers, or 1 for the writer
    uint32_t waitingWriters = 0;  // guarded by mutex
    bool writer = false;          // guarded by mutex: a writer holds the lock
};

namespace {

// Holds the counters' mutex for the scope (an infinite wait on a private mutex that every holder
// releases before it returns).
class CounterGuard {
  public:
    explicit CounterGuard(RWLock* l)
        : l_(l), held_(WaitForSingleObject(l->mutex.Get(), INFINITE) == WAIT_OBJECT_0) {}
    ~CounterGuard() {
        if (held_) ReleaseMutex(l_->mutex.Get());
    }
    bool Held() const { return held_; }
    CounterGuard(const CounterGuard&) = delete;
    CounterGuard& operator=(const CounterGuard&) = delete;

  private:
    RWLock* l_;
    bool held_;
};

bool WriteWithin(RWLock* l, DWORD ms) {
    {
        CounterGuard g(l);
        if (!g.Held()) return false;
        if (l->waitingWriters++ == 0) ResetEvent(l->noWriter.Get());
    }
    HANDLE both[2] = {l->mutex.Get(), l->noHolder.Get()};
    const DWORD r = WaitForMultipleObjects(2, both, TRUE, ms);
    if (r != WAIT_OBJECT_0 && r != WAIT_OBJECT_0 + 1) {
        // Withdrawn: once no writer waits or holds the lock, the readers queued behind us go on.
        CounterGuard g(l);
        if (g.Held() && --l->waitingWriters == 0 && !l->writer) SetEvent(l->noWriter.Get());
        return false;
    }
    --l->waitingWriters;
    ++l->holders;
    l->writer = true;
    ResetEvent(l->noWriter.Get());
    ResetEvent(l->noHolder.Get());
    ReleaseMutex(l->mutex.Get());
    return true;
}

void AddReader(RWLock* l) {
    ++l->holders;
    ResetEvent(l->noHolder.Get());
}

}  // namespace

RWLock* RWLockCreate() {
    RWLock* l = new (std::nothrow) RWLock;
    if (l == nullptr) return nullptr;
    l->mutex = detail::WinHandle(CreateMutexW(nullptr, FALSE, nullptr));
    l->noWriter = detail::WinHandle(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    l->noHolder = detail::WinHandle(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    if (!l->mutex || !l->noWriter || !l->noHolder) {
        delete l;
        return nullptr;
    }
    return l;
}

void RWLockDestroy(RWLock* l) { delete l; }

bool RWLockRead(RWLock* l) {
    if (l == nullptr) return false;
    HANDLE both[2] = {l->mutex.Get(), l->noWriter.Get()};
    const DWORD r = WaitForMultipleObjects(2, both, TRUE, INFINITE);
    if (r != WAIT_OBJECT_0 && r != WAIT_OBJECT_0 + 1) return false;
    AddReader(l);
    ReleaseMutex(l->mutex.Get());
    return true;
}

bool RWLockWrite(RWLock* l) { return l != nullptr && WriteWithin(l, INFINITE); }

bool RWLockTryRead(RWLock* l) {
    if (l == nullptr) return false;
    CounterGuard g(l);
    if (!g.Held() || l->writer || l->waitingWriters > 0) return false;
    AddReader(l);
    return true;
}

bool RWLockTryWrite(RWLock* l, uint32_t ms) { return l != nullptr && WriteWithin(l, ms); }

bool RWLockUnlock(RWLock* l) {
    if (l == nullptr) return false;
    CounterGuard g(l);
    if (!g.Held() || l->holders == 0) return false;
    if (l->writer) {
        l->writer = false;
        if (l->waitingWriters == 0) SetEvent(l->noWriter.Get());
    }
    if (--l->holders == 0) SetEvent(l->noHolder.Get());
    return true;
}

}  // namespace plat
