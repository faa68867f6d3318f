// Windows implementation of the waker part of support/platform/net.h: a non-blocking UDP socket
// bound to 127.0.0.1 and connected to itself, so that it takes datagrams from itself alone. A
// signal sends it a one-byte datagram; it is signalled while one is queued, and a drain reads them
// all. SocketWaitOrWake is then one select over the socket and the waker together, which needs
// neither an event association (that would force the caller's socket into non-blocking mode) nor a
// thread.
#include "support/platform/win32_net_detail.h"

namespace plat {

using detail::NetFail;

WakerHandle WakerCreate() {
    const SocketHandle s = SocketCreateUdp();
    if (s == kInvalidSocket) return kInvalidWaker;
    SockAddrV4 self{0, 0};
    ParseIPv4("127.0.0.1", &self.ip);
    // Connected to its own address: sends need no address, and nobody else's datagram is taken.
    if (!SocketBind(s, self) || !SocketLocalName(s, &self) || SocketConnect(s, self, 0) != kNetOk ||
        !SocketSetBlocking(s, false)) {
        const int code = NetLastError();
        SocketClose(s);
        return NetFail(code), kInvalidWaker;
    }
    return static_cast<WakerHandle>(s);
}

bool WakerSignal(WakerHandle w) {
    if (w == kInvalidWaker) return NetFail(kWsaInvalidArgument), false;
    const char one = 1;
    if (send(static_cast<SOCKET>(w), &one, 1, 0) == 1) return true;
    // A full queue: datagrams are waiting, so the waker is signalled anyway.
    if (WSAGetLastError() == WSAEWOULDBLOCK || WSAGetLastError() == WSAENOBUFS) return true;
    return NetFail(), false;
}

void WakerDrain(WakerHandle w) {
    if (w == kInvalidWaker) return;
    char buf[16];
    // Non-blocking: ends with WSAEWOULDBLOCK once the queue is empty.
    while (recv(static_cast<SOCKET>(w), buf, sizeof buf, 0) != SOCKET_ERROR) {
    }
}

void WakerClose(WakerHandle w) {
    if (w != kInvalidWaker) SocketClose(static_cast<SocketHandle>(w));
}

int SocketWaitOrWake(SocketHandle s, bool forWrite, WakerHandle w, int timeoutMs) {
    const SOCKET socket = s == kInvalidSocket ? INVALID_SOCKET : detail::Sock(s);
    const SOCKET waker = w == kInvalidWaker ? INVALID_SOCKET : static_cast<SOCKET>(w);
    return detail::SelectSockets(socket, forWrite, waker, timeoutMs);
}

}  // namespace plat
