// Global operator new/delete for the mdapi test binary: malloc/free with an
// armed, per-thread failure (see alloc_failer.h). Unarmed it only passes through.
#include "tests/mdapi/alloc_failer.h"

#include <cstdlib>
#include <new>

namespace {
// Thread-local state means that allocations of other threads neither use up the countdown nor
// fail.
thread_local int t_allowed = -1;  // -1: unarmed
thread_local bool t_fired = false;

// After FailAfter(2) two allocations succeed, the third fails, and the following ones succeed
// again.
bool ShouldFail() {
    if (t_allowed < 0) return false;
    if (t_allowed == 0) {
        // Disarming before the failure is reported lets the code that handles it allocate.
        t_allowed = -1;
        t_fired = true;
        return true;
    }
    --t_allowed;
    return false;
}

void* Allocate(std::size_t size) {
    if (ShouldFail()) return nullptr;
    // malloc(0) may return null, which operator new would take for a failure, so one byte is
    // requested.
    return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

namespace alloc_failer {
void FailAfter(int allowed) {
    t_allowed = allowed;
    t_fired = false;
}
// t_fired is kept, so Fired() still answers after a Reset().
void Reset() { t_allowed = -1; }
bool Fired() { return t_fired; }
}  // namespace alloc_failer

void* operator new(std::size_t size) {
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
// Every form of new above gets its memory from malloc, so each delete must use free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
