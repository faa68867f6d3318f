#include "support/sync/mutex_event.h"

CMutexEvent::CMutexEvent() : m_event(plat::EventCreate(false, false)) {}

CMutexEvent::~CMutexEvent() { plat::EventDestroy(m_event); }

void CMutexEvent::Wait() { TimedWait(plat::kInfinite); }

// The event keeps a signal given between Unlock and the wait, so no wake-up
// is lost in that gap.
bool CMutexEvent::TimedWait(unsigned ms) {
  Unlock();
  bool signalled = plat::EventWait(m_event, ms);
  Lock();
  return signalled;
}

void CMutexEvent::Signal() { plat::EventSet(m_event); }
