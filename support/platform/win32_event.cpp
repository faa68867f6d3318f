// Auto- and manual-reset events of platform.h on Win32 kernel objects. Every wait's time-out is
// relative, so setting the calendar clock neither shortens nor stretches it.
//
// Manual-reset: one manual-reset event object; a Set satisfies every current waiter at once, so
// a Reset right after it takes nobody's release away.
// Auto-reset: a semaphore hands out the releases, with two counts under a critical section: the
// threads that wait and the releases handed to them and not yet taken. A Set finding a waiter that
// no Set has released yet hands it a release; only a Set that finds every waiter released already
// (or none at all) leaves the event signalled, and that state holds at most one signal. So two
// Sets given while two threads wait release both, however soon they follow each other.
#include <new>
#include <utility>

#include "support/platform/platform.h"
#include "support/platform/win32_handle.h"

namespace plat {

struct Event {
    bool manual = false;
    detail::WinHandle handle;  // manual: the event object; auto: the semaphore of releases
    CRITICAL_SECTION cs;       // auto-reset only: guards the three fields below
    bool signalled = false;    // guarded by cs
    uint32_t waiters = 0;      // guarded by cs: threads inside a wait
    uint32_t releases = 0;     // guarded by cs: semaphore units handed out, never above waiters
    Event() { InitializeCriticalSection(&cs); }
    ~Event() { DeleteCriticalSection(&cs); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
};

namespace {

class Section {
  public:
    explicit Section(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
    ~Section() { LeaveCriticalSection(cs_); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

  private:
    CRITICAL_SECTION* cs_;
};

// An auto-reset wait; held (when not null) is unlocked once the caller counts as a waiter.
bool AutoWait(Event* e, uint32_t ms, Mutex* held) {
    {
        Section g(&e->cs);
        if (held != nullptr) MutexUnlock(held);
        if (e->signalled) {
            e->signalled = false;
            return true;
        }
        if (ms == 0) return false;  // releases already handed out belong to the waiters
        ++e->waiters;
    }
    bool got = WaitForSingleObject(e->handle.Get(), ms) == WAIT_OBJECT_0;
    Section g(&e->cs);
    --e->waiters;
    if (got) {
        --e->releases;
    } else if (e->releases > e->waiters) {
        // A release came as the wait ran out; the others cannot use it all, so it is this one's.
        WaitForSingleObject(e->handle.Get(), 0);
        --e->releases;
        got = true;
    }
    return got;
}

}  // namespace

Event* EventCreate(bool manualReset, bool initialState) {
    Event* e = new (std::nothrow) Event;
    if (e == nullptr) return nullptr;
    e->manual = manualReset;
    if (manualReset) {
        e->handle = detail::WinHandle(CreateEventW(nullptr, TRUE, initialState ? TRUE : FALSE, nullptr));
    } else {
        e->signalled = initialState;
        e->handle = detail::WinHandle(CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr));
    }
    if (!e->handle) {
        delete e;
        return nullptr;
    }
    return e;
}

void EventDestroy(Event* e) { delete e; }

bool EventSet(Event* e) {
    if (e == nullptr) return false;
    if (e->manual) return SetEvent(e->handle.Get()) != 0;
    Section g(&e->cs);
    if (e->waiters > e->releases) {
        if (ReleaseSemaphore(e->handle.Get(), 1, nullptr) == 0) return false;
        ++e->releases;
    } else {
        e->signalled = true;
    }
    return true;
}

bool EventReset(Event* e) {
    if (e == nullptr) return false;
    if (e->manual) return ResetEvent(e->handle.Get()) != 0;
    Section g(&e->cs);
    e->signalled = false;  // releases already handed to waiters stay theirs
    return true;
}

// kInfinite is the system's INFINITE.
bool EventWait(Event* e, uint32_t ms) {
    if (e == nullptr) return false;
    if (e->manual) return WaitForSingleObject(e->handle.Get(), ms) == WAIT_OBJECT_0;
    return AutoWait(e, ms, nullptr);
}

bool EventWaitUnlocking(Event* e, Mutex* held, uint32_t ms) {
    if (e == nullptr) return false;  // held stays locked: nothing was waited for
    bool signalled;
    if (e->manual) {
        // A Set after the unlock keeps the event set until a Reset, so the wait still sees it.
        if (held != nullptr) MutexUnlock(held);
        signalled = WaitForSingleObject(e->handle.Get(), ms) == WAIT_OBJECT_0;
    } else {
        signalled = AutoWait(e, ms, held);
    }
    if (held != nullptr) MutexLock(held);
    return signalled;
}

uint32_t EventWaiters(Event* e) {
    if (e == nullptr || e->manual) return 0;
    Section g(&e->cs);
    return e->waiters - e->releases;
}

}  // namespace plat
