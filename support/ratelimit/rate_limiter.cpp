// CRateLimiter: the sliding-window ring of call stamps.
#include "support/ratelimit/rate_limiter.h"

#include <new>

#include "support/platform/platform.h"

CRateLimiter g_RateLimiter1;
CRateLimiter g_RateLimiter2;

namespace {

// The 32-bit millisecond tick count; differences are taken modulo 2^32.
uint32_t PlatformTick(void*) { return static_cast<uint32_t>(plat::TickMs()); }
void PlatformSleep(void*, uint32_t ms) { plat::SleepMs(ms); }

constexpr CRateLimiter::SClock kPlatformClock = {PlatformTick, PlatformSleep, nullptr};

// The window's milliseconds fit the 32-bit tick arithmetic.
static_assert(static_cast<uint64_t>(CRateLimiter::kMaxWindowSeconds) * 1000u <= UINT32_MAX, "window in ms");
static_assert((static_cast<uint64_t>(CRateLimiter::kMaxWindowSeconds) + 1) * 1000u > UINT32_MAX, "longest");

bool IsOn(uint32_t mode, int32_t maxCalls) {
    return (mode == CRateLimiter::kRefuse || mode == CRateLimiter::kWait) && maxCalls >= 1 &&
           maxCalls <= CRateLimiter::kMaxCalls;
}

}  // namespace

CRateLimiter::CRateLimiter()
    : mode_(kOff), max_calls_(0), window_seconds_(0), stamps_(nullptr), next_(0), clock_(kPlatformClock) {}

void CRateLimiter::SetClock(const SClock& clock) {
    clock_ = clock.tick != nullptr && clock.sleep != nullptr ? clock : kPlatformClock;
}

CRateLimiter::~CRateLimiter() { Configure(kOff, 0, 1); }

bool CRateLimiter::Configure(uint32_t mode, int maxCalls, int windowSeconds) {
    if (mode != kRefuse && mode != kWait) mode = kOff;
    if (maxCalls < 0 || maxCalls > kMaxCalls) maxCalls = 0;
    if (maxCalls == 0) mode = kOff;
    if (windowSeconds < 0) windowSeconds = 0;
    if (windowSeconds > kMaxWindowSeconds) windowSeconds = kMaxWindowSeconds;
    uint32_t* fresh = maxCalls > 0 ? new (std::nothrow) uint32_t[static_cast<size_t>(maxCalls)] : nullptr;
    if (fresh == nullptr) {
        // No stamps (nothing to limit with, or no memory for them): the limiter is off.
        maxCalls = 0;
        mode = kOff;
    }
    // Stamps one window back: the first maxCalls calls pass at once, whatever
    // the tick count is just now.
    const uint32_t start = clock_.tick(clock_.context) - static_cast<uint32_t>(windowSeconds) * 1000u;
    for (int i = 0; i < maxCalls; ++i) fresh[i] = start;
    lock_.Enter();
    mode_ = mode;
    max_calls_ = maxCalls;
    window_seconds_ = static_cast<uint32_t>(windowSeconds);
    uint32_t* old = stamps_;
    stamps_ = fresh;
    next_ = 0;
    lock_.Leave();
    delete[] old;
    return true;
}

bool CRateLimiter::Acquire() {
    // The state is read only under the lock (a concurrent Configure may
    // switch the limiter off or free the stamps).
    lock_.Enter();
    if (!IsOn(mode_, max_calls_) || stamps_ == nullptr) {
        lock_.Leave();
        return true;
    }
    const uint32_t window = window_seconds_ * 1000u;
    const uint32_t now = clock_.tick(clock_.context);
    next_ %= max_calls_;
    const uint32_t elapsed = now - stamps_[next_];
    bool allowed = true;
    if (elapsed >= window) {
        stamps_[next_] = now;
        ++next_;
    } else if (mode_ == kWait) {
        const uint32_t wait = window - elapsed;
        clock_.sleep(clock_.context, wait);
        stamps_[next_] = now + wait;
        ++next_;
    } else {
        allowed = false;
    }
    lock_.Leave();
    return allowed;
}
