// CMUTEX: the unnamed mutex that guards the tables, the logs and the
// transport's pools; CPMUTEX: its scoped holder.
//
// Thread-safe; not copyable. Recursive and owned by the locking thread: the
// owner may lock again and must unlock as often; an unlock by another thread
// is refused.
#ifndef ZV_SUPPORT_SYNC_MUTEX_H
#define ZV_SUPPORT_SYNC_MUTEX_H

#include "support/platform/platform.h"
#include "support/thread/thread_annotations.h"

class ZV_CAPABILITY("mutex") CMUTEX {
 public:
  CMUTEX();
  virtual ~CMUTEX();
  CMUTEX(const CMUTEX&) = delete;
  CMUTEX& operator=(const CMUTEX&) = delete;

  // Waits without a time-out.
  void Lock() ZV_ACQUIRE();
  // Releases one hold of the calling thread.
  void Unlock() ZV_RELEASE();
  // Never waits: 1 acquired, 0 held by another thread, -1 no mutex.
  int TryLock() ZV_TRY_ACQUIRE(1);

 protected:
  plat::Mutex* m_handle;  // fixed at construction; may be null
};

// Locks the given mutex for its own lifetime. The mutex must outlive it.
class ZV_SCOPED_CAPABILITY CPMUTEX {
 public:
  explicit CPMUTEX(CMUTEX* mutex) ZV_ACQUIRE(mutex);
  virtual ~CPMUTEX() ZV_RELEASE();
  CPMUTEX(const CPMUTEX&) = delete;
  CPMUTEX& operator=(const CPMUTEX&) = delete;

 private:
  CMUTEX* m_mutex;  // may be null: then nothing is locked
};

#endif  // ZV_SUPPORT_SYNC_MUTEX_H
