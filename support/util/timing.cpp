// Timers over the high-resolution counter and the millisecond tick.
#include "support/util/timing.h"

#include <cstdio>

#include "support/platform/platform.h"

namespace {

// The platform's high-resolution counter counts microseconds.
constexpr uint64_t kCounterFrequency = 1000000;

// The count travels with its frequency, so each caller can convert it without a second read.
struct Counter {
    uint64_t count;
    uint64_t frequency;
};

Counter ReadCounter() {
    // Read once and kept; a thread-safe static replaces a first-use flag.
    static const uint64_t frequency = kCounterFrequency;
    return Counter{plat::TickUs(), frequency};
}

}  // namespace

uint32_t TickCount32() { return static_cast<uint32_t>(plat::TickMs()); }

double mysleep(int microseconds) {
    // The division drops the remainder: 2500 sleeps 2 ms, while 999, 0 and negative values are
    // raised to 1 ms.
    int ms = microseconds / 1000;
    if (ms < 1) ms = 1;
    // The tick is read before the counter here and after it below, so the tick interval encloses
    // the counter interval.
    const uint32_t tick0 = TickCount32();
    const Counter c0 = ReadCounter();
    plat::SleepMs(static_cast<uint32_t>(ms));
    const Counter c1 = ReadCounter();
    const uint32_t ticks = TickDiff(TickCount32(), tick0);
    const double pcMs = c1.frequency ? static_cast<double>(c1.count - c0.count) * 1000.0 / static_cast<double>(c1.frequency) : 0.0;
    std::printf("mysleep(%d) - Ticks:%ums - pc:%.3lf ms \n", ms, ticks, pcMs);
    return pcMs - ms;
}

int32_t GetPerfTimeval(PerfTimeval* tv) {
    const Counter c = ReadCounter();
    uint64_t sec;
    uint64_t usec;
    if (c.frequency == 0) {
        sec = c.count / 1000000u;
        usec = c.count % 1000000u;
    } else {
        sec = c.count / c.frequency;
        const uint64_t rest = c.count % c.frequency;
        // The remainder is below one second's worth of counts. A count of 2500000 at frequency
        // 1000000 gives 2 seconds and a rest of 500000, which is 500000 microseconds. The final
        // modulo keeps the result below 1000000 even if the double arithmetic rounds up.
        usec = static_cast<uint64_t>(static_cast<double>(rest) * 1000000.0 / static_cast<double>(c.frequency)) % 1000000u;
    }
    if (tv != nullptr) {
        tv->tv_sec = static_cast<int32_t>(sec);
        tv->tv_usec = static_cast<int32_t>(usec);
    }
    return static_cast<int32_t>(usec);
}

uint64_t GetPerfMicroseconds() {
    const Counter c = ReadCounter();
    if (c.frequency == 0) return 0;
    // The cast truncates, so adding 0.5 first rounds to the nearest microsecond.
    return static_cast<uint64_t>(1000000.0 * static_cast<double>(c.count) / static_cast<double>(c.frequency) + 0.5);
}
