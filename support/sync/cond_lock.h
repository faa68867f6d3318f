// CCondLock: a plain lock with two condition variables on it, in the process's own memory on
// every system (plat::CondLock): taking a free lock, leaving it with nobody waiting and a notice
// that finds no sleeper make no system call, where the standard library's mutex and condition
// variable of the Windows build go through kernel objects. Meets the standard's BasicLockable
// requirement (lock/unlock), so std::lock_guard and std::unique_lock hold it.
//
// Thread-safe; not copyable; not recursive. Without memory at construction (IsValid false) the
// lock and the sleeps do nothing, so a user checks IsValid before it shares the object.
#ifndef ZV_SUPPORT_SYNC_COND_LOCK_H
#define ZV_SUPPORT_SYNC_COND_LOCK_H

#include <cstdint>

#include "support/platform/platform.h"
#include "support/thread/thread_annotations.h"

class ZV_CAPABILITY("mutex") CCondLock {
  public:
    CCondLock() : m_handle(plat::CondLockCreate()) {}
    ~CCondLock() { plat::CondLockDestroy(m_handle); }
    CCondLock(const CCondLock&) = delete;
    CCondLock& operator=(const CCondLock&) = delete;

    bool IsValid() const { return m_handle != nullptr; }
    void lock() ZV_ACQUIRE() { plat::CondLockLock(m_handle); }
    void unlock() ZV_RELEASE() { plat::CondLockUnlock(m_handle); }
    // With the lock held: sleeps on condition which (0 or 1) until a notice, ms (plat::kInfinite:
    // no limit) or spuriously; held again on return.
    void Sleep(int which, std::uint32_t ms) ZV_REQUIRES(this) { plat::CondLockSleep(m_handle, which, ms); }
    void NotifyOne(int which) { plat::CondLockNotify(m_handle, which, false); }
    void NotifyAll(int which) { plat::CondLockNotify(m_handle, which, true); }

  private:
    plat::CondLock* m_handle;  // fixed at construction; may be null
};

// Holds a CCondLock from construction to destruction or to an earlier Unlock (then not again).
class ZV_SCOPED_CAPABILITY CCondLockHold {
  public:
    explicit CCondLockHold(CCondLock& lock) ZV_ACQUIRE(lock) : m_lock(lock) { m_lock.lock(); }
    ~CCondLockHold() ZV_RELEASE() {
        if (m_held) m_lock.unlock();
    }
    CCondLockHold(const CCondLockHold&) = delete;
    CCondLockHold& operator=(const CCondLockHold&) = delete;
    void Unlock() ZV_RELEASE() {
        m_held = false;
        m_lock.unlock();
    }

  private:
    CCondLock& m_lock;
    bool m_held = true;
};

#endif  // ZV_SUPPORT_SYNC_COND_LOCK_H
