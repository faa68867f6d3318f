// Host look-ups of the connects: the resolver seam and the look-up on a thread of its own that the
// receive thread's re-login waits for only as long as no command is pending.
#include "transport/connection/host_lookup.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>

#include "support/platform/platform.h"
#include "support/sync/std_mutex.h"
#include "support/util/safe_string.h"
#include "transport/flag_wait.h"
#include "transport/connection/qrx_socket.h"

namespace {

std::atomic<ZviHostResolver> g_hostResolver{nullptr};

}  // namespace

struct ZviHostLookup {
    char host[kZviHostSize];  // fixed before the thread starts
    CStdMutex lock;
    bool done ZV_GUARDED_BY(lock) = false;
    int result ZV_GUARDED_BY(lock) = -1;
    std::uint32_t ip ZV_GUARDED_BY(lock) = 0;
    plat::WakerHandle waiter ZV_GUARDED_BY(lock) = plat::kInvalidWaker;  // signalled when done
};

namespace {

// The look-up thread: holds its own reference, so the look-up outlives a waiter that left.
unsigned LookupMain(void* arg) {
    std::shared_ptr<ZviHostLookup>* own = static_cast<std::shared_ptr<ZviHostLookup>*>(arg);
    ZviHostLookup& l = **own;
    std::uint32_t ip = 0;
    const int r = ZviResolveHost(l.host, &ip);
    {
        CStdMutexHold hold(l.lock);
        l.done = true;
        l.result = r;
        l.ip = ip;
        // Under the lock: a waiter clears its waker under it before the waker may be closed.
        if (l.waiter != plat::kInvalidWaker) plat::WakerSignal(l.waiter);
    }
    delete own;
    return 0;
}

// A new look-up of host on a thread of its own; nullptr when none could be started.
std::shared_ptr<ZviHostLookup> StartLookup(const char* host) {
    std::shared_ptr<ZviHostLookup> l;
    try {
        l = std::make_shared<ZviHostLookup>();
    } catch (...) {
        return nullptr;
    }
    CopyBounded(l->host, host, sizeof l->host);
    auto* own = new (std::nothrow) std::shared_ptr<ZviHostLookup>(l);
    if (own == nullptr) return nullptr;
    plat::Thread* t = plat::ThreadCreate(LookupMain, own, nullptr);
    if (t == nullptr) {
        delete own;
        return nullptr;
    }
    plat::ThreadClose(t);  // detached: nobody joins a look-up that may never end
    return l;
}

}  // namespace

ZviHostResolver ZviSetHostResolver(ZviHostResolver fn) { return g_hostResolver.exchange(fn); }

int ZviResolveHost(const char* host, std::uint32_t* ip) {
    const ZviHostResolver fn = g_hostResolver.load(std::memory_order_acquire);
    return fn != nullptr ? fn(host, ip) : plat::ResolveIPv4(host, ip);
}

int ZviResolveHostWatched(ZviLookupSlot* slot, const char* host, std::uint32_t* ip,
                          const std::uint32_t* pending, plat::WakerHandle waker, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    std::shared_ptr<ZviHostLookup> l = slot->last;
    bool reuse = false;
    if (l != nullptr && std::strncmp(l->host, host, sizeof l->host) == 0) {
        CStdMutexHold hold(l->lock);
        reuse = !l->done;  // still running: waited for again instead of a second thread
    }
    if (!reuse) {
        l = StartLookup(host);
        slot->last = l;
        if (l == nullptr) return ZviResolveHost(host, ip);
    }
    const bool bounded = timeoutMs > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
    int result = -1;
    {
        CStdMutexHold hold(l->lock);
        l->waiter = waker;
    }
    for (;;) {
        {
            CStdMutexHold hold(l->lock);
            if (l->done) {
                result = l->result;
                *ip = l->ip;
                break;
            }
        }
        if (ReadFlag(pending) != 0) break;
        int left = -1;
        if (bounded) {
            const long long ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (ms <= 0) break;
            left = static_cast<int>(ms);
        }
        // The look-up's end and a command both signal the waker; both are read again after the drain.
        const int w = plat::SocketWaitOrWake(plat::kInvalidSocket, false, waker, left);
        if (w < 0) break;
        if ((w & plat::kWaitWakerSignalled) != 0) plat::WakerDrain(waker);
    }
    CStdMutexHold hold(l->lock);
    l->waiter = plat::kInvalidWaker;
    return result;
}
