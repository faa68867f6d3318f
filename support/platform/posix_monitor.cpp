// The monitor of monitor.h on Linux: a mutex and two condition variables. libstdc++ waits on a
// steady_clock deadline with pthread_cond_clockwait(CLOCK_MONOTONIC), so setting the calendar
// clock neither shortens nor stretches a sleep.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "support/platform/monitor.h"
#include "support/platform/platform.h"

namespace plat {
namespace detail {

namespace {
struct Parts {
    std::mutex m;
    std::condition_variable cv[2];
};
static_assert(sizeof(Parts) <= Monitor::kBytes && alignof(Parts) <= 16, "the monitor's room");

Parts& Of(unsigned char* storage) { return *std::launder(reinterpret_cast<Parts*>(storage)); }
}  // namespace

Monitor::Monitor() { new (storage_) Parts; }
Monitor::~Monitor() { Of(storage_).~Parts(); }
void Monitor::Lock() { Of(storage_).m.lock(); }
void Monitor::Unlock() { Of(storage_).m.unlock(); }
void Monitor::NotifyOne(int cv) { Of(storage_).cv[cv].notify_one(); }
void Monitor::NotifyAll(int cv) { Of(storage_).cv[cv].notify_all(); }

void Monitor::Sleep(uint32_t ms, int cv) {
    std::unique_lock<std::mutex> lk(Of(storage_).m, std::adopt_lock);
    if (ms == kInfinite) {
        Of(storage_).cv[cv].wait(lk);
    } else {
        Of(storage_).cv[cv].wait_for(lk, std::chrono::milliseconds(ms));
    }
    lk.release();  // the caller holds the lock on
}

}  // namespace detail
}  // namespace plat
