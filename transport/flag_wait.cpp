// Flag bell: a registry of blocked-wait owners and the wait of WaitStopFlags.
#include "transport/flag_wait.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <vector>

#include "support/sync/std_mutex.h"

namespace {

struct Bell {
    CStdMutex mutex;
    std::condition_variable changed;  // WaitStopFlags waits here
    std::vector<flag_bell::Waiter*> waiters ZV_GUARDED_BY(mutex);
    std::uint64_t generation ZV_GUARDED_BY(mutex) = 0;
};

// Never destroyed: queues may unregister during static destruction.
Bell& TheBell() {
    static Bell* bell = new Bell;
    return *bell;
}

}  // namespace

void flag_bell::Register(Waiter* w) {
    Bell& b = TheBell();
    CStdMutexHold lock(b.mutex);
    b.waiters.push_back(w);
}

void flag_bell::Unregister(Waiter* w) {
    Bell& b = TheBell();
    CStdMutexHold lock(b.mutex);
    b.waiters.erase(std::remove(b.waiters.begin(), b.waiters.end(), w), b.waiters.end());
}

void SetFlag(std::uint32_t* flag, std::uint32_t value) {
    if (flag == nullptr) return;
    __atomic_store_n(flag, value, __ATOMIC_RELEASE);
    RingFlagBell();
}

void RingFlagBell() {
    Bell& b = TheBell();
    CStdMutexHold lock(b.mutex);
    ++b.generation;
    b.changed.notify_all();
    // Waiters' own locks are taken inside WakeForFlags; a waiter never takes the bell's lock while
    // holding its own, so the order bell -> waiter is the only one.
    for (flag_bell::Waiter* w : b.waiters) w->WakeForFlags();
}

int WaitStopFlags(std::uint32_t ms, std::uint32_t* stopFlag, std::uint32_t* exitFlag) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    Bell& b = TheBell();
    CStdMutexHold lock(b.mutex);
    for (;;) {
        if (ReadFlag(stopFlag) != 0) return -1000;
        if (ReadFlag(exitFlag) != 0) return -1001;
        const auto now = Clock::now();
        if (ms == 0 || now >= deadline) return -2;
        const std::uint64_t seen = b.generation;
        while (b.generation == seen && Clock::now() < deadline)
            lock.WaitFor(b.changed, deadline - Clock::now());
    }
}
