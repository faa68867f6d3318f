// POSIX implementation of support/platform/net.h (Linux): BSD sockets with poll(), getaddrinfo and
// getifaddrs. OS error numbers are translated to the Windows Sockets numbers of the contract.
// Longer than most files: it is the whole socket contract of one system (win32_net*.cpp hold the
// other's), short functions over one error translation (MapErrno) and one poll wait (PollOne).
#include "support/platform/net.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace plat {
namespace {

// Wraps IPv4 name lookup and TCP/UDP sockets behind plain handles and return values. A failing
// socket call passes errno through MapErrno into a per-thread slot, which NetLastError reads back;
// success leaves the slot as it was, so it means something only right after a failure. Addresses
// stay in network byte order throughout, while ports are in host order and are swapped in
// ToSockaddr and FromSockaddr. Waits go through PollOne, which SocketConnect and SocketWait share.
// A handle comes from a create call or SocketAccept and lives until SocketClose.
thread_local int t_lastError = kNetOk;

struct ErrnoMap {
    int osError;
    int code;
};

// OS error numbers and their Windows Sockets counterparts; EPIPE (the peer is gone) is reported as a
// reset, as Windows Sockets reports the same send.
constexpr ErrnoMap kErrnoMap[] = {
    {EINTR, kWsaInterrupted},
    {EACCES, kWsaAccessDenied},
    {EPERM, kWsaAccessDenied},
    {EFAULT, kWsaBadAddress},
    {EINVAL, kWsaInvalidArgument},
    {EMFILE, kWsaTooManyFiles},
    {ENFILE, kWsaTooManyFiles},
    {EAGAIN, kWsaWouldBlock},
    {EWOULDBLOCK, kWsaWouldBlock},
    {EINPROGRESS, kWsaInProgress},
    {EALREADY, kWsaAlready},
    {EBADF, kWsaNotSocket},
    {ENOTSOCK, kWsaNotSocket},
    {EDESTADDRREQ, kWsaDestAddrRequired},
    {EMSGSIZE, kWsaMessageSize},
    {EPROTOTYPE, kWsaProtocolType},
    {ENOPROTOOPT, kWsaNoProtocolOption},
    {EPROTONOSUPPORT, kWsaProtoNotSupported},
    {ESOCKTNOSUPPORT, kWsaSockTypeNotSupported},
    {EOPNOTSUPP, kWsaOpNotSupported},
    {EPFNOSUPPORT, kWsaPfNotSupported},
    {EAFNOSUPPORT, kWsaAfNotSupported},
    {EADDRINUSE, kWsaAddressInUse},
    {EADDRNOTAVAIL, kWsaAddressNotAvailable},
    {ENETDOWN, kWsaNetDown},
    {ENETUNREACH, kWsaNetUnreachable},
    {ENETRESET, kWsaNetReset},
    {ECONNABORTED, kWsaConnAborted},
    {EPIPE, kWsaConnReset},
    {ECONNRESET, kWsaConnReset},
    {ENOMEM, kWsaNoBuffers},
    {ENOBUFS, kWsaNoBuffers},
    {EISCONN, kWsaIsConnected},
    {ENOTCONN, kWsaNotConnected},
    {ESHUTDOWN, kWsaShutdown},
    {ETIMEDOUT, kWsaTimedOut},
    {ECONNREFUSED, kWsaConnRefused},
    {EHOSTDOWN, kWsaHostDown},
    {EHOSTUNREACH, kWsaHostUnreachable},
};

// The first match in the table wins, so EAGAIN and EWOULDBLOCK, one number on Linux, may both be
// listed. A number without an entry becomes kWsaSysCallFailure, so a failure is not mistaken for
// kNetOk.
int MapErrno(int e) {
    if (e == 0) return kNetOk;
    for (const ErrnoMap& m : kErrnoMap)
        if (m.osError == e) return m.code;
    return kWsaSysCallFailure;
}

// Records the translation of errno and returns it.
int Fail() { return t_lastError = MapErrno(errno); }
// Callers write "return Fail(...), false": the comma operator records the code first, then yields
// the function's own failure value. The version without an argument reads errno, so it must run
// before another call can change it.
int Fail(int code) { return t_lastError = code; }

// The narrowing is done after the caller has ruled out kInvalidSocket, so that value does not
// reach a system call.
int Fd(SocketHandle s) { return static_cast<int>(s); }

sockaddr_in ToSockaddr(SockAddrV4 a) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    // The address is already in network byte order and is copied as it is; only the port is
    // swapped. Port 8080 (0x1F90) is stored as the bytes 1F 90.
    sa.sin_addr.s_addr = a.ip;
    sa.sin_port = htons(a.port);
    return sa;
}

