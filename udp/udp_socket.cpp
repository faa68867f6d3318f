// CUdpSocket over the platform layer; see udp_socket.h.
#include "udp/udp_socket.h"

#include <cstdio>
#include <cstring>

#include "transport/utils/winsock_error.h"

namespace {

constexpr int kAfInet = 2;
constexpr int kErrTextRoom = 256;  // the error code's text is cut to this, so it fits lastError
constexpr uint32_t kBroadcastIp = 0xFFFFFFFFu;

// ip text into *out: null or empty gives any (0) and true; a dotted IPv4 text its address and
// true; anything else false.
bool AddressOrAny(const char* ip, uint32_t* out) {
    *out = 0;
    if (ip == nullptr || ip[0] == '\0') return true;
    return plat::ParseIPv4(ip, out);
}

// Milliseconds for a wait of timeoutUs (>= 0) microseconds, rounded up so that a short wait is
// still a wait.
int UsToMs(int timeoutUs) {
    // Widened before adding 999, which could overflow an int near its maximum. 1 us gives 1 ms,
    // 1000 us gives 1 and 1001 us gives 2.
    const long long ms = (static_cast<long long>(timeoutUs) + 999) / 1000;
    return static_cast<int>(ms);
}

// Returns -1 for a null or invalid socket, 1 without waiting for a negative timeout, -2 when the
// wait fails, and otherwise the wait's own result, where 0 means not ready in time.
int CheckReady(const plat::SocketHandle* s, int timeoutUs, bool forWrite) {
    if (s == nullptr || *s == plat::kInvalidSocket) return -1;
    if (timeoutUs < 0) return 1;
    const int rc = plat::SocketWait(*s, forWrite, UsToMs(timeoutUs));
    return rc < 0 ? -2 : rc;
}

}  // namespace

// ---- free functions -------------------------------------------------------------------------

int TCPCheckDataArrivedUS(const plat::SocketHandle* s, int timeoutUs) {
    return CheckReady(s, timeoutUs, false);
}

int TCPCheckSendAvailableUS(const plat::SocketHandle* s, int timeoutUs) {
    return CheckReady(s, timeoutUs, true);
}

