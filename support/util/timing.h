// Timers over the high-resolution counter and the 32-bit millisecond tick.
//
// Thread-safety: all functions may run on any number of threads at once; the
// counter's frequency is read once, on first use, and kept.
#pragma once

#include <cstdint>

// A time value of the high-resolution counter.
struct PerfTimeval {
    int32_t tv_sec;   // whole seconds
    int32_t tv_usec;  // microseconds part, 0..999999
};

// Sleeps max(1, microseconds / 1000) milliseconds, measures the sleep with the
// 32-bit tick and with the high-resolution counter, prints
// "mysleep(%d) - Ticks:%ums - pc:%.3lf ms \n" on standard output and returns
// the counter's milliseconds minus the milliseconds asked.
double mysleep(int microseconds);

// The counter as seconds and microseconds into *tv (when not null); with a
// frequency of 0 the count itself is taken as microseconds. Returns the
// microseconds part.
int32_t GetPerfTimeval(PerfTimeval* tv);

// The counter in microseconds (1,000,000 * count / frequency, rounded); 0 when
// the frequency is 0.
uint64_t GetPerfMicroseconds();

// now - then in 32-bit unsigned arithmetic: right across a wrap of the tick.
inline uint32_t TickDiff(uint32_t now, uint32_t then) { return now - then; }

// The 32-bit millisecond tick (monotonic; wraps after about 49.7 days).
uint32_t TickCount32();
