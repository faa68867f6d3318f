/*
 * Builds a critical section on a platform mutex and adds an event whose wait gives up the section,
 * so another thread can enter, change the state and signal.
 */
#include "support/sync/section_lock.h"

CSectionLock::CSectionLock() : m_mutex(plat::MutexCreate()) {}

CSectionLock::~CSectionLock() { plat::MutexDestroy(m_mutex); }

void CSectionLock::Lock() { plat::MutexLock(m_mutex); }

void CSectionLock::Unlock() { plat::MutexUnlock(m_mutex); }

// Starts unsignalled, so a Wait before any Signal blocks.
CSectionEvent::CSectionEvent() : m_event(plat::EventCreate(false, false)) {}

CSectionEvent::~CSectionEvent() { plat::EventDestroy(m_event); }

void CSectionEvent::Wait() { TimedWait(plat::kInfinite); }

// As CMutexEvent::TimedWait: registered as a waiter before leaving the section.
bool CSectionEvent::TimedWait(unsigned ms) { return plat::EventWaitUnlocking(m_event, m_mutex, ms); }

void CSectionEvent::Signal() { plat::EventSet(m_event); }
