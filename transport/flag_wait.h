// Caller flags of the transport's waits and their wake-up ("flag bell").
//
// Every wait of the transport (command queue takes and pushes, WaitStopFlags) can be ended by a
// caller's stop flag or exit flag: plain u32 words that some other thread sets to non-zero. The waits
// block; RingFlagBell() wakes every one of them so that it re-reads its flags at once. Whoever sets a
// flag that a transport wait may be watching calls RingFlagBell() after the store (the connection's
// not-ready flag does so itself). A flag set without the bell is still seen within kFlagRecheckMs: a
// safety net only (every setter in the library rings), so it is long enough that a blocked wait
// costs nothing while idle.
//
// Thread-safety: all functions may be called from any thread.
#pragma once

#include <cstdint>

// Longest time a blocked wait goes without re-reading its flags.
constexpr std::uint32_t kFlagRecheckMs = 1000;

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
// Blocks between checks (no sleeping loop).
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
