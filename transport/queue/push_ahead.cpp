// The push road's word ahead; see push_ahead.h.
#include "transport/queue/push_ahead.h"

#include <atomic>

namespace {
std::atomic<ZviPushAhead> g_pushAhead{nullptr};
}  // namespace

void ZviSetPushAhead(ZviPushAhead fn) { g_pushAhead.store(fn, std::memory_order_release); }

void ZviCallPushAhead() {
    if (ZviPushAhead fn = g_pushAhead.load(std::memory_order_acquire)) fn();
}
