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
    // Longest window kept: longer (or negative) windows are clamped, so the
    // millisecond arithmetic cannot overflow and no caller waits longer than
    // an hour under the lock.
    static constexpr int kMaxWindowSeconds = 3600;

    CRateLimiter();
    ~CRateLimiter();
    CRateLimiter(const CRateLimiter&) = delete;
    CRateLimiter& operator=(const CRateLimiter&) = delete;

    // mode other than 1 or 2 becomes 0; maxCalls below 0, 0 or above 10000
    // switches the limiter off. windowSeconds is clamped to 0..3600. Starts a
    // fresh window history: the next maxCalls calls pass at once. Always true.
    bool Configure(uint32_t mode, int maxCalls, int windowSeconds);

    // true when the call may go ahead (at once, or in mode 2 after waiting
    // for the window); false when mode 1 refuses it.
    bool Acquire();

  private:
    uint32_t mode_;            // guarded by lock_
    int32_t max_calls_;        // guarded by lock_
    uint32_t window_seconds_;  // guarded by lock_
    uint32_t* stamps_;         // guarded by lock_; owned; max_calls_ ticks used as a ring
    int32_t next_;             // guarded by lock_
    CFlaggedSection lock_;
};

extern CRateLimiter g_RateLimiter1;
extern CRateLimiter g_RateLimiter2;
