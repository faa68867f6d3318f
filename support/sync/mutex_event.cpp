#include "support/sync/mutex_event.h"

CMutexEvent::CMutexEvent() : m_event(plat::EventCreate(false, false)) {}

CMutexEvent::~CMutexEvent() { plat::EventDestroy(m_event); }

void CMutexEvent::Wait() { TimedWait(plat::kInfinite); }

// The caller counts as a waiter before the mutex is unlocked, so a Signal
// given after the unlock releases it, and two Signals release two waiters.
bool CMutexEvent::TimedWait(unsigned ms) { return plat::EventWaitUnlocking(m_event, m_handle, ms); }

void CMutexEvent::Signal() { plat::EventSet(m_event); }
