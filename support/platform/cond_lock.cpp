// The lock with two conditions of platform.h, for both systems: the platform's monitor
// (monitor.h) itself, behind a handle.
#include <new>

#include "support/platform/monitor.h"
#include "support/platform/platform.h"

namespace plat {

struct CondLock {
    detail::Monitor mon;
};

CondLock* CondLockCreate() { return new (std::nothrow) CondLock; }
void CondLockDestroy(CondLock* l) { delete l; }

void CondLockLock(CondLock* l) {
    if (l != nullptr) l->mon.Lock();
}

void CondLockUnlock(CondLock* l) {
    if (l != nullptr) l->mon.Unlock();
}

void CondLockSleep(CondLock* l, int which, uint32_t ms) {
    if (l != nullptr) l->mon.Sleep(ms, which == 0 ? 0 : 1);
}

void CondLockNotify(CondLock* l, int which, bool all) {
    if (l == nullptr) return;
    if (all) {
        l->mon.NotifyAll(which == 0 ? 0 : 1);
    } else {
        l->mon.NotifyOne(which == 0 ? 0 : 1);
    }
}

}  // namespace plat
