// Writer-preferring reader/writer lock of platform.h, one algorithm for both systems, on a
// monitor of the process's own memory (monitor.h; no kernel object, so under an emulator a lock
// and an unlock make no trip to its server). The systems' own reader/writer locks do not serve:
// glibc's default rwlock and std::shared_mutex let new readers pass a waiting writer, and the
// slim reader/writer lock of Windows promises no writer preference and has no timed wait.
//
// Readers and writers wait on the monitor's one condition variable; every change that may let
// somebody go wakes them all and each looks at the counters again (the lock is rarely
// contended: it guards a map that is written at an instance's creation and release).
#include <new>

#include "support/platform/monitor.h"
#include "support/platform/platform.h"

namespace plat {

struct RWLock {
    detail::Monitor mon;
    uint32_t readers = 0;         // guarded by mon: read holds
    uint32_t waitingWriters = 0;  // guarded by mon
    bool writer = false;          // guarded by mon: a writer holds the lock
};

namespace {

// Called with mon held after the lock lost a holder or a waiting writer: a waiting writer goes
// next once the lock is empty; with no writer waiting, queued readers may join the readers still
// holding it.
void WakeNext(RWLock* l) {
    if (l->writer) return;
    if (l->waitingWriters == 0 || l->readers == 0) l->mon.NotifyAll();
}

bool WriteWithin(RWLock* l, uint32_t ms) {
    l->mon.Lock();
    ++l->waitingWriters;
    const bool ok = l->mon.SleepUntil(ms, [&] { return !l->writer && l->readers == 0; });
    --l->waitingWriters;
    if (ok) {
        l->writer = true;
    } else {
        WakeNext(l);  // withdrawn: readers queued behind it may go on
    }
    l->mon.Unlock();
    return ok;
}

}  // namespace

RWLock* RWLockCreate() { return new (std::nothrow) RWLock; }

void RWLockDestroy(RWLock* l) { delete l; }

bool RWLockRead(RWLock* l) {
    if (l == nullptr) return false;
    l->mon.Lock();
    l->mon.SleepUntil(kInfinite, [&] { return !l->writer && l->waitingWriters == 0; });
    ++l->readers;
    l->mon.Unlock();
    return true;
}

bool RWLockWrite(RWLock* l) { return l != nullptr && WriteWithin(l, kInfinite); }

bool RWLockTryRead(RWLock* l) {
    if (l == nullptr) return false;
    l->mon.Lock();
    const bool ok = !l->writer && l->waitingWriters == 0;
    if (ok) ++l->readers;
    l->mon.Unlock();
    return ok;
}

bool RWLockTryWrite(RWLock* l, uint32_t ms) { return l != nullptr && WriteWithin(l, ms); }

bool RWLockUnlock(RWLock* l) {
    if (l == nullptr) return false;
    l->mon.Lock();
    bool held = true;
    if (l->writer) {
        l->writer = false;
    } else if (l->readers > 0) {
        --l->readers;
    } else {
        held = false;
    }
    if (held) WakeNext(l);
    l->mon.Unlock();
    return held;
}

}  // namespace plat
