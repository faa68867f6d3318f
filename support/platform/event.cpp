// Auto- and manual-reset events of platform.h, one algorithm for every system, on a monitor
// (monitor.h: a lock and a condition variable of the process's own memory, the piece each system
// gives its own way). No kernel object: a Set or a wait that finds nobody to wake or no need to
// sleep makes no system call. Every wait counts its time on the monotonic clock.
//
// An auto-reset event keeps two counts instead of one flag: the threads that wait and the
// releases handed to them. A Set finding a waiter that no Set has released yet hands it a
// release; only a Set that finds every waiter released already (or none at all) leaves the event
// signalled, and that state holds at most one signal. So two Sets given while two threads wait
// release both, even when the second comes before the first waiter has woken. A manual-reset
// Set bumps a generation, so a waiter it released still leaves when a Reset follows before the
// waiter ran.
#include <new>

#include "support/platform/monitor.h"
#include "support/platform/platform.h"

namespace plat {

struct Event {
    Event(bool manualReset, bool initialState) : manual(manualReset), signalled(initialState) {}
    detail::Monitor mon;
    const bool manual;        // fixed at creation
    bool signalled;           // guarded by mon
    uint64_t generation = 0;  // guarded by mon; manual-reset only
    uint32_t waiters = 0;     // guarded by mon; auto-reset only: threads inside a wait
    uint32_t releases = 0;    // guarded by mon; auto-reset only: never above waiters
};

namespace {

// held (when not null) is unlocked once the caller counts as a waiter and is locked again by
// the caller after this returns, so the lock order is always held before e->mon.
bool WaitLocked(Event* e, uint32_t ms, Mutex* held) {
    if (e->manual) {
        const uint64_t gen = e->generation;
        if (held != nullptr) MutexUnlock(held);
        return e->mon.SleepUntil(ms, [&] { return e->signalled || e->generation != gen; });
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
    // A waiter leaves without a release only when none is left to take, so releases never
    // exceed waiters.
    const bool got = e->mon.SleepUntil(ms, [&] { return e->releases > 0; });
    --e->waiters;
    if (got) --e->releases;
    return got;
}

bool Wait(Event* e, uint32_t ms, Mutex* held) {
    e->mon.Lock();
    const bool got = WaitLocked(e, ms, held);
    e->mon.Unlock();
    return got;
}

}  // namespace

Event* EventCreate(bool manualReset, bool initialState) {
    return new (std::nothrow) Event(manualReset, initialState);
}

void EventDestroy(Event* e) { delete e; }

bool EventSet(Event* e) {
    if (e == nullptr) return false;
    e->mon.Lock();
    if (e->manual) {
        e->signalled = true;
        ++e->generation;
        e->mon.NotifyAll();
    } else if (e->waiters > e->releases) {
        ++e->releases;
        e->mon.NotifyOne();  // any waiter may take it; each takes one under the lock
    } else {
        e->signalled = true;
    }
    e->mon.Unlock();
    return true;
}

bool EventReset(Event* e) {
    if (e == nullptr) return false;
    e->mon.Lock();
    e->signalled = false;  // releases already handed to waiters stay theirs
    e->mon.Unlock();
    return true;
}

bool EventWait(Event* e, uint32_t ms) { return e != nullptr && Wait(e, ms, nullptr); }

bool EventWaitUnlocking(Event* e, Mutex* held, uint32_t ms) {
    if (e == nullptr) return false;  // held stays locked: nothing was waited for
    const bool signalled = Wait(e, ms, held);
    if (held != nullptr) MutexLock(held);
    return signalled;
}

uint32_t EventWaiters(Event* e) {
    if (e == nullptr) return 0;
    e->mon.Lock();
    const uint32_t n = e->manual ? 0 : e->waiters - e->releases;
    e->mon.Unlock();
    return n;
}

}  // namespace plat
