#include "support/sync/named_mutex.h"

CMUTEX_ex::CMUTEX_ex(const char* dir, const char* name, char* why, size_t whySize)
    : m_handle(plat::NamedLockOpen(dir, name, why, whySize)) {}

CMUTEX_ex::~CMUTEX_ex() { plat::NamedLockClose(m_handle); }

int CMUTEX_ex::TryLock() { return plat::NamedLockTry(m_handle); }

int CMUTEX_ex::Lock() { return plat::NamedLockLock(m_handle); }

void CMUTEX_ex::Unlock() { plat::NamedLockUnlock(m_handle); }
