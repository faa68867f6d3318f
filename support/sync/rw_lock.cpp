/*
 * Wraps the platform's reader/writer lock and reports failures as printed text, since the blocking
 * calls return no result.
 */
#include "support/sync/rw_lock.h"

#include <cstdio>

namespace {
const char kCannotLock[] = "cannot lock reader/writer lock";
}

CRWLock::CRWLock() : m_lock(plat::RWLockCreate()) {
  if (m_lock == nullptr) std::puts("cannot create reader/writer lock");
}

CRWLock::~CRWLock() { plat::RWLockDestroy(m_lock); }

void CRWLock::ReadLock() {
  if (!plat::RWLockRead(m_lock)) std::puts(kCannotLock);
}

void CRWLock::WriteLock() {
  if (!plat::RWLockWrite(m_lock)) std::puts(kCannotLock);
}

void CRWLock::Unlock() {
  if (!plat::RWLockUnlock(m_lock)) std::puts("cannot unlock reader/writer lock");
}

bool CRWLock::TryReadLock() {
  // Only a missing lock prints here; a busy one returns false silently.
  if (m_lock == nullptr) {
    std::puts(kCannotLock);
    return false;
  }
  return plat::RWLockTryRead(m_lock);
}

bool CRWLock::TryWriteLock() {
  // Unlike in TryReadLock, a mere time-out prints as well.
  if (plat::RWLockTryWrite(m_lock, 1)) return true;
  std::puts(kCannotLock);
  return false;
}
