// Windows implementation of the socket part of support/platform/net.h on Windows Sockets 2.
// Differences from the other platform that the contract hides:
// - the system cannot tell a socket's blocking mode, so the sockets switched to non-blocking
//   mode are remembered here (SocketConnect puts the mode back as it was);
// - an accepted socket inherits the listener's mode, so it is made blocking;
// - a failed non-blocking connect shows as an error condition, not as writable;
// - a datagram longer than the buffer fails with WSAEMSGSIZE after filling the buffer, and its
//   real size is lost: it is reported as cut, with *fullLength one byte more than the buffer;
// - a UDP socket would fail its next receive with WSAECONNRESET after one of its datagrams met a
//   closed port; that report is switched off, as the other platform never gives it.
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#include "support/platform/win32_net_detail.h"

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif
#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

namespace plat {

using detail::NetFail;
using detail::Sock;

namespace {

// The sockets in non-blocking mode (few: the UDP sockets and connects in progress).
std::mutex g_modeMutex;
std::vector<SOCKET> g_nonBlocking;  // guarded by g_modeMutex

bool IsNonBlocking(SOCKET s) {
    std::lock_guard<std::mutex> g(g_modeMutex);
    return std::find(g_nonBlocking.begin(), g_nonBlocking.end(), s) != g_nonBlocking.end();
}

void Remember(SOCKET s, bool nonBlocking) {
    std::lock_guard<std::mutex> g(g_modeMutex);
    g_nonBlocking.erase(std::remove(g_nonBlocking.begin(), g_nonBlocking.end(), s), g_nonBlocking.end());
    if (nonBlocking) g_nonBlocking.push_back(s);
}

bool SetMode(SOCKET s, bool nonBlocking) {
    u_long arg = nonBlocking ? 1 : 0;
    return ioctlsocket(s, FIONBIO, &arg) == 0;
}

sockaddr_in ToSockaddr(SockAddrV4 a) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = a.ip;
    sa.sin_port = htons(a.port);
    return sa;
}

void FromSockaddr(const sockaddr_in& sa, SockAddrV4* out) {
    if (out == nullptr) return;
    out->ip = sa.sin_addr.s_addr;
    out->port = ntohs(sa.sin_port);
}

bool SetOption(SocketHandle s, int level, int name, const void* value, int size) {
    if (s == kInvalidSocket) return NetFail(kWsaNotSocket), false;
    if (setsockopt(Sock(s), level, name, static_cast<const char*>(value), size) != 0) return NetFail(), false;
    return true;
}

bool SetIntOption(SocketHandle s, int level, int name, int value) {
    const DWORD v = static_cast<DWORD>(value);
    return SetOption(s, level, name, &v, sizeof v);
}

bool MulticastMembership(SocketHandle s, int op, uint32_t group, uint32_t iface) {
    ip_mreq m;
    m.imr_multiaddr.s_addr = group;
    m.imr_interface.s_addr = iface;
    return SetOption(s, IPPROTO_IP, op, &m, sizeof m);
}

// A socket that child processes do not inherit.
SocketHandle NewSocket(int type, int protocol) {
    if (!detail::NetEnsureStarted()) return kInvalidSocket;
    SOCKET s =
        WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL) {  // a system without the flag
        s = WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED);
        if (s != INVALID_SOCKET) SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    }
    if (s == INVALID_SOCKET) return NetFail(), kInvalidSocket;
    return static_cast<SocketHandle>(s);
}

// The socket's pending error (a failed non-blocking connect), read and cleared; 0 when none.
int PendingError(SOCKET s) {
    int err = 0;
    int len = sizeof err;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0) return 0;
    return err;
}

int ClampLength(size_t len) { return static_cast<int>(std::min<size_t>(len, INT_MAX)); }

}  // namespace

SocketHandle SocketCreateTcp() { return NewSocket(SOCK_STREAM, IPPROTO_TCP); }

SocketHandle SocketCreateUdp() {
    const SocketHandle s = NewSocket(SOCK_DGRAM, IPPROTO_UDP);
    if (s == kInvalidSocket) return s;
    BOOL report = FALSE;
    DWORD bytes = 0;
    WSAIoctl(Sock(s), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &bytes, nullptr, nullptr);
    return s;
}

bool SocketClose(SocketHandle s) {
    if (s == kInvalidSocket) return NetFail(kWsaNotSocket), false;
    Remember(Sock(s), false);
    if (closesocket(Sock(s)) != 0) return NetFail(), false;
    return true;
}

bool SocketSetBlocking(SocketHandle s, bool blocking) {
    if (s == kInvalidSocket) return NetFail(kWsaNotSocket), false;
    if (!SetMode(Sock(s), !blocking)) return NetFail(), false;
    Remember(Sock(s), !blocking);
    return true;
}

