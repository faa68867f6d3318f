#include "support/sync/sync_semaphore.h"

CSyncSemaphore::CSyncSemaphore(const char* name, unsigned initialCount, int maxCount)
    : m_handle(nullptr), m_name(name != nullptr ? name : ""), m_maxCount(maxCount) {
  if (m_maxCount < 1 || m_maxCount > kMaxCount) m_maxCount = kMaxCount;
  if (initialCount > static_cast<unsigned>(m_maxCount)) return;
  m_handle = plat::SemaphoreCreate(initialCount, static_cast<uint32_t>(m_maxCount));
}

CSyncSemaphore::~CSyncSemaphore() { Close(); }

bool CSyncSemaphore::TryTake() { return plat::SemaphoreTakeUpTo(m_handle, 1) == 1; }

// The default checks take a few microseconds, less than a sleep and a wake-up cost, so a unit
// that is about to come is taken without either. Each look writes the shared count only when it
// finds a unit there.
bool CSyncSemaphore::SpinTake() {
  for (int i = 0; i < m_spinChecks; ++i) {
    if (TryTake()) return true;
    for (int k = 0; k < m_spinPauses; ++k) plat::CpuRelax();
  }
  return false;
}

int CSyncSemaphore::Wait() {
  if (m_handle == nullptr) return 3;
  if (TryTake() || SpinTake()) return 0;
  return plat::SemaphoreWait(m_handle, plat::kInfinite) == plat::kSemOk ? 0 : 3;
}

int CSyncSemaphore::TimedWait(int ms) {
  if (m_handle == nullptr || ms < 0) return 3;
  if (TryTake()) return 0;
  if (ms == 0) return 1;
  if (SpinTake()) return 0;
  switch (plat::SemaphoreWait(m_handle, static_cast<uint32_t>(ms))) {
    case plat::kSemOk:
      return 0;
    case plat::kSemTimeout:
      return 1;
    default:
      return 3;
  }
}

int CSyncSemaphore::TakeUpTo(int max) {
  if (m_handle == nullptr || max < 1) return 0;
  return static_cast<int>(plat::SemaphoreTakeUpTo(m_handle, static_cast<uint32_t>(max)));
}

int CSyncSemaphore::TryWait() {
  if (m_handle == nullptr) return 3;
  return TryTake() ? 0 : 2;
}

int CSyncSemaphore::Release() { return ReleaseMany(1); }

int CSyncSemaphore::ReleaseMany(int n) {
  if (m_handle == nullptr) return 2;
  if (n < 1) return 0;
  switch (plat::SemaphoreReleaseMany(m_handle, static_cast<uint32_t>(n))) {
    case plat::kSemOk:
      return 0;
    case plat::kSemFull:
      return 1;
    default:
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