// Swaps the ends inward: 1 2 3 4 becomes 4 3 2 1, an odd middle byte stays, and n below 2 changes
// nothing.
void ReverseByteOrder(unsigned char* p, int n) {
    if (p == nullptr) return;
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        const unsigned char t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

int SocketErrorText(char* out, int size) {
    // Read before the text is formatted, so that formatting cannot disturb it; returned even when
    // there is no room for text.
    const int code = plat::NetLastError();
    if (out != nullptr && size >= 1) WinsockErrorText(code, out, static_cast<size_t>(size));
    return code;
}

// Codes after which RecvMany keeps the socket open; for other receive errors it closes it.
bool IsPassingUdpError(int code) {
    switch (code) {
        case plat::kWsaInterrupted:
        case plat::kWsaWouldBlock:
        case plat::kWsaConnRefused:
        case plat::kWsaConnReset:  // Windows Sockets' report of an ICMP port unreachable
        case plat::kWsaNoBuffers:
        case plat::kWsaMessageSize:
            return true;
        default:
            return false;
    }
}

// ---- CUdpSocket -----------------------------------------------------------------------------

CUdpSocket::CUdpSocket() : m_socket(plat::kInvalidSocket), m_family(kAfInet), m_addr{0, 0} {
    m_lastError[0] = '\0';
}

CUdpSocket::~CUdpSocket() { Close(); }

void CUdpSocket::SetText(const char* text) {
    m_lastCode = 0;
    std::snprintf(m_lastError, sizeof m_lastError, "%s", text);
}

void CUdpSocket::SetError(const char* prefix) {
    char text[kErrTextRoom];
    m_lastCode = SocketErrorText(text, sizeof text);
    std::snprintf(m_lastError, sizeof m_lastError, "%s%s", prefix, text);
}

void CUdpSocket::Close() {
    // Makes a repeated call harmless: an error path may close the socket and the destructor still
    // runs.
    if (m_socket == plat::kInvalidSocket) return;
    plat::SocketClose(m_socket);
    m_socket = plat::kInvalidSocket;
}

bool CUdpSocket::Create() {
    Close();
    m_addr = plat::SockAddrV4{0, 0};
    m_socket = plat::SocketCreateUdp();
    if (m_socket == plat::kInvalidSocket) {
        SetError("socket(UDP) error-");
        return false;
    }
    // Non-blocking inside: every read follows a wait, and a datagram the OS drops after the wait
    // must not stall the reader.
    if (!plat::SocketSetBlocking(m_socket, false) || !plat::SocketSetReuseAddress(m_socket, true)) {
        SetError("socket(UDP) error-");
        return false;
    }
    m_lastError[0] = '\0';
    m_lastCode = 0;
    return true;
}

bool CUdpSocket::SetRecvBufSize(int bytes) {
    // A failure here leaves the socket open, unlike a failed bind, so the caller decides whether
    // to go on.
    if (!plat::SocketSetReceiveBuffer(m_socket, bytes)) {
        SetError("socket(UDP) error-");
        return false;
    }
    return true;
}

bool CUdpSocket::BroadCastBind4Recv(uint16_t port, const char* ip) {
    if (!IsValid()) {
        SetText("Invalid Socket @ BroadCastBind4Recv");
        return false;
    }
    uint32_t addr = 0;
    if (!AddressOrAny(ip, &addr)) {
        plat::NetSetLastError(plat::kWsaAddressNotAvailable);
        SetError("bind error-");
        Close();
        return false;
    }
    m_addr = plat::SockAddrV4{addr, port};
    // The receiving bind is exclusive: with address reuse a second receiver of the port would bind
    // as well and take the unicast datagrams from the first without a word.
    if (!plat::SocketSetExclusiveAddress(m_socket) || !plat::SocketBind(m_socket, m_addr)) {
        SetError("bind error-");
        Close();
        return false;
    }
    return true;
}

// RecvMany for a single datagram. An empty datagram returns 0, the same as nothing arriving.
int CUdpSocket::RecvFrom(char* buf, int size, int timeoutUs) {
    // Refused before any read, so no queued datagram is lost to a bad buffer. An invalid socket is
    // left to RecvMany, which sets its own text.
    if (IsValid() && (buf == nullptr || size < 1)) {
        plat::NetSetLastError(plat::kWsaInvalidArgument);
        SetError("recvfrom error-");
        return kUdpRecvPassing;
    }
    plat::DatagramSlot slot{buf, static_cast<size_t>(size > 0 ? size : 0), 0, 0, {0, 0}};
    const int n = RecvMany(&slot, 1, timeoutUs);
    if (n <= 0) return n;
    // With 1000 bytes of room, a 1500-byte datagram has fullLength 1500. It is already taken from
    // the queue, and the caller gets kUdpRecvOversize instead of a truncated message.
    if (slot.fullLength > slot.room) {
        plat::NetSetLastError(plat::kWsaMessageSize);
        SetError("recvfrom error-");
        return kUdpRecvOversize;
    }
    return static_cast<int>(slot.length);
}

// Returns the number of slots filled, 0 when nothing arrived in time, or one of the kUdpRecv
// codes. An invalid socket also returns 0, so a caller that must tell the two apart checks
// IsValid.
int CUdpSocket::RecvMany(plat::DatagramSlot* slots, int count, int timeoutUs) {
    if (!IsValid()) {
        SetText("Invalid Socket @ RecvFrom");
        return 0;
    }
    if (slots == nullptr || count < 1) {
        plat::NetSetLastError(plat::kWsaInvalidArgument);
        SetError("recvfrom error-");
        return kUdpRecvPassing;
    }
    // Read first and wait only when nothing is queued: under load a datagram is usually waiting,
    // and this saves the wait's system call per pass.
    bool waited = false;
    // Timeout 0 reads once; a positive timeout reads, waits once and reads again; a negative one
    // repeats until a datagram or an error comes.
    for (;;) {
        const long n = plat::SocketReceiveMany(m_socket, slots, count);
        if (n > 0) {
            for (long i = 0; i < n; ++i) {
                // Oversize datagrams are counted but stay in their slots and in the returned
                // count; the caller finds them with the same comparison.
                if (slots[i].fullLength > slots[i].room) ++m_oversize;
            }
            // A batch may mix senders; the last one's address is kept for GetPeerAddr.
            m_addr = slots[n - 1].from;
            return static_cast<int>(n);
        }
        const int code = plat::NetLastError();
        if (code == plat::kWsaWouldBlock && timeoutUs == 0) return 0;
        // With a positive timeout, a second would-block means the wait reported data that the read
        // did not find. It falls through as a passing error, so the full timeout is not spent
        // again.
        if (code == plat::kWsaWouldBlock && (!waited || timeoutUs < 0)) {
            // A negative timeout goes straight to SocketWait, because CheckReady answers 1 for it
            // without waiting and this loop would then spin.
            const int ready = timeoutUs < 0 ? plat::SocketWait(m_socket, false, -1)
                                            : TCPCheckDataArrivedUS(&m_socket, timeoutUs);
            if (ready < 0) {
                SetError("TCPCheckDataArrivedUS error-");
                Close();
                return kUdpRecvWaitFailed;
            }
            if (ready == 0) return 0;
            waited = true;
            continue;
        }
        SetError("recvfrom error-");
        if (IsPassingUdpError(code)) {
            ++m_passing;
            return kUdpRecvPassing;
        }
        Close();
        return kUdpRecvFailed;
    }
}

bool CUdpSocket::BroadCastSet4Send(uint16_t port, const char* ip) {
    if (!IsValid()) {
        SetText("Invalid Socket @ BroadCastSet4Send");
        return false;
    }
    if (!plat::SocketSetBroadcast(m_socket, true)) {
        SetError("setsocket(SO_BROADCAST) error-");
        Close();
        return false;
    }
    // Port 0 only enables broadcasting: ip is ignored and the system picks a local port at the
    // first send.
    if (port == 0) return true;
    uint32_t addr = 0;
    const bool parsed = AddressOrAny(ip, &addr);
    m_addr = plat::SockAddrV4{addr, port};
    if (!parsed) plat::NetSetLastError(plat::kWsaAddressNotAvailable);
    if (!parsed || !plat::SocketBind(m_socket, m_addr)) {
        char dotted[16];
        plat::FormatIPv4(addr, dotted, sizeof dotted);
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "bind(port=%u,ip=%s) error-", static_cast<unsigned>(port),
                      parsed ? dotted : "?");
        SetError(prefix);
        Close();
        return false;
    }
    return true;
}