bool SocketSetNoDelay(SocketHandle s, bool on) {
    return SetIntOption(s, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}
bool SocketSetReuseAddress(SocketHandle s, bool on) { return SetIntOption(s, SOL_SOCKET, SO_REUSEADDR, on); }
// The two options exclude each other: reuse goes first, or SO_EXCLUSIVEADDRUSE is refused.
bool SocketSetExclusiveAddress(SocketHandle s) {
    return SetIntOption(s, SOL_SOCKET, SO_REUSEADDR, 0) &&
           SetIntOption(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
}
bool SocketSetBroadcast(SocketHandle s, bool on) { return SetIntOption(s, SOL_SOCKET, SO_BROADCAST, on); }
bool SocketSetReceiveBuffer(SocketHandle s, int bytes) {
    return SetIntOption(s, SOL_SOCKET, SO_RCVBUF, bytes);
}
// The system takes the time as milliseconds (0: no limit). After a send timed out the system
// leaves the connection in an unknown state; the callers close it then.
bool SocketSetSendTimeout(SocketHandle s, int ms) {
    return SetIntOption(s, SOL_SOCKET, SO_SNDTIMEO, ms > 0 ? ms : 0);
}
bool SocketSetSendBuffer(SocketHandle s, int bytes) { return SetIntOption(s, SOL_SOCKET, SO_SNDBUF, bytes); }
bool SocketJoinMulticast(SocketHandle s, uint32_t group, uint32_t iface) {
    return MulticastMembership(s, IP_ADD_MEMBERSHIP, group, iface);
}
bool SocketLeaveMulticast(SocketHandle s, uint32_t group, uint32_t iface) {
    return MulticastMembership(s, IP_DROP_MEMBERSHIP, group, iface);
}
bool SocketSetMulticastInterface(SocketHandle s, uint32_t iface) {
    in_addr a;
    a.s_addr = iface;
    return SetOption(s, IPPROTO_IP, IP_MULTICAST_IF, &a, sizeof a);
}
bool SocketSetMulticastTtl(SocketHandle s, int ttl) {
    return SetIntOption(s, IPPROTO_IP, IP_MULTICAST_TTL, ttl);
}
bool SocketSetMulticastLoop(SocketHandle s, bool on) {
    return SetIntOption(s, IPPROTO_IP, IP_MULTICAST_LOOP, on ? 1 : 0);
}

int SocketConnect(SocketHandle s, SockAddrV4 addr, int timeoutMs) {
    if (s == kInvalidSocket) return NetFail(kWsaNotSocket);
    const SOCKET fd = Sock(s);
    // A connect started by an earlier call that has failed since: its error is the answer (a new
    // connect call on such a socket does not report it).
    if (const int pending = PendingError(fd)) return NetFail(detail::NetErrorOf(pending));
    const sockaddr_in sa = ToSockaddr(addr);
    const bool wasNonBlocking = IsNonBlocking(fd);
    const bool bounded = timeoutMs >= 1;
    if (bounded && !wasNonBlocking && !SetMode(fd, true)) return NetFail();

    int result = kNetOk;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        const int e = WSAGetLastError();
        if (e == WSAEWOULDBLOCK || e == WSAEINPROGRESS || (e == WSAEALREADY && bounded)) {
            const int w = detail::SelectSockets(fd, true, INVALID_SOCKET, bounded ? timeoutMs : -1);
            if (w == 0) {
                result = NetFail(kWsaTimedOut);
            } else if (w < 0) {
                result = NetLastError();
            } else if (const int err = PendingError(fd)) {
                result = NetFail(detail::NetErrorOf(err));
            }
        } else {
            result = NetFail(detail::NetErrorOf(e));
        }
    }
    if (bounded && !wasNonBlocking) SetMode(fd, false);
    return result;
}

bool SocketBind(SocketHandle s, SockAddrV4 addr) {
    if (s == kInvalidSocket) return NetFail(kWsaNotSocket), false;
    const sockaddr_in sa = ToSockaddr(addr);
    if (bind(Sock(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return NetFail(), false;
    return true;
}

bool SocketListen(SocketHandle s, int backlog) {
    if (s == kInvalidSocket) return NetFail(kWsaNotSocket), false;
    if (listen(Sock(s), backlog) != 0) return NetFail(), false;
    return true;
}

SocketHandle SocketAccept(SocketHandle s, SockAddrV4* peer) {
    if (s == kInvalidSocket) return NetFail(kWsaNotSocket), kInvalidSocket;
    sockaddr_in sa;
    int len = sizeof sa;
    const SOCKET c = accept(Sock(s), reinterpret_cast<sockaddr*>(&sa), &len);
    if (c == INVALID_SOCKET) return NetFail(), kInvalidSocket;
    SetHandleInformation(reinterpret_cast<HANDLE>(c), HANDLE_FLAG_INHERIT, 0);
    SetMode(c, false);  // it inherited the listener's mode
    FromSockaddr(sa, peer);
    return static_cast<SocketHandle>(c);
}

namespace {

// getpeername or getsockname into *out.
bool NameOf(SocketHandle s, int(WSAAPI* query)(SOCKET, sockaddr*, int*), SockAddrV4* out) {
    sockaddr_in sa;
    int len = sizeof sa;
    if (s == kInvalidSocket) return NetFail(kWsaNotSocket), false;
    if (query(Sock(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return NetFail(), false;
    FromSockaddr(sa, out);
    return true;
}

}  // namespace

bool SocketPeerName(SocketHandle s, SockAddrV4* out) { return NameOf(s, getpeername, out); }

bool SocketLocalName(SocketHandle s, SockAddrV4* out) { return NameOf(s, getsockname, out); }

int SocketWait(SocketHandle s, bool forWrite, int timeoutMs) {
    if (s == kInvalidSocket) return NetFail(kWsaNotSocket), -1;
    const int r = detail::SelectSockets(Sock(s), forWrite, INVALID_SOCKET, timeoutMs);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

long SocketSend(SocketHandle s, const void* data, size_t len) {
    if (s == kInvalidSocket) return NetFail(kWsaNotSocket), -1;
    if (len == 0) return 0;
    const int n = send(Sock(s), static_cast<const char*>(data), ClampLength(len), 0);
    if (n == SOCKET_ERROR) return NetFail(), -1;
    return n;
}

long SocketSendNow(SocketHandle s, const void* data, size_t len) {
    if (s == kInvalidSocket) return NetFail(kWsaNotSocket), -1;
    if (len == 0) return 0;
    // Windows Sockets has no per-call non-blocking flag: a blocking socket is non-blocking for this
    // one send (its sends are serialised by its owner, and its reads wait for data before they
    // read). A socket kept non-blocking, as the server connections are, spares both switches.
    const bool wasNonBlocking = IsNonBlocking(Sock(s));
    if (!wasNonBlocking && !SetMode(Sock(s), true)) return NetFail(), -1;
    const int n = send(Sock(s), static_cast<const char*>(data), ClampLength(len), 0);
    const int error = n == SOCKET_ERROR ? NetFail() : 0;
    if (!wasNonBlocking) SetMode(Sock(s), false);
    if (n == SOCKET_ERROR) return NetFail(error), -1;
    return n;
}

long SocketReceive(SocketHandle s, void* buf, size_t len) {
    if (s == kInvalidSocket) return NetFail(kWsaNotSocket), -1;
    const int n = recv(Sock(s), static_cast<char*>(buf), ClampLength(len), 0);
    if (n == SOCKET_ERROR) return NetFail(), -1;
    return n;
}

long SocketReceiveFrom(SocketHandle s, void* buf, size_t len, SockAddrV4* from, size_t* fullLength) {
    if (s == kInvalidSocket) return NetFail(kWsaNotSocket), -1;
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    int slen = sizeof sa;
    const int cap = ClampLength(len);
    const int n = recvfrom(Sock(s), static_cast<char*>(buf), cap, 0, reinterpret_cast<sockaddr*>(&sa), &slen);
    if (n == SOCKET_ERROR) {
        if (WSAGetLastError() != WSAEMSGSIZE) return NetFail(), -1;
        // Cut to the buffer; the system keeps no record of the real size.
        FromSockaddr(sa, from);
        if (fullLength != nullptr) *fullLength = static_cast<size_t>(cap) + 1;
        return cap;
    }
    FromSockaddr(sa, from);
    if (fullLength != nullptr) *fullLength = static_cast<size_t>(n);
    return n;
}

// No batch receive in Windows Sockets: one receive per datagram. A blocking socket is asked first
// whether a datagram is queued, so that the call never waits.
long SocketReceiveMany(SocketHandle s, DatagramSlot* slots, int count) {
    if (s == kInvalidSocket) return NetFail(kWsaNotSocket), -1;
    if (slots == nullptr || count < 1) return NetFail(kWsaInvalidArgument), -1;
    const int n = std::min(count, kMaxDatagramBatch);
    const bool blocking = !IsNonBlocking(Sock(s));
    const int before = NetLastError();
    int got = 0;
    while (got < n) {
        if (blocking) {
            const int ready = detail::SelectSockets(Sock(s), false, INVALID_SOCKET, 0);
            if (ready < 0) break;
            if (ready == 0) {
                NetFail(kWsaWouldBlock);
                break;
            }
        }
        DatagramSlot& d = slots[got];
        const long r = SocketReceiveFrom(s, d.buf, d.room, &d.from, &d.fullLength);
        if (r < 0) break;
        d.length = static_cast<size_t>(r);
        ++got;
    }
    if (got == 0) return -1;  // the error of the first receive (kWsaWouldBlock: nothing queued)
    NetSetLastError(before);  // a success leaves the code as it was
    return got;
}

long SocketSendTo(SocketHandle s, const void* data, size_t len, SockAddrV4 to) {
    if (s == kInvalidSocket) return NetFail(kWsaNotSocket), -1;
    const sockaddr_in sa = ToSockaddr(to);
    const int n = sendto(Sock(s), static_cast<const char*>(data), ClampLength(len), 0,
                         reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n == SOCKET_ERROR) return NetFail(), -1;
    return n;
}

}  // namespace plat
