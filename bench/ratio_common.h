// Shared pieces of the ratio benchmarks: the depth line they push, the fields a reader of it
// parses, a bare reader of one packet's lines, pacing and medians, and the RATIO line format
// that `make bench-ratios` collects ("RATIO <name> <library> <bare> <unit>").
//
// Thread-safety: free functions over their arguments.
#pragma once

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace ratio {

using Clock = std::chrono::steady_clock;

inline int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// CPU time of the calling thread in seconds.
inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// A depth line of cu2609 on market "SF" with 64 fields; field 61 carries stamp, field 17 seq.
inline std::string DepthLine(const std::string& day, int64_t stamp, int seq) {
    char time[16];
    std::snprintf(time, sizeof(time), "10:%02d:%02d", (seq / 60) % 60, seq % 60);
    std::string line = "B|||15001|1|0|||SF||cu2609||72150|72180|72100|72000|72160|" + std::to_string(seq) +
                       "|1000000||72150|72170|5|6|79365|64935|72100|72140|||10003|";
    for (int f = 31; f <= 57; ++f) line += (f >= 40 && f <= 55) ? (f % 2 == 0 ? "7|" : "72150.5|") : "|";
    line += day + "|" + time + "|500|" + std::to_string(stamp) + "|72155|";
    return line;
}

// The numeric fields the library reads from a depth line (integers, then prices).
constexpr int kIntFields[] = {3, 4, 17, 22, 23, 30, 40, 42, 44, 46, 48, 50, 52, 54, 60};
constexpr int kPriceFields[] = {12, 13, 14, 15, 16, 18, 20, 21, 24, 25, 26, 27,
                                41, 43, 45, 47, 49, 51, 53, 55, 56, 57, 61, 62};
constexpr int kMaxFields = 80;

// What a bare consumer does with one line: split at '|' and parse every numeric field the
// library reads. Returns a value depending on all of them (so nothing is optimised away).
inline double ParseLine(const char* p, const char* end) {
    const char* start[kMaxFields];
    const char* stop[kMaxFields];
    int n = 0;
    const char* f = p;
    for (const char* q = p; q < end && n < kMaxFields; ++q) {
        if (*q == '|') {
            start[n] = f;
            stop[n] = q;
            ++n;
            f = q + 1;
        }
    }
    double sum = 0;
    for (int i : kIntFields) {
        int v = 0;
        if (i < n) std::from_chars(start[i], stop[i], v);
        sum += v;
    }
    for (int i : kPriceFields) {
        double v = 0;
        if (i < n) std::from_chars(start[i], stop[i], v);
        sum += v;
    }
    return sum;
}

// Median and range of a set of figures.
struct Stats {
    double median = 0, low = 0, high = 0;
};
inline Stats Summary(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.low = v.front();
    s.high = v.back();
    return s;
}

// Percentile (0..100, 99.9 too) of samples in nanoseconds, in microseconds.
inline double PercentileUs(std::vector<int64_t>& samples, double pct) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const auto at = static_cast<size_t>(static_cast<double>(samples.size()) * pct / 100);
    return samples[std::min(samples.size() - 1, at)] / 1000.0;
}

// Sleeps until the next tick of a fixed-rate schedule (no drift: the schedule is absolute).
class Pacer {
  public:
    explicit Pacer(std::chrono::nanoseconds period) : period_(period), next_(Clock::now()) {}
    void Wait() {
        next_ += period_;
        std::this_thread::sleep_until(next_);
    }

  private:
    std::chrono::nanoseconds period_;
    Clock::time_point next_;
};

inline void PrintRatio(const char* name, double library, double bare, const char* unit) {
    std::printf("RATIO %s %.3f %.3f %s\n", name, library, bare, unit);
    std::fflush(stdout);
}

}  // namespace ratio