int CUdpSocket::SendTo(const char* data, int len, uint16_t port, const char* ip) {
    if (!IsValid()) {
        SetText("Invalid Socket @ SendTo");
        return -1;
    }
    uint32_t addr = kBroadcastIp;
    if (ip != nullptr && ip[0] != '\0' && !plat::ParseIPv4(ip, &addr)) {
        plat::NetSetLastError(plat::kWsaAddressNotAvailable);
        SetError("sendto error-");
        Close();
        return -1;
    }
    m_addr = plat::SockAddrV4{addr, port};
    // Bad arguments leave the socket open, while an unreadable address or a failed send closes it.
    // A len of 0 is allowed and sends an empty datagram.
    if (data == nullptr || len < 0) {
        plat::NetSetLastError(plat::kWsaInvalidArgument);
        SetError("sendto error-");
        return -1;
    }
    // There is no time limit: with the send buffer full, the calling thread blocks until there is
    // room or the wait fails.
    for (;;) {
        const long n = plat::SocketSendTo(m_socket, data, static_cast<size_t>(len), m_addr);
        if (n >= 0) return static_cast<int>(n);
        // The socket is non-blocking inside; a full send buffer waits as a blocking send would.
        if (plat::NetLastError() == plat::kWsaWouldBlock && plat::SocketWait(m_socket, true, -1) > 0)
            continue;
        SetError("sendto error-");
        Close();
        return -1;
    }
}

