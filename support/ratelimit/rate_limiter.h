// CRateLimiter: at most maxCalls calls within a sliding window of
// windowSeconds seconds. Over the limit a call is refused at once (mode 1) or
// made to wait until the window allows it (mode 2); mode 0 lets every call
// pass. Two process-wide limiters exist (g_RateLimiter1, g_RateLimiter2);
// nothing in the library configures them, so both stay off.
//
// Thread-safety: any thread may call Configure and Acquire; lock_ serialises
// them. In mode 2 the wait happens while the lock is held, so waiting callers
// are served one after another, each for its own slot.
#pragma once

#include <cstdint>

#include "support/sync/section_lock.h"
#include "support/thread/thread_annotations.h"

// A critical section with a live flag: entering and leaving do nothing once
// the section has been destroyed (a limiter used during static destruction).
class ZV_CAPABILITY("mutex") CFlaggedSection {
  public:
    CFlaggedSection() : live_(true) {}
    ~CFlaggedSection() { live_ = false; }
    CFlaggedSection(const CFlaggedSection&) = delete;
    CFlaggedSection& operator=(const CFlaggedSection&) = delete;

    // The analysis cannot follow a section skipped once it is destroyed: it takes these two as
    // the plain entry and exit they are while the section lives.
    void Enter() ZV_ACQUIRE() ZV_NO_THREAD_SAFETY_ANALYSIS {
        if (live_) section_.Lock();
    }
    void Leave() ZV_RELEASE() ZV_NO_THREAD_SAFETY_ANALYSIS {
        if (live_) section_.Unlock();
    }

  private:
    CSectionLock section_;
    bool live_;
};

class CRateLimiter {
  public:
    enum Mode : uint32_t { kOff = 0, kRefuse = 1, kWait = 2 };
    static constexpr int kMaxCalls = 10000;
    // Longest window kept. The window is counted in milliseconds of the 32-bit
    // tick count, so it cannot be longer than 2^32 - 1 ms: a longer window is
    // cut to this (about 49.7 days), the one clamp there is; a negative one
    // becomes 0. Every window up to it is kept as given; in mode 2 a caller
    // may wait that long, holding the lock.
    static constexpr int kMaxWindowSeconds = 4294967;

    // The clock: the 32-bit millisecond tick count and the sleep of mode 2.
    // The platform's by default; tests set their own before Configure.
    struct SClock {
        uint32_t (*tick)(void* context);
        void (*sleep)(void* context, uint32_t ms);
        void* context;
    };

    CRateLimiter();
    ~CRateLimiter();
    CRateLimiter(const CRateLimiter&) = delete;
    CRateLimiter& operator=(const CRateLimiter&) = delete;

    // mode other than 1 or 2 becomes 0; maxCalls below 0, 0 or above 10000
    // switches the limiter off. windowSeconds is kept as given within
    // 0..kMaxWindowSeconds (clamped outside it). Starts a fresh window
    // history: the next maxCalls calls pass at once. Always true.
    bool Configure(uint32_t mode, int maxCalls, int windowSeconds);

    // Replaces the clock (both functions set), or goes back to the platform's
    // (null functions). Call it while no other thread uses the limiter.
    void SetClock(const SClock& clock);

    // true when the call may go ahead (at once, or in mode 2 after waiting
    // for the window); false when mode 1 refuses it.
    bool Acquire();

  private:
    uint32_t mode_;            // guarded by lock_
    int32_t max_calls_;        // guarded by lock_
    uint32_t window_seconds_;  // guarded by lock_
    uint32_t* stamps_;         // guarded by lock_; owned; max_calls_ ticks used as a ring
    int32_t next_;             // guarded by lock_
    SClock clock_;             // set before use (SetClock), read-only afterwards
    CFlaggedSection lock_;
};

extern CRateLimiter g_RateLimiter1;
extern CRateLimiter g_RateLimiter2;
