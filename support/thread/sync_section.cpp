/*
 * Maps each operation onto one platform mutex.
 */
#include "support/thread/sync_section.h"

CSyncSection::CSyncSection() : m_mutex(plat::MutexCreate()) {}

CSyncSection::~CSyncSection() { plat::MutexDestroy(m_mutex); }

void CSyncSection::Lock() { plat::MutexLock(m_mutex); }

// A missing mutex counts as entered, in line with Lock, which then does nothing.
bool CSyncSection::TryLock() { return m_mutex == nullptr || plat::MutexTryLock(m_mutex); }

void CSyncSection::Unlock() { plat::MutexUnlock(m_mutex); }
