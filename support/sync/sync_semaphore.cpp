#include "support/sync/sync_semaphore.h"

namespace {
// Wake-ups owed at once are at most the number of waiting threads.
constexpr uint32_t kMaxWakeups = 0x7FFFFFFF;
}  // namespace

CSyncSemaphore::CSyncSemaphore(const char* name, unsigned initialCount, int maxCount)
    : m_count(0), m_handle(nullptr), m_name(name != nullptr ? name : ""), m_maxCount(maxCount) {
  if (m_maxCount < 1 || m_maxCount > kMaxCount) m_maxCount = kMaxCount;
  if (initialCount > static_cast<unsigned>(m_maxCount)) return;
  m_count.store(static_cast<int32_t>(initialCount), std::memory_order_relaxed);
  m_handle = plat::SemaphoreCreate(0, kMaxWakeups);
}

CSyncSemaphore::~CSyncSemaphore() { Close(); }

bool CSyncSemaphore::TryTake() { return TakeUpTo(1) == 1; }

// The default checks take a few microseconds, less than a sleep and a wake-up cost, so a unit
// that is about to come is taken without either.
bool CSyncSemaphore::SpinTake() {
  for (int i = 0; i < m_spinChecks; ++i) {
    if (m_count.load(std::memory_order_relaxed) > 0 && TryTake()) return true;
    plat::CpuRelax();
  }
  return false;
}

int CSyncSemaphore::Sleep(uint32_t ms) {
  // Count - 1: either a unit arrived meanwhile (taken), or this thread is now a waiter that
  // the next Release owes a wake-up.
  if (m_count.fetch_sub(1, std::memory_order_acquire) > 0) return 0;
  if (plat::SemaphoreWait(m_handle, ms) == plat::kSemOk) return 0;
  // Timed out: withdraw the registration, unless a Release has already counted this waiter
  // (count back at 0 or above); its wake-up is then on the way and is the unit taken.
  int32_t c = m_count.load(std::memory_order_relaxed);
  while (c < 0) {
    if (m_count.compare_exchange_weak(c, c + 1, std::memory_order_relaxed)) return 1;
  }
  plat::SemaphoreWait(m_handle, plat::kInfinite);
  return 0;
}

int CSyncSemaphore::Wait() {
  if (m_handle == nullptr) return 3;
  if (TryTake() || SpinTake()) return 0;
  return Sleep(plat::kInfinite) == 0 ? 0 : 3;
}

int CSyncSemaphore::TimedWait(int ms) {
  if (m_handle == nullptr || ms < 0) return 3;
  if (TryTake()) return 0;
  if (ms == 0) return 1;
  if (SpinTake()) return 0;
  return Sleep(static_cast<uint32_t>(ms));
}

int CSyncSemaphore::TakeUpTo(int max) {
  if (m_handle == nullptr || max < 1) return 0;
  int32_t c = m_count.load(std::memory_order_relaxed);
  while (c > 0) {
    const int32_t take = c < max ? c : max;
    if (m_count.compare_exchange_weak(c, c - take, std::memory_order_acquire, std::memory_order_relaxed))
      return take;
  }
  return 0;
}

int CSyncSemaphore::TryWait() {
  if (m_handle == nullptr) return 3;
  return TryTake() ? 0 : 2;
}

int CSyncSemaphore::Release() {
  if (m_handle == nullptr) return 2;
  int32_t c = m_count.load(std::memory_order_relaxed);
  do {
    if (c >= m_maxCount) return 1;
  } while (!m_count.compare_exchange_weak(c, c + 1, std::memory_order_release, std::memory_order_relaxed));
  // Only a count below 0 had a waiter: wake exactly one.
  if (c < 0 && plat::SemaphoreRelease(m_handle) != plat::kSemOk) return 2;
  return 0;
}

void CSyncSemaphore::Close() {
  plat::SemaphoreDestroy(m_handle);
  m_handle = nullptr;
}

void CSyncSemaphore::Drain() {
  while (TryWait() == 0) {
  }
}
