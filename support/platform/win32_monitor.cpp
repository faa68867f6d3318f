// The monitor of monitor.h on Windows: a slim reader/writer lock taken exclusively and two
// condition variables, both in the process's memory (no kernel object; a wait or a wake-up that
// finds nobody to wait for makes no system call). SleepConditionVariableSRW's time-out is
// relative, so setting the calendar clock neither shortens nor stretches it; kInfinite is the
// system's INFINITE.
#include <new>

#include "support/platform/monitor.h"
#include "support/platform/win32_handle.h"

namespace plat {
namespace detail {

namespace {
struct Parts {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE cv[2] = {CONDITION_VARIABLE_INIT, CONDITION_VARIABLE_INIT};
};
static_assert(sizeof(Parts) <= Monitor::kBytes && alignof(Parts) <= 16, "the monitor's room");

Parts& Of(unsigned char* storage) { return *std::launder(reinterpret_cast<Parts*>(storage)); }
}  // namespace

Monitor::Monitor() { new (storage_) Parts; }
Monitor::~Monitor() { Of(storage_).~Parts(); }  // neither part holds a resource
void Monitor::Lock() { AcquireSRWLockExclusive(&Of(storage_).lock); }
void Monitor::Unlock() { ReleaseSRWLockExclusive(&Of(storage_).lock); }
void Monitor::NotifyOne(int cv) { WakeConditionVariable(&Of(storage_).cv[cv]); }
void Monitor::NotifyAll(int cv) { WakeAllConditionVariable(&Of(storage_).cv[cv]); }

void Monitor::Sleep(uint32_t ms, int cv) {
    Parts& p = Of(storage_);
    SleepConditionVariableSRW(&p.cv[cv], &p.lock, ms, 0);
}

}  // namespace detail
}  // namespace plat
