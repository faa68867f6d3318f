// Windows implementation of the start-up, error, address and name parts of support/platform/net.h:
// Windows Sockets 2 started once per process, getaddrinfo for names, gethostname, and the select
// wait that the socket and waker calls share. Windows Sockets already speaks the contract's error
// numbers; NetErrorOf is the only translation. The socket calls are in win32_net_socket.cpp.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "support/platform/win32_net_detail.h"

namespace plat {
namespace detail {

namespace {

thread_local int t_lastError = kNetOk;

std::mutex g_startMutex;
std::atomic<bool> g_started{false};  // written under g_startMutex

}  // namespace

int NetErrorOf(int osError) {
    if (osError == 0) return kNetOk;
    // Windows Sockets numbers (10004..11004 and the overlapped ones 6, 8, 87, 995..997) are the
    // contract's own; everything else the system reports has no counterpart.
    if ((osError >= WSABASEERR && osError <= WSABASEERR + 1999) || osError == WSA_INVALID_HANDLE ||
        osError == WSA_NOT_ENOUGH_MEMORY || osError == WSA_INVALID_PARAMETER ||
        osError == WSA_OPERATION_ABORTED || osError == WSA_IO_INCOMPLETE || osError == WSA_IO_PENDING)
        return osError;
    return kWsaSysCallFailure;
}

int NetFail() { return t_lastError = NetErrorOf(WSAGetLastError()); }
int NetFail(int code) { return t_lastError = code; }

bool NetEnsureStarted() { return g_started.load(std::memory_order_acquire) || NetStartup(); }

int SelectSockets(SOCKET s, bool forWrite, SOCKET waker, int timeoutMs) {
    if (s == INVALID_SOCKET && waker == INVALID_SOCKET) return NetFail(kWsaInvalidArgument), -1;
    // fd_set is a counted array of handles here, so any socket value fits.
    fd_set readSet, writeSet, errorSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&errorSet);
    if (s != INVALID_SOCKET) {
        FD_SET(s, forWrite ? &writeSet : &readSet);
        FD_SET(s, &errorSet);  // a failed connect is reported here, not as writable
    }
    if (waker != INVALID_SOCKET) FD_SET(waker, &readSet);
    timeval tv;
    tv.tv_sec = timeoutMs < 0 ? 0 : timeoutMs / 1000;
    tv.tv_usec = timeoutMs < 0 ? 0 : (timeoutMs % 1000) * 1000;
    // The first argument is ignored; waits are relative and not cut short by signals.
    const int r = select(0, &readSet, &writeSet, &errorSet, timeoutMs < 0 ? nullptr : &tv);
    if (r == SOCKET_ERROR) return NetFail(), -1;
    int bits = 0;
    if (s != INVALID_SOCKET && (FD_ISSET(s, &readSet) || FD_ISSET(s, &writeSet) || FD_ISSET(s, &errorSet)))
        bits |= kWaitSocketReady;
    if (waker != INVALID_SOCKET && FD_ISSET(waker, &readSet)) bits |= kWaitWakerSignalled;
    return bits;
}

}  // namespace detail

using detail::NetFail;

int NetLastError() { return detail::t_lastError; }
void NetSetLastError(int code) { detail::t_lastError = code; }

// Windows Sockets 2.0, started once; a failure is the caller's to report (the library's start-up
// object writes "Can not init socket" and ends the process).
bool NetStartup() {
    std::lock_guard<std::mutex> g(detail::g_startMutex);
    if (detail::g_started.load(std::memory_order_relaxed)) return true;
    WSADATA data;
    const int r = WSAStartup(MAKEWORD(2, 0), &data);
    if (r != 0) return NetFail(detail::NetErrorOf(r)), false;
    detail::g_started.store(true, std::memory_order_release);
    return true;
}

void NetCleanup() {
    std::lock_guard<std::mutex> g(detail::g_startMutex);
    if (!detail::g_started.load(std::memory_order_relaxed)) return;
    WSACleanup();
    detail::g_started.store(false, std::memory_order_release);
}

// Strict dotted decimal, as the other platform's parser: four parts of 1 to 3 digits, each at most
// 255, no leading zeros, nothing else (the system's parsers take more forms on some versions).
bool ParseIPv4(const char* text, uint32_t* ip) {
    if (text == nullptr || ip == nullptr) return false;
    uint8_t parts[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != '.') return false;
        if (*p < '0' || *p > '9') return false;
        unsigned v = 0;
        const char* start = p;
        while (*p >= '0' && *p <= '9' && p - start < 4) v = v * 10 + static_cast<unsigned>(*p++ - '0');
        if (v > 255 || (p - start > 1 && *start == '0')) return false;
        parts[i] = static_cast<uint8_t>(v);
    }
    if (*p != '\0') return false;
    std::memcpy(ip, parts, 4);  // network byte order: the first part first in memory
    return true;
}

void FormatIPv4(uint32_t ip, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    uint8_t b[4];
    std::memcpy(b, &ip, 4);
    std::snprintf(out, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

int ResolveIPv4All(const char* host, uint32_t* out, int max) {
    return ResolveIPv4Named(host, out, max, nullptr, 0);
}

int ResolveIPv4Named(const char* host, uint32_t* out, int max, char* officialName, size_t nameSize) {
    if (officialName != nullptr && nameSize > 0) officialName[0] = '\0';
    if (host == nullptr || host[0] == '\0' || out == nullptr || max < 1)
        return NetFail(kWsaInvalidArgument), 0;
    if (!detail::NetEnsureStarted()) return 0;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    const bool wantName = officialName != nullptr && nameSize > 0;
    if (wantName) hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    // The result is a Windows Sockets number itself (11001 host not found, 11002 try again, ...).
    const int r = getaddrinfo(host, nullptr, &hints, &list);
    if (r != 0) return NetFail(detail::NetErrorOf(r)), 0;
    if (wantName && list != nullptr && list->ai_canonname != nullptr)
        std::snprintf(officialName, nameSize, "%s", list->ai_canonname);
    int n = 0;
    for (addrinfo* p = list; p != nullptr && n < max; p = p->ai_next) {
        if (p->ai_family != AF_INET || p->ai_addr == nullptr) continue;
        const uint32_t ip = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
        if (std::find(out, out + n, ip) == out + n) out[n++] = ip;
    }
    freeaddrinfo(list);
    if (n == 0) NetFail(kWsaNoData);
    return n;
}

int ResolveIPv4(const char* host, uint32_t* ip) {
    uint32_t first = 0;
    if (ip == nullptr) return NetFail(kWsaInvalidArgument);
    if (ResolveIPv4All(host, &first, 1) != 1) return detail::t_lastError;
    *ip = first;
    return kNetOk;
}

bool HostName(char* out, size_t size) {
    if (out == nullptr || size == 0 || !detail::NetEnsureStarted()) return false;
    char buf[256];
    if (gethostname(buf, sizeof buf) != 0) return NetFail(), false;
    buf[sizeof buf - 1] = '\0';
    if (std::strlen(buf) + 1 > size) return false;
    std::strcpy(out, buf);
    return true;
}

}  // namespace plat
