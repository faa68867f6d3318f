// Clocks, sleep and local time of platform.h: the performance counter, the system's sleep, the
// system time as a file time, and the run-time library's local-time conversion.
#include <ctime>

#include "support/platform/local_time_parts.h"
#include "support/platform/platform.h"
#include "support/platform/win32_handle.h"

namespace plat {

namespace {

// 100-nanosecond steps from 1601-01-01 (the file-time origin) to 1970-01-01.
constexpr uint64_t kEpochDelta = 116444736000000000ull;

// Now on the calendar clock in 100-nanosecond steps since 1970.
uint64_t WallTicks() {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    const uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return t - kEpochDelta;
}

uint64_t CounterFrequency() {
    static const uint64_t f = [] {
        LARGE_INTEGER v;
        QueryPerformanceFrequency(&v);  // never fails on the systems that run the library
        return static_cast<uint64_t>(v.QuadPart);
    }();
    return f;
}

bool FromSeconds(int64_t seconds, int ms, LocalTimeParts* out) {
    const __time64_t t = static_cast<__time64_t>(seconds);
    tm parts;
    return _localtime64_s(&parts, &t) == 0 && detail::FromTm(parts, ms, out);
}

}  // namespace

// Both ticks are the performance counter: the tick count steps in timer intervals (about 16 ms),
// too coarse for "at least ms" checks against SleepMs.
uint64_t TickMs() { return TickUs() / 1000ull; }

uint64_t TickUs() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    const uint64_t f = CounterFrequency();
    const uint64_t n = static_cast<uint64_t>(c.QuadPart);
    // Split so that the product cannot overflow.
    return n / f * 1000000ull + n % f * 1000000ull / f;
}

// The system's sleep may end up to a timer interval early by the counter; the rest is slept again.
void SleepMs(uint32_t ms) {
    if (ms == 0) {
        Sleep(0);  // yields
        return;
    }
    const uint64_t end = TickUs() + static_cast<uint64_t>(ms) * 1000ull;
    for (DWORD left = ms;;) {
        Sleep(left == INFINITE ? left - 1 : left);
        const uint64_t now = TickUs();
        if (now >= end) return;
        left = static_cast<DWORD>((end - now + 999) / 1000);
    }
}

void WallTime(int64_t* seconds, int32_t* micros) {
    const uint64_t t = WallTicks();
    if (seconds != nullptr) *seconds = static_cast<int64_t>(t / 10000000ull);
    if (micros != nullptr) *micros = static_cast<int32_t>(t % 10000000ull / 10);
}

int64_t WallSeconds() { return static_cast<int64_t>(WallTicks() / 10000000ull); }

bool LocalTime(int64_t seconds, LocalTimeParts* out) {
    return out != nullptr && FromSeconds(seconds, 0, out);
}

bool LocalTimeNow(LocalTimeParts* out) {
    if (out == nullptr) return false;
    const uint64_t t = WallTicks();
    return FromSeconds(static_cast<int64_t>(t / 10000000ull), static_cast<int>(t % 10000000ull / 10000), out);
}

}  // namespace plat