void FromSockaddr(const sockaddr_in& sa, SockAddrV4* out) {
    // A null target is allowed, so callers that don't need the peer's address can pass nullptr
    // down to here.
    if (out == nullptr) return;
    out->ip = sa.sin_addr.s_addr;
    out->port = ntohs(sa.sin_port);
}

bool SetIntOption(SocketHandle s, int level, int name, int value) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), false;
    if (setsockopt(Fd(s), level, name, &value, sizeof value) != 0) return Fail(), false;
    return true;
}

bool MulticastMembership(SocketHandle s, int op, uint32_t group, uint32_t iface) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), false;
    ip_mreq m;
    m.imr_multiaddr.s_addr = group;
    // An interface of 0 is INADDR_ANY, which leaves the choice of interface to the kernel.
    m.imr_interface.s_addr = iface;
    if (setsockopt(Fd(s), IPPROTO_IP, op, &m, sizeof m) != 0) return Fail(), false;
    return true;
}

// poll() on one descriptor, resumed after signals with the time that is left. 1 / 0 / -1.
int PollOne(int fd, short events, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // A fixed deadline keeps repeated signals from stretching the wait. With 500 ms asked and a
    // signal after 200 ms, the next poll gets about 300 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int wait = timeoutMs;
    for (;;) {
        pollfd p{fd, events, 0};
        int r = poll(&p, 1, wait);
        if (r > 0) {
            // poll() reports a closed or invalid descriptor as an event, not as an error, so it
            // has to be turned into a failure here.
            if (p.revents & POLLNVAL) return Fail(kWsaNotSocket), -1;
            return 1;  // POLLERR / POLLHUP count as ready: the next call reports what happened
        }
        if (r == 0) return 0;
        if (errno != EINTR) return Fail(), -1;
        // A negative timeout means no limit; wait then stays negative and poll() is simply entered
        // again.
        if (timeoutMs >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Clamped at 0, because a negative value would make poll() wait without limit once the
            // deadline has passed.
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
    }
}

// getaddrinfo returns its own error numbers, apart from errno, and they need their own
// translation.
int MapGaiError(int e) {
    switch (e) {
        case EAI_NONAME:
            return kWsaHostNotFound;
        case EAI_AGAIN:
            return kWsaTryAgain;
#ifdef EAI_NODATA
        case EAI_NODATA:
            return kWsaNoData;
#endif
        case EAI_MEMORY:
            return kWsaNoBuffers;
        case EAI_SYSTEM:
            // EAI_SYSTEM means that the real reason is in errno, so this must run straight after
            // getaddrinfo.
            return MapErrno(errno);
        default:
            return kWsaNoRecovery;
    }
}

}  // namespace

int NetLastError() { return t_lastError; }
void NetSetLastError(int code) { t_lastError = code; }

bool NetStartup() { return true; }  // sends use MSG_NOSIGNAL; nothing process-wide to prepare
void NetCleanup() {}

bool ParseIPv4(const char* text, uint32_t* ip) {
    in_addr a;
    if (text == nullptr || ip == nullptr || inet_pton(AF_INET, text, &a) != 1) return false;
    *ip = a.s_addr;
    return true;
}

void FormatIPv4(uint32_t ip, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    char buf[INET_ADDRSTRLEN];
    in_addr a;
    a.s_addr = ip;
    if (inet_ntop(AF_INET, &a, buf, sizeof buf) == nullptr) buf[0] = '\0';
    std::strncpy(out, buf, size - 1);
    out[size - 1] = '\0';
}

int ResolveIPv4All(const char* host, uint32_t* out, int max) {
    return ResolveIPv4Named(host, out, max, nullptr, 0);
}

