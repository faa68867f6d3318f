// CMUTEX_ex: a lock named across processes (the API log's file slot).
//
// Owned by the process: it is an exclusive flock on the lock file
// "<name>.lock" in the folder given (the API log: its flow folder, beside the
// log files; see support/platform/platform.h), which the OS releases when the
// owning process dies, so a slot whose owner died or was killed is free again;
// only who may write that folder can plant or hold it. Windows: a named mutex
// of the name (the folder is not used). Every object is its own claim: two
// objects of one name, in one process or in two, conflict as "held
// elsewhere".
//
// Thread-safety: one object is used by one thread at a time.
#ifndef ZV_SUPPORT_SYNC_NAMED_MUTEX_H
#define ZV_SUPPORT_SYNC_NAMED_MUTEX_H

#include "support/platform/platform.h"

class CMUTEX_ex {
  public:
    // Opens (creates) the named lock of dir (null or empty: the current
    // folder), not taken. A null or empty name, or a lock file that cannot be
    // opened, leaves the object without a handle;
    // why (when given, whySize bytes) then says why the lock file could not be
    // opened, and is empty otherwise.
    CMUTEX_ex(const char* dir, const char* name, char* why = nullptr, size_t whySize = 0);
    // Closes the handle, which also drops a held claim.
    virtual ~CMUTEX_ex();
    CMUTEX_ex(const CMUTEX_ex&) = delete;
    CMUTEX_ex& operator=(const CMUTEX_ex&) = delete;

    // Never waits: 1 acquired, 0 held elsewhere (this or another process),
    // -1 failed or no handle.
    int TryLock();
    // Waits without a time-out: 1 acquired, -1 failed or no handle.
    int Lock();
    // Releases the claim.
    void Unlock();

  private:
    plat::NamedLock* m_handle;  // fixed at construction; may be null
};

#endif  // ZV_SUPPORT_SYNC_NAMED_MUTEX_H
