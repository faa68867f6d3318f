// Clocks, sleep and local time of platform.h.
#include <sched.h>
#include <time.h>

#include <cerrno>

#include "support/platform/local_time_parts.h"
#include "support/platform/platform.h"

namespace plat {

namespace {

uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

uint64_t TickMs() { return MonotonicNs() / 1000000ull; }

uint64_t TickUs() { return MonotonicNs() / 1000ull; }

void SleepMs(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  timespec rem;
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

void WallTime(int64_t* seconds, int32_t* micros) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  if (seconds != nullptr) *seconds = ts.tv_sec;
  if (micros != nullptr) *micros = static_cast<int32_t>(ts.tv_nsec / 1000);
}

int64_t WallSeconds() { return static_cast<int64_t>(time(nullptr)); }

bool LocalTime(int64_t seconds, LocalTimeParts* out) {
  if (out == nullptr) return false;
  time_t t = static_cast<time_t>(seconds);
  tm parts;
  if (localtime_r(&t, &parts) == nullptr) return false;
  return detail::FromTm(parts, 0, out);
}

bool LocalTimeNow(LocalTimeParts* out) {
  if (out == nullptr) return false;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // The log asks before every record: the broken-down second is kept per thread, and only
  // a new second goes through the C library's time-zone conversion (and its lock).
  thread_local time_t lastSecond = -1;
  thread_local tm lastParts;
  if (ts.tv_sec != lastSecond) {
    if (localtime_r(&ts.tv_sec, &lastParts) == nullptr) {
      lastSecond = -1;
      return false;
    }
    lastSecond = ts.tv_sec;
  }
  return detail::FromTm(lastParts, static_cast<int>(ts.tv_nsec / 1000000), out);
}

}  // namespace plat
