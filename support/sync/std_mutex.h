// CStdMutex: the standard library's mutex under a lock type the compiler's lock analysis knows,
// so that the members it guards can say so in a form that is checked; CStdMutexHold, its scoped
// hold, which also sleeps on a condition variable with the lock left meanwhile.
//
// Thread-safe; not copyable; not recursive. A hold lives on one thread's stack, from
// construction to destruction. The analysis cannot see into a lambda, so a wait is a loop that
// tests its condition in the caller's own body (Wait and WaitFor return on a notice, on the
// time-out or spuriously).
#ifndef ZV_SUPPORT_SYNC_STD_MUTEX_H
#define ZV_SUPPORT_SYNC_STD_MUTEX_H

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "support/thread/thread_annotations.h"

class ZV_CAPABILITY("mutex") CStdMutex {
  public:
    CStdMutex() = default;
    CStdMutex(const CStdMutex&) = delete;
    CStdMutex& operator=(const CStdMutex&) = delete;

    void lock() ZV_ACQUIRE() { m_mutex.lock(); }
    void unlock() ZV_RELEASE() { m_mutex.unlock(); }

  private:
    friend class CStdMutexHold;
    std::mutex m_mutex;
};

class ZV_SCOPED_CAPABILITY CStdMutexHold {
  public:
    explicit CStdMutexHold(CStdMutex& lock) ZV_ACQUIRE(lock) : m_hold(lock.m_mutex) {}
    ~CStdMutexHold() ZV_RELEASE() {}
    CStdMutexHold(const CStdMutexHold&) = delete;
    CStdMutexHold& operator=(const CStdMutexHold&) = delete;

    // Sleeps on cv, whose notifiers change what the caller waits for under the same lock, until
    // a notice, the time-out or a spurious wake; the lock is held again on return.
    void Wait(std::condition_variable& cv) { cv.wait(m_hold); }
    template <class Rep, class Period>
    void WaitFor(std::condition_variable& cv, const std::chrono::duration<Rep, Period>& timeout) {
        cv.wait_for(m_hold, timeout);
    }

  private:
    std::unique_lock<std::mutex> m_hold;
};

#endif  // ZV_SUPPORT_SYNC_STD_MUTEX_H
