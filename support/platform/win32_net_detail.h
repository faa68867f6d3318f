// Private to the Windows platform files: what the socket, waker and card files share. Not part of
// the contract (support/platform/net.h).
#ifndef ZV_SUPPORT_PLATFORM_WIN32_NET_DETAIL_H
#define ZV_SUPPORT_PLATFORM_WIN32_NET_DETAIL_H

#include "support/platform/net.h"
#include "support/platform/win32_handle.h"

namespace plat {
namespace detail {

// The one translation of an OS error into the contract's code: Windows Sockets numbers and the
// few system numbers of the contract pass unchanged, anything else becomes kWsaSysCallFailure.
int NetErrorOf(int osError);
// Records NetErrorOf(WSAGetLastError()) for the calling thread and returns it.
int NetFail();
// Records code for the calling thread and returns it.
int NetFail(int code);

// Starts Windows Sockets for the process on first use (NetStartup), so that every call works even
// in a program that did not load the library's start-up object. False (error recorded) when the
// start-up failed.
bool NetEnsureStarted();

// Waits up to timeoutMs (< 0: without a limit) for s to be readable (or with forWrite writable;
// a failed connect and any socket error count as ready, so that the next call reports it) and for
// waker (INVALID_SOCKET: none) to be readable. Either may be INVALID_SOCKET, not both. Returns the
// kWaitSocketReady / kWaitWakerSignalled bits, 0 on time-out, -1 on failure (error recorded).
int SelectSockets(SOCKET s, bool forWrite, SOCKET waker, int timeoutMs);

// The contract's handle of a socket and back (the invalid values match: all bits set).
inline SOCKET Sock(SocketHandle s) { return static_cast<SOCKET>(s); }

}  // namespace detail
}  // namespace plat

#endif  // ZV_SUPPORT_PLATFORM_WIN32_NET_DETAIL_H
