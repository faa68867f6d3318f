// CMutexEvent: a CMUTEX with an auto-reset event used as a condition (the
// front-discovery wait of the data manager).
//
// Thread-safe. One Signal releases one waiter (a thread counts as waiting
// from the moment it unlocked the mutex in Wait); a Signal given while nobody
// waits stays pending (one at most) and lets the next Wait return at once.
// The caller holds the mutex around Wait and re-checks its condition afterwards.
#ifndef ZV_SUPPORT_SYNC_MUTEX_EVENT_H
#define ZV_SUPPORT_SYNC_MUTEX_EVENT_H

#include "support/platform/platform.h"
#include "support/sync/mutex.h"

class CMutexEvent : public CMUTEX {
 public:
  CMutexEvent();
  ~CMutexEvent() override;

  // Precondition: the caller holds the mutex (once). Unlocks, waits for the
  // event without a time-out, locks again.
  void Wait();
  // As Wait with a limit of ms; the mutex is held again in both outcomes.
  // True only when signalled.
  bool TimedWait(unsigned ms);
  // Sets the event.
  void Signal();

 private:
  plat::Event* m_event;  // auto-reset; fixed at construction; may be null
};

#endif  // ZV_SUPPORT_SYNC_MUTEX_EVENT_H
