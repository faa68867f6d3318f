// Caller flags of the transport's waits and their wake-up ("flag bell").
//
// Every wait of the transport (command queue takes and pushes, WaitStopFlags) can be ended by a
// caller's stop flag or exit flag: plain u32 words that some other thread sets to non-zero. The waits
// block; RingFlagBell() wakes every one of them so that it re-reads its flags at once. Whoever sets a
// flag that a transport wait may be watching stores it with SetFlag (or calls RingFlagBell() after
// the store); every setter in the library does. A wait re-reads its flags only when the bell rings,
// when its queue can serve, and at its time-out: nothing wakes a blocked wait while idle. A flag
// stored without the bell is therefore seen at the wait's time-out, at the latest (the wait then
// ends with the flag's result, not with the time-out's).
//
// Thread-safety: all functions may be called from any thread.
#pragma once

#include <cstdint>

// Reads a flag word that another thread may write; NULL reads as 0.
inline std::uint32_t ReadFlag(const std::uint32_t* flag) {
    return flag != nullptr ? __atomic_load_n(flag, __ATOMIC_ACQUIRE) : 0u;
}
// Stores a flag word and rings the bell.
void SetFlag(std::uint32_t* flag, std::uint32_t value);

// Wakes every blocked transport wait so that it re-reads its flags.
void RingFlagBell();

// Waits up to ms milliseconds for a flag: -1000 when the stop flag is (or becomes) set, -1001 the
// exit flag, -2 when ms passed with neither set. ms 0 checks the flags once. Either flag may be NULL.
// Blocks until the bell rings or ms pass (no sleeping loop, no periodic re-check).
int WaitStopFlags(std::uint32_t ms, std::uint32_t* stopFlag, std::uint32_t* exitFlag);

// Internal: the bell's generation counter and wait, shared with the command queues.
namespace flag_bell {
// A waiter registered here is notified by RingFlagBell. Implemented by the command queue.
struct Waiter {
    virtual void WakeForFlags() = 0;

  protected:
    ~Waiter() = default;
};
void Register(Waiter* w);
void Unregister(Waiter* w);
}  // namespace flag_bell
