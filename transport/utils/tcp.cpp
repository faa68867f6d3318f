// CTcpSocket and the socket layer's start-up object.
#include "transport/utils/tcp.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "support/util/debug_log.h"
#include "support/util/safe_string.h"
#include "transport/utils/winsock_error.h"

namespace {
constexpr int kAfInet = 2;
}

CWinsockInit::CWinsockInit() {
    if (!plat::NetStartup()) {
        DebugLog("RuntimeError", "Can not init socket", __FILE__, __LINE__);
        // _Exit ends the process without running static destructors or atexit handlers, so the log
        // line above has to come first.
        std::_Exit(-1001);
    }
}

CWinsockInit::~CWinsockInit() { plat::NetCleanup(); }

// Constructed while the library loads: sockets are usable before any transport call.
static CWinsockInit g_WinsockInit;

CTcpSocket::CTcpSocket() : m_hSocket(plat::kInvalidSocket), m_nFamily(kAfInet), m_bConnected(false) {
    std::memset(m_szPeerIp, 0, sizeof m_szPeerIp);
}

CTcpSocket::~CTcpSocket() { Close(); }

// Closing first keeps a second call from leaking the handle already held. A failed creation leaves
// kInvalidSocket stored, which the other methods test for.
bool CTcpSocket::Create() {
    Close();
    m_hSocket = plat::SocketCreateTcp();
    if (m_hSocket == plat::kInvalidSocket) return false;
    plat::SocketSetBlocking(m_hSocket, true);
    plat::SocketSetNoDelay(m_hSocket, true);  // result deliberately unchecked
    return true;
}

bool CTcpSocket::Connect(const char* host, std::uint16_t port, int timeoutMs) {
    Close();
    if (!Create()) return false;
    plat::SockAddrV4 addr{0, port};
    if (host == nullptr || (!plat::ParseIPv4(host, &addr.ip) && plat::ResolveIPv4(host, &addr.ip) != 0)) {
        // A null host fails without any socket call, so the error code is set by hand to give
        // GetErrorText a reason.
        if (host == nullptr) plat::NetSetLastError(plat::kWsaInvalidArgument);
        Close();
        return false;
    }
    // Zero and negative time-outs both reach the platform call as 0, the blocking connect.
    if (plat::SocketConnect(m_hSocket, addr, timeoutMs >= 1 ? timeoutMs : 0) != 0) {
        Close();
        return false;
    }
    m_bConnected = true;
    plat::FormatIPv4(addr.ip, m_szPeerIp, sizeof m_szPeerIp);
    return true;
}

int CTcpSocket::SendAll(const char* data, int len) {
    if (m_hSocket == plat::kInvalidSocket) return -1;
    if (len < 1 || data == nullptr) return 0;
    int sent = 0;
    while (sent < len) {
        long n = plat::SocketSend(m_hSocket, data + sent, static_cast<size_t>(len - sent));
        // Zero counts as failure too, since a send that makes no progress would keep this loop
        // running forever.
        if (n <= 0) return -2;
        sent += static_cast<int>(n);
    }
    return len;
}

int CTcpSocket::SendAllWithin(const char* data, int len, int stallMs, plat::WakerHandle stop) {
    using Clock = std::chrono::steady_clock;
    if (m_hSocket == plat::kInvalidSocket) return -1;
    if (len < 1 || data == nullptr) return 0;
    const bool bounded = stallMs > 0;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bounded ? stallMs : 0);
    int sent = 0;
    while (sent < len) {
        const long n = plat::SocketSendNow(m_hSocket, data + sent, static_cast<size_t>(len - sent));
        if (n > 0) {
            sent += static_cast<int>(n);
            // The stall is measured from the last byte that moved.
            if (bounded) deadline = Clock::now() + std::chrono::milliseconds(stallMs);
            continue;
        }
        if (n < 0 && plat::NetLastError() != plat::kWsaWouldBlock) return -2;
        int left = -1;
        if (bounded) {
            const long long ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (ms <= 0) {
                plat::NetSetLastError(plat::kWsaTimedOut);
                return -2;
            }
            left = static_cast<int>(ms);
        }
        const int w = plat::SocketWaitOrWake(m_hSocket, true, stop, left);
        if (w < 0) return -2;
        // No room in all that time: a send now could take what the wait did not count as room.
        if (w == 0) {
            plat::NetSetLastError(plat::kWsaTimedOut);
            return -2;
        }
        if ((w & plat::kWaitWakerSignalled) != 0) {
            plat::NetSetLastError(plat::kWsaShutdown);
            return -2;
        }
    }
    return len;
}

