// Host look-ups of the connects: the process-wide resolver seam (ZviSetHostResolver, qrx_socket.h)
// and a look-up that a command of the receive thread can leave behind.
//
// Thread-safety: both functions may be called from any thread. ZviResolveHostWatched starts one
// look-up thread per call unless the previous look-up of the same slot is still running for the same
// host, which it then waits for again; a look-up nobody waits for any more runs to its end on its own
// thread, and its answer is dropped.
#pragma once

#include <cstdint>
#include <memory>

#include "support/platform/net.h"

// The resolver in force (plat::ResolveIPv4 unless a test replaced it): 0 and the address, or an
// error code.
int ZviResolveHost(const char* host, std::uint32_t* ip);

struct ZviHostLookup;  // one look-up in flight or done (host_lookup.cpp)

// The look-up slot of one caller (a connection's receive thread): the last look-up it started.
// Used by that one caller only.
struct ZviLookupSlot {
    std::shared_ptr<ZviHostLookup> last;
};

// Resolves host on a thread of its own and waits for its answer, for the pending flag (*pending != 0,
// announced by a signal of waker) or for timeoutMs (<= 0: no limit). 0 and the address; a resolver
// error code; -1 when the wait ended first (the look-up then runs on unwatched) or no thread could be
// started (then the look-up runs on the calling thread).
int ZviResolveHostWatched(ZviLookupSlot* slot, const char* host, std::uint32_t* ip,
                          const std::uint32_t* pending, plat::WakerHandle waker, int timeoutMs);
