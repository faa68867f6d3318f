// Test helper: makes the next heap allocations of the calling thread fail.
//
// The test binary replaces the global operator new (alloc_failer.cpp) with a
// pass-through to malloc that fails when asked to: after `allowed` more
// successful allocations on this thread, the next one fails (throws
// std::bad_alloc, or returns null for the nothrow forms), once.
#pragma once

namespace alloc_failer {

// Arms the failure: `allowed` allocations succeed, the one after fails.
void FailAfter(int allowed);
// Disarms it.
void Reset();
// True when an armed failure has happened since FailAfter.
bool Fired();

// Arms in its constructor, disarms in its destructor.
class CScopedFailure {
  public:
    explicit CScopedFailure(int allowed) { FailAfter(allowed); }
    ~CScopedFailure() { Reset(); }
};

}  // namespace alloc_failer
