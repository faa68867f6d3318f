// Private to the platform layer: a lock and two condition variables of the process's own memory
// (no kernel object; under an emulator no trip to its server), the piece of the events that each
// system gives in its own way (posix_monitor.cpp, win32_monitor.cpp). Not recursive; Sleep is
// called with the lock held. The object must not move while in use.
#ifndef ZV_SUPPORT_PLATFORM_MONITOR_H
#define ZV_SUPPORT_PLATFORM_MONITOR_H

#include <cstddef>
#include <cstdint>

#include "support/platform/platform.h"

namespace plat {
namespace detail {

class Monitor {
  public:
    Monitor();
    ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void Lock();
    void Unlock();
    // cv selects one of the two condition variables (0 or 1).
    void NotifyOne(int cv = 0);
    void NotifyAll(int cv = 0);
    // Unlocks while it sleeps on cv and returns with the lock held again: at a notice, after ms
    // (kInfinite: no limit, counted on the monotonic clock) or spuriously.
    void Sleep(uint32_t ms, int cv = 0);
    // With the lock held: sleeps until ready() holds or ms have passed (kInfinite: no limit);
    // returns ready() at the end, with the lock held.
    template <class Pred>
    bool SleepUntil(uint32_t ms, Pred ready) {
        const uint64_t deadline = ms == kInfinite ? 0 : TickMs() + ms;
        while (!ready()) {
            uint32_t left = kInfinite;
            if (ms != kInfinite) {
                const uint64_t now = TickMs();
                if (now >= deadline) return false;
                left = static_cast<uint32_t>(deadline - now);
            }
            Sleep(left);
        }
        return true;
    }

    // Room for the system's lock and condition variables, which each system's file places here.
    static constexpr size_t kBytes = 160;

  private:
    alignas(16) unsigned char storage_[kBytes];
};

}  // namespace detail
}  // namespace plat

#endif  // ZV_SUPPORT_PLATFORM_MONITOR_H