// Each pass waits afresh, so timeoutMs bounds a single gap and not the whole call: with len 10 and
// 4 bytes read, the remaining 6 get a full time-out again.
int CTcpSocket::RecvAll(char* buf, int len, int timeoutMs) {
    if (m_hSocket == plat::kInvalidSocket) return -1;
    if (len < 1 || buf == nullptr) return -10;
    int got = 0;
    for (;;) {
        int w = CheckDataArrived(timeoutMs);
        // Passes on 0, -1 or -2 as it came. Bytes already read stay in buf, but their number is
        // not reported.
        if (w < 1) return w;
        long n = plat::SocketReceive(m_hSocket, buf + got, static_cast<size_t>(len - got));
        if (n > 0) {
            got += static_cast<int>(n);
            if (got == len) return len;
            continue;
        }
        // Readiness can vanish before the read; that is no error, so it goes back to waiting.
        if (n < 0 && plat::NetLastError() == plat::kWsaWouldBlock) continue;
        char text[512];
        if (n == 0)
            std::strcpy(text, "0:be gracefully closed by remote!");
        else
            WinsockErrorText(plat::NetLastError(), text, sizeof text);
        const size_t tl = std::strlen(text);
        // The closing text has 33 characters: len 34 or more takes it with its NUL, len 10 gets
        // "0:be grace" unterminated. It is written from the start of buf, over any partial data.
        const size_t n2 = tl < static_cast<size_t>(len) ? tl + 1 : static_cast<size_t>(len);
        std::memcpy(buf, text, n2);  // cut to len bytes; terminated when it fits
        return -3;
    }
}

int CTcpSocket::CheckDataArrived(int timeoutMs) {
    if (m_hSocket == plat::kInvalidSocket) return -1;
    if (timeoutMs < 0) return 1;
    int r = plat::SocketWait(m_hSocket, false, timeoutMs);
    // Wait failures are folded into -2 so that -1 keeps meaning a closed socket.
    return r < 0 ? -2 : r;
}

int CTcpSocket::CheckSendAvailable(int timeoutMs) {
    if (m_hSocket == plat::kInvalidSocket) return -1;
    if (timeoutMs < 0) return 1;
    int r = plat::SocketWait(m_hSocket, true, timeoutMs);
    return r < 0 ? -2 : r;
}

int CTcpSocket::CheckDataOrWake(plat::WakerHandle waker, int timeoutMs) {
    if (m_hSocket == plat::kInvalidSocket) return -1;
    // Unlike CheckDataArrived, a negative time-out is handed on to the wait and does not return at
    // once.
    const int r = plat::SocketWaitOrWake(m_hSocket, false, waker, timeoutMs);
    return r < 0 ? -2 : r;
}

void CTcpSocket::SetBlocking(bool blocking) { plat::SocketSetBlocking(m_hSocket, blocking); }

void CTcpSocket::Close() {
    // Makes repeated calls harmless, which Create, Attach and the destructor rely on.
    if (m_hSocket == plat::kInvalidSocket) return;
    plat::SocketClose(m_hSocket);
    m_hSocket = plat::kInvalidSocket;
    std::memset(m_szPeerIp, 0, sizeof m_szPeerIp);
    m_bConnected = false;
}

int CTcpSocket::GetErrorText(char* out, int size) {
    // Read before anything else, so that no later call can change the code.
    const int code = plat::NetLastError();
    if (out != nullptr && size >= 1) {
        char text[128];
        WinsockErrorText(code, text, sizeof text);
        CopyBounded(out, text, static_cast<size_t>(size));
    }
    return code;
}

bool CTcpSocket::Listen(std::uint16_t port, const char* ip, int backlog) {
    if (m_hSocket == plat::kInvalidSocket) return false;
    plat::SockAddrV4 addr{0, port};
    // Address 0 binds to every local interface.
    if (ip == nullptr || !plat::ParseIPv4(ip, &addr.ip)) addr.ip = 0;
    if (!plat::SocketBind(m_hSocket, addr) || !plat::SocketListen(m_hSocket, backlog)) {
        Close();
        return false;
    }
    return true;
}

bool CTcpSocket::Accept(CTcpSocket* client, char* ipOut) {
    if (client == nullptr) return false;
    plat::SockAddrV4 peer{0, 0};
    plat::SocketHandle s = plat::SocketAccept(m_hSocket, &peer);
    if (s == plat::kInvalidSocket) return false;
    plat::SocketSetNoDelay(s, true);
    // Attach must precede the peer address, because its Close zeroes m_szPeerIp when client still
    // held a socket.
    client->Attach(s, m_nFamily);
    plat::FormatIPv4(peer.ip, client->m_szPeerIp, sizeof client->m_szPeerIp);
    if (ipOut != nullptr) std::memcpy(ipOut, client->m_szPeerIp, sizeof client->m_szPeerIp);
    return true;
}

plat::SocketHandle CTcpSocket::Accept() { return plat::SocketAccept(m_hSocket, nullptr); }

// Takes ownership of s, which Close will later release; the connected state is assumed, not
// checked.
bool CTcpSocket::Attach(plat::SocketHandle s, int family) {
    Close();
    m_hSocket = s;
    m_nFamily = family;
    m_bConnected = true;
    return true;
}

// Asks the system, not m_szPeerIp, so it also works for a handle adopted through Attach. On
// failure the outputs stay untouched.
bool CTcpSocket::GetPeerName(char* ipOut, std::uint16_t* port) {
    plat::SockAddrV4 a{0, 0};
    if (!plat::SocketPeerName(m_hSocket, &a)) return false;
    if (ipOut != nullptr) plat::FormatIPv4(a.ip, ipOut, kPeerIpSize);
    if (port != nullptr) *port = a.port;
    return true;
}

bool CTcpSocket::GetSockName(char* ipOut, std::uint16_t* port) {
    plat::SockAddrV4 a{0, 0};
    if (!plat::SocketLocalName(m_hSocket, &a)) return false;
    if (ipOut != nullptr) plat::FormatIPv4(a.ip, ipOut, kPeerIpSize);
    if (port != nullptr) *port = a.port;
    return true;
}
