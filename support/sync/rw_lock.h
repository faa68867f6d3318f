// CRWLock: the writer-preferring reader/writer lock of the instance map.
//
// Thread-safe. Once a writer waits, new readers wait until it has had the
// lock and released it; a writer waits until every reader has left. Not
// re-entrant: a thread must not take it again, in either mode, while it holds
// it. Failures print a fixed text on standard output.
#ifndef ZV_SUPPORT_SYNC_RW_LOCK_H
#define ZV_SUPPORT_SYNC_RW_LOCK_H

#include "support/platform/platform.h"
#include "support/thread/thread_annotations.h"

class ZV_CAPABILITY("rwlock") CRWLock {
 public:
  // Prints "cannot create reader/writer lock" when the lock cannot be made;
  // every operation then fails with its text.
  CRWLock();
  ~CRWLock();
  CRWLock(const CRWLock&) = delete;
  CRWLock& operator=(const CRWLock&) = delete;

  void ReadLock() ZV_ACQUIRE_SHARED();
  void WriteLock() ZV_ACQUIRE();
  // One release for either kind of holder. Prints "cannot unlock
  // reader/writer lock" when nothing is held.
  void Unlock() ZV_RELEASE_GENERIC();
  // False at once while a writer holds the lock or waits.
  bool TryReadLock() ZV_TRY_ACQUIRE_SHARED(true);
  // Waits at most 1 ms; on failure withdraws its waiting-writer registration,
  // prints "cannot lock reader/writer lock" and returns false.
  bool TryWriteLock() ZV_TRY_ACQUIRE(true);

 private:
  plat::RWLock* m_lock;  // fixed at construction; may be null
};

#endif  // ZV_SUPPORT_SYNC_RW_LOCK_H
