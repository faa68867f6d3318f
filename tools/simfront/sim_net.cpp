// The simulated front's loopback sockets over the platform net layer.
#include "tools/simfront/sim_net.h"

namespace simfront {

namespace {

// A send that makes no progress for this long fails (the peer reads nothing; the session closes).
constexpr int kSendTimeoutMs = 5000;

plat::SockAddrV4 LoopbackAddr(uint16_t port) {
    plat::SockAddrV4 a{0, port};
    plat::ParseIPv4("127.0.0.1", &a.ip);
    return a;
}

}  // namespace

Waker::Waker() : handle_(plat::WakerCreate()) {}

Waker::~Waker() { plat::WakerClose(handle_); }

void Waker::Signal() { plat::WakerSignal(handle_); }

void Waker::Drain() { plat::WakerDrain(handle_); }

WaitResult WaitReadable(SocketFd fd, const Waker* waker, int timeout_ms) {
    const plat::WakerHandle w = waker != nullptr ? waker->handle() : plat::kInvalidWaker;
    const int r = plat::SocketWaitOrWake(fd, false, w, timeout_ms);
    if (r < 0) return WaitResult::kError;
    if (r == 0) return WaitResult::kTimeout;
    if (r & plat::kWaitWakerSignalled) return WaitResult::kWoken;
    return WaitResult::kReadable;
}

bool SimListener::Open(uint16_t port) {
    Close();
    if (!plat::NetStartup()) return false;
    SocketFd fd = plat::SocketCreateTcp();
    if (fd == plat::kInvalidSocket) return false;
    plat::SocketSetReuseAddress(fd, true);
    plat::SockAddrV4 a = LoopbackAddr(port);
    if (!plat::SocketBind(fd, a) || !plat::SocketListen(fd, 64) || !plat::SocketLocalName(fd, &a)) {
        plat::SocketClose(fd);
        return false;
    }
    port_ = a.port;
    fd_ = fd;
    return true;
}

void SimListener::Close() {
    // The accept thread may be waiting on this socket, and its wait holds the socket until it
    // returns: close alone would leave it listening (and its port taken) for a moment. A shutdown
    // ends the listening at once and wakes that wait.
    if (fd_ != plat::kInvalidSocket) {
        plat::SocketShutdown(fd_);
        plat::SocketClose(fd_);
    }
    fd_ = plat::kInvalidSocket;
}

SocketFd SimListener::Accept() {
    if (fd_ == plat::kInvalidSocket) return plat::kInvalidSocket;
    SocketFd fd = plat::SocketAccept(fd_, nullptr);
    if (fd == plat::kInvalidSocket) return plat::kInvalidSocket;
    plat::SocketSetNoDelay(fd, true);
    plat::SocketSetSendTimeout(fd, kSendTimeoutMs);
    return fd;
}

SimSocket::SimSocket(SocketFd fd) : fd_(fd) {}

SimSocket::~SimSocket() {
    if (fd_ != plat::kInvalidSocket) plat::SocketClose(fd_);
}

bool SimSocket::SendAll(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const long n = plat::SocketSend(fd_, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

long SimSocket::Receive(void* buf, size_t size) { return plat::SocketReceive(fd_, buf, size); }

void SimSocket::Shutdown() { plat::SocketShutdown(fd_); }

SocketFd ConnectLoopback(uint16_t port, int timeout_ms) {
    if (!plat::NetStartup()) return plat::kInvalidSocket;
    SocketFd fd = plat::SocketCreateTcp();
    if (fd == plat::kInvalidSocket) return plat::kInvalidSocket;
    if (plat::SocketConnect(fd, LoopbackAddr(port), timeout_ms) != 0) {
        plat::SocketClose(fd);
        return plat::kInvalidSocket;
    }
    plat::SocketSetNoDelay(fd, true);
    return fd;
}

}  // namespace simfront