int ResolveIPv4Named(const char* host, uint32_t* out, int max, char* officialName, size_t nameSize) {
    // Cleared before any check, so the caller finds an empty name on every failure path.
    if (officialName != nullptr && nameSize > 0) officialName[0] = '\0';
    if (host == nullptr || host[0] == '\0' || out == nullptr || max < 1) return Fail(kWsaInvalidArgument), 0;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo would list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    if (officialName != nullptr && nameSize > 0) hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    int r = getaddrinfo(host, nullptr, &hints, &list);
    if (r != 0) return Fail(MapGaiError(r)), 0;
    // The flag is set only when the name buffer is usable, so this test also guards the copy. The
    // name belongs to the list and must be copied before freeaddrinfo.
    if (hints.ai_flags == AI_CANONNAME && list != nullptr && list->ai_canonname != nullptr)
        std::snprintf(officialName, nameSize, "%s", list->ai_canonname);
    int n = 0;
    for (addrinfo* p = list; p != nullptr && n < max; p = p->ai_next) {
        if (p->ai_family != AF_INET || p->ai_addr == nullptr) continue;
        uint32_t ip = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
        // Keeps the resolver's order and drops repeats: answers A, B, A with max 4 give n = 2.
        if (std::find(out, out + n, ip) == out + n) out[n++] = ip;
    }
    freeaddrinfo(list);
    // A lookup that succeeds without a usable address still records an error, which ResolveIPv4
    // relies on when it returns t_lastError.
    if (n == 0) Fail(kWsaNoData);
    return n;
}

int ResolveIPv4(const char* host, uint32_t* ip) {
    // The result goes to a local first, so *ip changes only on success.
    uint32_t first = 0;
    if (ip == nullptr) return Fail(kWsaInvalidArgument);
    if (ResolveIPv4All(host, &first, 1) != 1) return t_lastError;
    *ip = first;
    return kNetOk;
}

bool HostName(char* out, size_t size) {
    if (out == nullptr || size == 0) return false;
    char buf[256];
    if (gethostname(buf, sizeof buf) != 0) return Fail(), false;
    // gethostname may leave a cut name without a terminator.
    buf[sizeof buf - 1] = '\0';
    // The name is refused rather than cut: "node7" needs a size of at least 6.
    if (std::strlen(buf) + 1 > size) return false;
    std::strcpy(out, buf);
    return true;
}

SocketHandle SocketCreateTcp() {
    // SOCK_CLOEXEC sets the flag in the same step as the creation, so a program started by another
    // thread at that moment does not inherit the socket.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return Fail(), kInvalidSocket;
    return fd;
}

SocketHandle SocketCreateUdp() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return Fail(), kInvalidSocket;
    return fd;
}

bool SocketClose(SocketHandle s) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), false;
    // No retry on EINTR: on Linux the descriptor is released even then.
    if (close(Fd(s)) != 0 && errno != EINTR) return Fail(), false;
    return true;
}

bool SocketSetBlocking(SocketHandle s, bool blocking) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), false;
    int flags = fcntl(Fd(s), F_GETFL, 0);
    if (flags < 0) return Fail(), false;
    // Changes just this one bit and keeps the other status flags; the second fcntl is skipped when
    // the mode is already right.
    int want = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (want != flags && fcntl(Fd(s), F_SETFL, want) != 0) return Fail(), false;
    return true;
}

