#include "support/sync/sync_semaphore.h"

CSyncSemaphore::CSyncSemaphore(const char* name, unsigned initialCount, int maxCount)
    : m_handle(nullptr), m_name(name != nullptr ? name : ""), m_maxCount(maxCount) {
  if (m_maxCount < 1 || m_maxCount > kMaxCount) m_maxCount = kMaxCount;
  m_handle = plat::SemaphoreCreate(initialCount, static_cast<uint32_t>(m_maxCount));
}

CSyncSemaphore::~CSyncSemaphore() { Close(); }

int CSyncSemaphore::Wait() {
  if (m_handle == nullptr) return 3;
  return plat::SemaphoreWait(m_handle, plat::kInfinite) == plat::kSemOk ? 0 : 3;
}

int CSyncSemaphore::TimedWait(int ms) {
  if (m_handle == nullptr || ms < 0) return 3;
  switch (plat::SemaphoreWait(m_handle, static_cast<uint32_t>(ms))) {
    case plat::kSemOk:
      return 0;
    case plat::kSemTimeout:
      return 1;
    default:
      return 3;
  }
}

int CSyncSemaphore::TryWait() {
  if (m_handle == nullptr) return 3;
  switch (plat::SemaphoreWait(m_handle, 0)) {
    case plat::kSemOk:
      return 0;
    case plat::kSemTimeout:
      return 2;
    default:
      return 3;
  }
}

int CSyncSemaphore::Release() {
  if (m_handle == nullptr) return 2;
  switch (plat::SemaphoreRelease(m_handle)) {
    case plat::kSemOk:
      return 0;
    case plat::kSemFull:
      return 1;
    default:
      // Other threads may be waiting on it, so it stays open.
      return 2;
  }
}

void CSyncSemaphore::Close() {
  plat::SemaphoreDestroy(m_handle);
  m_handle = nullptr;
}

void CSyncSemaphore::Drain() {
  while (TryWait() == 0) {
  }
}
