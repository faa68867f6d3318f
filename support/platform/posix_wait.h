// Private to the platform layer: a blocking condition wait of a number of
// milliseconds on the monotonic clock. libstdc++ waits on a steady_clock
// deadline with pthread_cond_clockwait(CLOCK_MONOTONIC), so setting the
// calendar clock neither shortens nor stretches a wait.
#ifndef ZV_SUPPORT_PLATFORM_POSIX_WAIT_H
#define ZV_SUPPORT_PLATFORM_POSIX_WAIT_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "support/platform/platform.h"

namespace plat {
namespace detail {

// Waits on cv until ready() holds or ms have passed (kInfinite: no limit).
// Returns ready() at the end; lk is held again on return.
template <class Pred>
bool WaitMs(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, uint32_t ms,
            Pred ready) {
  if (ms == kInfinite) {
    cv.wait(lk, ready);
    return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  return cv.wait_until(lk, deadline, ready);
}

}  // namespace detail
}  // namespace plat

#endif  // ZV_SUPPORT_PLATFORM_POSIX_WAIT_H