// Binds the socket itself, so it takes the place of BroadCastBind4Recv after Create; a socket that
// is already bound would fail at the bind and be closed.
bool CUdpSocket::MultiCastAddGroup(const char* group, uint16_t port, const char* localIp) {
    if (!IsValid()) {
        SetText("Invalid Socket @ MultiCastAddGroup");
        return false;
    }
    // Must precede the bind to have effect; it lets several receivers on one machine share the
    // port.
    if (!plat::SocketSetReuseAddress(m_socket, true)) {
        SetError("setsocket(SO_REUSEADDR) error-");
        Close();
        return false;
    }
    uint32_t local = 0;
    const bool parsed = AddressOrAny(localIp, &local);
    m_addr = plat::SockAddrV4{local, port};
    if (!parsed) plat::NetSetLastError(plat::kWsaAddressNotAvailable);
    if (!parsed || !plat::SocketBind(m_socket, m_addr)) {
        SetError("bind error-");
        Close();
        return false;
    }
    uint32_t groupIp = 0;
    // A null group is an error, whereas a null localIp means any local address.
    if (group == nullptr || !plat::ParseIPv4(group, &groupIp)) {
        plat::NetSetLastError(plat::kWsaInvalidArgument);
        SetError("setsockopt(IP_ADD_MEMBERSHIP) error-");
        Close();
        return false;
    }
    if (!plat::SocketJoinMulticast(m_socket, groupIp, 0)) {
        SetError("setsockopt(IP_ADD_MEMBERSHIP) error-");
        Close();
        return false;
    }
    return true;
}

bool CUdpSocket::MultiCastSetTTL(uint8_t ttl) {
    if (!IsValid()) {
        SetText("Invalid Socket @ MultiCastSetTTL");
        return false;
    }
    // A failure only records the text; the socket stays open with its previous setting.
    // MultiCastLoopBack does the same.
    if (!plat::SocketSetMulticastTtl(m_socket, ttl)) {
        SetError("setsockopt(IP_MULTICAST_TTL) error-");
        return false;
    }
    return true;
}

bool CUdpSocket::MultiCastLoopBack(bool on) {
    if (!IsValid()) {
        SetText("Invalid Socket @ MultiCastLoopBack");
        return false;
    }
    if (!plat::SocketSetMulticastLoop(m_socket, on)) {
        SetError("setsockopt(IP_MULTICAST_LOOP) error-");
        return false;
    }
    return true;
}

// Returns 0 when there is no room in time. A negative timeout gives 1 without checking, and a
// failed wait gives -2 and closes the socket.
int CUdpSocket::CheckSendAvailableUS(int timeoutUs) {
    if (!IsValid()) {
        SetText("Invalid Socket @ CheckSendAvailableUS");
        return -1;
    }
    const int rc = TCPCheckSendAvailableUS(&m_socket, timeoutUs);
    if (rc < 0) {
        SetError("select error-");
        Close();
    }
    return rc;
}

void CUdpSocket::GetPeerAddr(char* ipOut, uint16_t* port) const {
    if (port != nullptr) *port = m_addr.port;
    if (ipOut != nullptr) plat::FormatIPv4(m_addr.ip, ipOut, 16);
}

uint16_t CUdpSocket::GetLocalPort() const {
    plat::SockAddrV4 local{0, 0};
    // Asked of the system because m_addr keeps port 0 after a bind to port 0, although a real port
    // was assigned, and later holds peers.
    if (!IsValid() || !plat::SocketLocalName(m_socket, &local)) return 0;
    return local.port;
}