bool SocketSetNoDelay(SocketHandle s, bool on) {
    return SetIntOption(s, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}
bool SocketSetReuseAddress(SocketHandle s, bool on) { return SetIntOption(s, SOL_SOCKET, SO_REUSEADDR, on); }
bool SocketSetExclusiveAddress(SocketHandle s) { return SetIntOption(s, SOL_SOCKET, SO_REUSEADDR, 0); }
bool SocketSetBroadcast(SocketHandle s, bool on) { return SetIntOption(s, SOL_SOCKET, SO_BROADCAST, on); }
bool SocketSetReceiveBuffer(SocketHandle s, int bytes) {
    return SetIntOption(s, SOL_SOCKET, SO_RCVBUF, bytes);
}
bool SocketSetSendBuffer(SocketHandle s, int bytes) { return SetIntOption(s, SOL_SOCKET, SO_SNDBUF, bytes); }
bool SocketSetSendTimeout(SocketHandle s, int ms) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), false;
    timeval tv{};
    if (ms > 0) {
        tv.tv_sec = ms / 1000;
        tv.tv_usec = (ms % 1000) * 1000;
    }
    if (setsockopt(Fd(s), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return Fail(), false;
    return true;
}
bool SocketShutdown(SocketHandle s) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), false;
    if (shutdown(Fd(s), SHUT_RDWR) != 0) return Fail(), false;
    return true;
}
bool SocketJoinMulticast(SocketHandle s, uint32_t group, uint32_t iface) {
    return MulticastMembership(s, IP_ADD_MEMBERSHIP, group, iface);
}
bool SocketLeaveMulticast(SocketHandle s, uint32_t group, uint32_t iface) {
    return MulticastMembership(s, IP_DROP_MEMBERSHIP, group, iface);
}
bool SocketSetMulticastInterface(SocketHandle s, uint32_t iface) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), false;
    in_addr a;
    a.s_addr = iface;
    if (setsockopt(Fd(s), IPPROTO_IP, IP_MULTICAST_IF, &a, sizeof a) != 0) return Fail(), false;
    return true;
}
bool SocketSetMulticastTtl(SocketHandle s, int ttl) {
    return SetIntOption(s, IPPROTO_IP, IP_MULTICAST_TTL, ttl);
}
bool SocketSetMulticastLoop(SocketHandle s, bool on) {
    return SetIntOption(s, IPPROTO_IP, IP_MULTICAST_LOOP, on ? 1 : 0);
}

// Returns kNetOk or the recorded error code. A failed or timed-out attempt leaves the handle open,
// and closing it is up to the caller.
int SocketConnect(SocketHandle s, SockAddrV4 addr, int timeoutMs) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket);
    const int fd = Fd(s);
    const sockaddr_in sa = ToSockaddr(addr);
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return Fail();
    // A timeout of 0 or less means no limit. Otherwise the socket is made non-blocking for the
    // attempt, so that connect returns at once and PollOne does the timing.
    const bool bounded = timeoutMs >= 1;
    if (bounded && !(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return Fail();

    int result = kNetOk;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        // EINTR: the attempt goes on in the background, exactly as EINPROGRESS.
        if (errno == EINPROGRESS || errno == EINTR) {
            int w = PollOne(fd, POLLOUT, bounded ? timeoutMs : -1);
            if (w == 0) {
                result = Fail(kWsaTimedOut);
            } else if (w < 0) {
                result = t_lastError;
            } else {
                // A socket turns writable when the attempt ends, whether it worked or not;
                // SO_ERROR tells which, with 0 for connected.
                int err = 0;
                socklen_t len = sizeof err;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                    result = Fail();
                else if (err != 0)
                    result = Fail(MapErrno(err));
            }
        } else {
            result = Fail();
        }
    }
    // Restores the caller's blocking mode on success and failure alike. The result is already
    // stored, so this fcntl cannot disturb it.
    if (bounded && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
    return result;
}

bool SocketBind(SocketHandle s, SockAddrV4 addr) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), false;
    const sockaddr_in sa = ToSockaddr(addr);
    if (bind(Fd(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return Fail(), false;
    return true;
}

bool SocketListen(SocketHandle s, int backlog) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), false;
    if (listen(Fd(s), backlog) != 0) return Fail(), false;
    return true;
}

SocketHandle SocketAccept(SocketHandle s, SockAddrV4* peer) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), kInvalidSocket;
    for (;;) {
        sockaddr_in sa;
        socklen_t len = sizeof sa;
        // On Linux the new socket does not inherit O_NONBLOCK from the listener, so it starts out
        // blocking.
        int fd = accept4(Fd(s), reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
        if (fd >= 0) {
            FromSockaddr(sa, peer);
            return fd;
        }
        if (errno != EINTR) return Fail(), kInvalidSocket;
    }
}

bool SocketPeerName(SocketHandle s, SockAddrV4* out) {
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), false;
    if (getpeername(Fd(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail(), false;
    FromSockaddr(sa, out);
    return true;
}

bool SocketLocalName(SocketHandle s, SockAddrV4* out) {
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), false;
    if (getsockname(Fd(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail(), false;
    FromSockaddr(sa, out);
    return true;
}

// Returns 1 when ready, 0 on time-out and -1 on failure. Ready includes an error or hang-up, which
// the next send or receive then reports.
int SocketWait(SocketHandle s, bool forWrite, int timeoutMs) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), -1;
    return PollOne(Fd(s), forWrite ? POLLOUT : POLLIN, timeoutMs);
}

long SocketSend(SocketHandle s, const void* data, size_t len) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), -1;
    if (len == 0) return 0;
    for (;;) {
        // MSG_NOSIGNAL turns a vanished peer into EPIPE instead of a process-ending SIGPIPE. The
        // result may be less than len, so callers must send the rest themselves.
        ssize_t n = send(Fd(s), data, len, MSG_NOSIGNAL);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return Fail(), -1;
    }
}

