// Private to the platform layer: the C library's broken-down time into the contract's
// LocalTimeParts, shared by both platforms' time files.
#ifndef ZV_SUPPORT_PLATFORM_LOCAL_TIME_PARTS_H
#define ZV_SUPPORT_PLATFORM_LOCAL_TIME_PARTS_H

#include <ctime>

#include "support/platform/platform.h"

namespace plat {
namespace detail {

inline bool FromTm(const tm& t, int ms, LocalTimeParts* out) {
  out->year = t.tm_year + 1900;
  out->month = t.tm_mon + 1;
  out->day = t.tm_mday;
  out->hour = t.tm_hour;
  out->minute = t.tm_min;
  out->second = t.tm_sec;
  out->millisecond = ms;
  out->weekday = t.tm_wday;
  out->yearday = t.tm_yday;
  return true;
}

}  // namespace detail
}  // namespace plat

#endif  // ZV_SUPPORT_PLATFORM_LOCAL_TIME_PARTS_H
