// POSIX implementation of the waker part of support/platform/net.h (Linux): an eventfd in
// non-blocking mode, and one poll() over a socket and the eventfd together.
#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "support/platform/net.h"

namespace plat {
namespace {

int FailErrno() {
    const int e = errno;
    int code = kWsaSysCallFailure;
    if (e == EMFILE || e == ENFILE) code = kWsaTooManyFiles;
    if (e == EBADF) code = kWsaNotSocket;
    if (e == ENOMEM) code = kWsaNoBuffers;
    if (e == EINVAL) code = kWsaInvalidArgument;
    NetSetLastError(code);
    return code;
}

}  // namespace

WakerHandle WakerCreate() {
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return FailErrno(), kInvalidWaker;
    return fd;
}

bool WakerSignal(WakerHandle w) {
    if (w == kInvalidWaker) return NetSetLastError(kWsaInvalidArgument), false;
    const std::uint64_t one = 1;
    for (;;) {
        if (write(static_cast<int>(w), &one, sizeof one) == static_cast<ssize_t>(sizeof one)) return true;
        // EAGAIN: the counter is at its limit, so the waker is signalled anyway.
        if (errno == EAGAIN) return true;
        if (errno != EINTR) return FailErrno(), false;
    }
}

void WakerDrain(WakerHandle w) {
    if (w == kInvalidWaker) return;
    std::uint64_t count = 0;
    // One read takes the whole counter; EAGAIN means nothing was signalled.
    while (read(static_cast<int>(w), &count, sizeof count) < 0 && errno == EINTR) {
    }
}

void WakerClose(WakerHandle w) {
    if (w != kInvalidWaker) close(static_cast<int>(w));
}

int SocketWaitOrWake(SocketHandle s, bool forWrite, WakerHandle w, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    pollfd p[2];
    int n = 0;
    int socketSlot = -1, wakerSlot = -1;
    if (s != kInvalidSocket) {
        socketSlot = n;
        p[n++] = pollfd{static_cast<int>(s), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    }
    if (w != kInvalidWaker) {
        wakerSlot = n;
        p[n++] = pollfd{static_cast<int>(w), POLLIN, 0};
    }
    if (n == 0) return NetSetLastError(kWsaInvalidArgument), -1;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int wait = timeoutMs < 0 ? -1 : timeoutMs;
    for (;;) {
        for (int i = 0; i < n; ++i) p[i].revents = 0;
        const int r = poll(p, static_cast<nfds_t>(n), wait);
        if (r > 0) {
            for (int i = 0; i < n; ++i)
                if (p[i].revents & POLLNVAL) return NetSetLastError(kWsaNotSocket), -1;
            int result = 0;
            // POLLERR / POLLHUP count as ready: the next receive or send reports what happened.
            if (socketSlot >= 0 && p[socketSlot].revents != 0) result |= kWaitSocketReady;
            if (wakerSlot >= 0 && p[wakerSlot].revents != 0) result |= kWaitWakerSignalled;
            return result;
        }
        if (r == 0) return 0;
        if (errno != EINTR) return FailErrno(), -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
    }
}

}  // namespace plat
