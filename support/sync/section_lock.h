// CSectionLock: the critical section that guards the instance manager and the
// data manager's groups; CSectionEvent: a critical section with an auto-reset
// event used as a condition.
//
// Thread-safe; not copyable. Recursive: the owning thread may enter again and
// must leave as often. CSectionEvent's Wait/Signal behave as CMutexEvent's.
#ifndef ZV_SUPPORT_SYNC_SECTION_LOCK_H
#define ZV_SUPPORT_SYNC_SECTION_LOCK_H

#include "support/platform/platform.h"
#include "support/thread/thread_annotations.h"

class ZV_CAPABILITY("mutex") CSectionLock {
 public:
  CSectionLock();
  ~CSectionLock();
  CSectionLock(const CSectionLock&) = delete;
  CSectionLock& operator=(const CSectionLock&) = delete;

  void Lock() ZV_ACQUIRE();    // enters; blocks while another thread is inside
  void Unlock() ZV_RELEASE();  // leaves one entry of the calling thread

 protected:
  plat::Mutex* m_mutex;  // fixed at construction; may be null
};

class CSectionEvent : public CSectionLock {
 public:
  CSectionEvent();
  virtual ~CSectionEvent();

  // Precondition: the caller is inside the section (once). Leaves it, waits
  // for the event without a time-out, enters again.
  void Wait();
  // As Wait with a limit of ms; inside again in both outcomes. True only
  // when signalled.
  bool TimedWait(unsigned ms);
  // Sets the event: releases one waiter, or the next Wait when none waits.
  void Signal();

 private:
  plat::Event* m_event;  // auto-reset; fixed at construction; may be null
};

#endif  // ZV_SUPPORT_SYNC_SECTION_LOCK_H
