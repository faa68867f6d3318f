/*
 * Forwards locking to a platform mutex; the scoped holder pairs one lock with one unlock.
 */
#include "support/sync/mutex.h"

CMUTEX::CMUTEX() : m_handle(plat::MutexCreate()) {}

CMUTEX::~CMUTEX() { plat::MutexDestroy(m_handle); }

void CMUTEX::Lock() { plat::MutexLock(m_handle); }

void CMUTEX::Unlock() { plat::MutexUnlock(m_handle); }

int CMUTEX::TryLock() {
  // Tells a missing mutex apart from a busy one, which the bool below cannot.
  if (m_handle == nullptr) return -1;
  return plat::MutexTryLock(m_handle) ? 1 : 0;
}

CPMUTEX::CPMUTEX(CMUTEX* mutex) : m_mutex(mutex) {
  if (m_mutex != nullptr) m_mutex->Lock();
}

CPMUTEX::~CPMUTEX() {
  if (m_mutex != nullptr) m_mutex->Unlock();
}