long SocketSendNow(SocketHandle s, const void* data, size_t len) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), -1;
    if (len == 0) return 0;
    for (;;) {
        ssize_t n = send(Fd(s), data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return Fail(), -1;
    }
}

long SocketReceive(SocketHandle s, void* buf, size_t len) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), -1;
    for (;;) {
        ssize_t n = recv(Fd(s), buf, len, 0);
        // On a TCP socket, 0 for a non-zero len means that the peer has closed its sending side.
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return Fail(), -1;
    }
}

long SocketReceiveFrom(SocketHandle s, void* buf, size_t len, SockAddrV4* from, size_t* fullLength) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), -1;
    for (;;) {
        sockaddr_in sa;
        socklen_t slen = sizeof sa;
        // MSG_TRUNC makes the result the datagram's real size even when it was cut to len.
        ssize_t n = recvfrom(Fd(s), buf, len, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &slen);
        if (n >= 0) {
            FromSockaddr(sa, from);
            if (fullLength != nullptr) *fullLength = static_cast<size_t>(n);
            // The return value counts the bytes really in buf. A 1500-byte datagram read into 512
            // bytes returns 512 and sets *fullLength to 1500, which is how a caller detects the
            // cut.
            return static_cast<long>(std::min(static_cast<size_t>(n), len));
        }
        if (errno != EINTR) return Fail(), -1;
    }
}

long SocketReceiveMany(SocketHandle s, DatagramSlot* slots, int count) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), -1;
    if (slots == nullptr || count < 1) return Fail(kWsaInvalidArgument), -1;
    // The arrays below have a fixed size, so a larger count is served only up to kMaxDatagramBatch
    // and the caller calls again for more.
    const int n = std::min(count, kMaxDatagramBatch);
    mmsghdr msgs[kMaxDatagramBatch];
    iovec iov[kMaxDatagramBatch];
    sockaddr_in from[kMaxDatagramBatch];
    for (int i = 0; i < n; ++i) {
        // The kernel writes straight into the slots' own buffers, which must stay valid during the
        // call.
        iov[i].iov_base = slots[i].buf;
        iov[i].iov_len = slots[i].room;
        std::memset(&msgs[i], 0, sizeof msgs[i]);
        msgs[i].msg_hdr.msg_name = &from[i];
        msgs[i].msg_hdr.msg_namelen = sizeof from[i];
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
    for (;;) {
        // MSG_TRUNC makes each msg_len the datagram's real size even when it was cut to its room.
        const int got = recvmmsg(Fd(s), msgs, static_cast<unsigned>(n), MSG_DONTWAIT | MSG_TRUNC, nullptr);
        if (got > 0) {
            // Only the first got slots are filled in; the others keep their old lengths and
            // addresses.
            for (int i = 0; i < got; ++i) {
                slots[i].fullLength = msgs[i].msg_len;
                slots[i].length = std::min(static_cast<size_t>(msgs[i].msg_len), slots[i].room);
                FromSockaddr(from[i], &slots[i].from);
            }
            return got;
        }
        if (got == 0) return Fail(kWsaWouldBlock), -1;
        if (errno == EINTR) continue;
        return Fail(), -1;
    }
}

// Unlike SocketSend, a len of 0 still reaches the kernel, because an empty datagram is a valid
// message. A datagram too large to send fails whole, with kWsaMessageSize.
long SocketSendTo(SocketHandle s, const void* data, size_t len, SockAddrV4 to) {
    if (s == kInvalidSocket) return Fail(kWsaNotSocket), -1;
    const sockaddr_in sa = ToSockaddr(to);
    for (;;) {
        ssize_t n = sendto(Fd(s), data, len, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return Fail(), -1;
    }
}

}  // namespace plat
