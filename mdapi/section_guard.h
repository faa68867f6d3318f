// CSectionGuard: scoped hold of a CSectionLock. The constructor enters the section, the
// destructor leaves it, so the section is left on every way out of a function. The instance
// manager and the data manager take every critical section through it.
//
// Thread-safety: one guard belongs to the thread that made it; not copyable.
#pragma once

#include "support/sync/section_lock.h"

class ZV_SCOPED_CAPABILITY CSectionGuard {
  public:
    explicit CSectionGuard(CSectionLock& lock) ZV_ACQUIRE(lock) : lock_(lock) { lock_.Lock(); }
    ~CSectionGuard() ZV_RELEASE() { lock_.Unlock(); }
    CSectionGuard(const CSectionGuard&) = delete;
    CSectionGuard& operator=(const CSectionGuard&) = delete;

  private:
    CSectionLock& lock_;
};
