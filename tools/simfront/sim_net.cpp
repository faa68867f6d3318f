// POSIX implementation of the simulated front's loopback sockets.
#include "tools/simfront/sim_net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <csignal>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>

namespace simfront {

namespace {

void SetCloexec(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

sockaddr_in LoopbackAddr(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

Waker::Waker() {
    int fds[2];
    if (pipe(fds) == 0) {
        read_fd_ = fds[0];
        write_fd_ = fds[1];
        SetCloexec(read_fd_);
        SetCloexec(write_fd_);
        fcntl(read_fd_, F_SETFL, O_NONBLOCK);
        fcntl(write_fd_, F_SETFL, O_NONBLOCK);
    }
}

Waker::~Waker() {
    if (read_fd_ >= 0) close(read_fd_);
    if (write_fd_ >= 0) close(write_fd_);
}

void Waker::Signal() {
    if (write_fd_ < 0) return;
    const char c = 1;
    // A full pipe already wakes every reader; the result does not matter.
    ssize_t r = write(write_fd_, &c, 1);
    (void)r;
}

void Waker::Drain() {
    if (read_fd_ < 0) return;
    char buf[64];
    while (read(read_fd_, buf, sizeof buf) > 0) {
    }
}

WaitResult WaitReadable(int fd, const Waker* waker, int timeout_ms) {
    pollfd p[2];
    int n = 0;
    p[n++] = {fd, POLLIN, 0};
    if (waker != nullptr && waker->Valid()) p[n++] = {waker->fd(), POLLIN, 0};
    for (;;) {
        int r = poll(p, n, timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return WaitResult::kError;
        if (r == 0) return WaitResult::kTimeout;
        if (n == 2 && (p[1].revents & POLLIN)) return WaitResult::kWoken;
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) return WaitResult::kReadable;
        return WaitResult::kError;
    }
}

bool SimListener::Open(uint16_t port) {
    Close();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    SetCloexec(fd);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = LoopbackAddr(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return false;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    fd_ = fd;
    return true;
}

void SimListener::Close() {
    // The accept thread may be waiting in poll on this socket, and poll holds the socket until it
    // returns: close alone would leave it listening (and its port taken) for a moment. shutdown
    // ends the listening at once and wakes that poll.
    if (fd_ >= 0) {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
    }
    fd_ = -1;
}

int SimListener::Accept() {
    if (fd_ < 0) return -1;
    int fd = accept(fd_, nullptr, nullptr);
    if (fd < 0) return -1;
    SetCloexec(fd);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

SimSocket::SimSocket(int fd) : fd_(fd) {}

SimSocket::~SimSocket() {
    if (fd_ >= 0) close(fd_);
}

bool SimSocket::SendAll(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = send(fd_, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

long SimSocket::Receive(void* buf, size_t size) {
    for (;;) {
        ssize_t n = recv(fd_, buf, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : static_cast<long>(n);
    }
}

void SimSocket::Shutdown() { shutdown(fd_, SHUT_RDWR); }

void BlockTerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool WaitForTerminationSignal(int timeout_s) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (timeout_s <= 0) {
        int sig = 0;
        return sigwait(&set, &sig) == 0;
    }
    timespec ts{timeout_s, 0};
    for (;;) {
        int r = sigtimedwait(&set, nullptr, &ts);
        if (r > 0) return true;
        if (errno == EINTR) continue;
        return false;
    }
}

int ConnectLoopback(uint16_t port, int timeout_ms) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    SetCloexec(fd);
    sockaddr_in a = LoopbackAddr(port);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    int r = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (r != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        if (poll(&p, 1, timeout_ms) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 &&
            err == 0) {
            r = 0;
        }
    }
    if (r != 0) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

}  // namespace simfront
