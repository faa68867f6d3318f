// CQrxSocket: the watched connect, the CONNECT handshake and the login, and the receive of one whole
// packet that both use. A pending command of the receive thread ends a wait at once through the
// watch's waker; the opener's stop and exit flags, which may be set without a wake-up, are re-read
// every kSliceMs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "support/platform/net.h"
#include "support/strings/slist.h"
#include "support/strings/str_helpers.h"
#include "transport/codec/packet_codec.h"
#include "transport/codec/packet_layout.h"
#include "transport/zvi/zvi_errors.h"
#include "transport/field_number.h"
#include "transport/flag_wait.h"
#include "transport/connection/host_lookup.h"
#include "transport/connection/qrx_socket.h"
#include "transport/settings.h"
#include "transport/zvi/zvi_log.h"
#include "transport/zvi/zvi_state.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSliceMs = 100;
constexpr int kReceiveBytes = 16384;
constexpr std::size_t kIdOffset1 = 8132;
constexpr std::size_t kIdOffset2 = 8162;

bool Aborted(const QrxWaitWatch& w) {
    return ReadFlag(w.stopFlag) != 0 || ReadFlag(w.exitFlag) != 0 || ReadFlag(w.commandPending) != 0;
}

// Milliseconds left before deadline (at least 1 while it has not passed), or kSliceMs when unbounded.
int SliceLeft(bool bounded, Clock::time_point deadline) {
    if (!bounded) return kSliceMs;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return static_cast<int>(std::min<long long>(left, kSliceMs));
}

// The longest single wait: the time left before deadline (0 once it has passed; -1 without a limit)
// when the watch's waker announces everything that ends the wait, else at most kSliceMs.
int WaitLimit(const QrxWaitWatch& w, bool bounded, Clock::time_point deadline) {
    const bool whole = w.waker != plat::kInvalidWaker && w.stopFlag == nullptr && w.exitFlag == nullptr;
    if (!whole) return SliceLeft(bounded, deadline);
    if (!bounded) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// A decimal identity number kept as text inside the CA key (at most 29 characters, NUL-ended).
std::int32_t IdFromCaKey(const std::uint8_t* caKey, std::size_t offset) {
    const char* p = reinterpret_cast<const char*>(caKey) + offset;
    return ReadFieldInt(p, ::strnlen(p, 29));
}

bool KeyCopiedAfterConnect(int protocol) {
    return protocol == 1002 || protocol == 1003 || protocol == 1258 || protocol == 1259;
}

// The server test's code for a connect that ended with the socket error r: still under way when
// the wait ended is a time-out; a refusal and anything unnamed keep the refusal's code.
int ConnectFailureCause(int r) {
    switch (r) {
        case plat::kWsaTimedOut:
        case plat::kWsaInProgress:
        case plat::kWsaAlready:
        case plat::kWsaWouldBlock:
            return kZviServerTimedOut;
        case plat::kWsaNetUnreachable:
        case plat::kWsaHostUnreachable:
        case plat::kWsaNetDown:
        case plat::kWsaHostDown:
            return kZviNoRoute;
        default:
            return kZviServerRefused;
    }
}

}  // namespace

int CQrxSocket::ResolveHostFor(const char* host, std::uint32_t* ip, int timeoutMs,
                               const QrxWaitWatch& watch) {
    // The receive thread (a re-login) must stay free for commands while a name service is slow.
    if (watch.commandPending != nullptr && watch.waker != plat::kInvalidWaker)
        return ZviResolveHostWatched(&m_lookupSlot, host, ip, watch.commandPending, watch.waker, timeoutMs);
    return ZviResolveHost(host, ip);
}

bool CQrxSocket::ConnectWatched(const char* host, std::uint16_t port, int timeoutMs,
                                const QrxWaitWatch& watch, int* cause) {
    int unused = 0;
    int& why = cause != nullptr ? *cause : unused;
    why = kZviServerRefused;
    if (!CreateSocket()) return false;
    plat::SockAddrV4 addr{0, port};
    if (host == nullptr ||
        (!plat::ParseIPv4(host, &addr.ip) && ResolveHostFor(host, &addr.ip, timeoutMs, watch) != 0)) {
        why = kZviHostNotResolved;
        CloseSocket();
        return false;
    }
    const bool bounded = timeoutMs > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
    // Non-blocking: a connect that is not done within a slice goes on in the background while the
    // watch is read; once the socket turns writable a second connect call reports the outcome.
    SetBlocking(false);
    // With a waker the first attempt only starts the connect; the wait below also watches the waker.
    const int first = watch.waker != plat::kInvalidWaker ? 1 : std::max(1, SliceLeft(bounded, deadline));
    int r = plat::SocketConnect(m_hSocket, addr, first);
    while (r == plat::kWsaTimedOut || r == plat::kWsaAlready || r == plat::kWsaInProgress) {
        const int limit = WaitLimit(watch, bounded, deadline);
        if (Aborted(watch) || limit == 0) break;
        const int w = plat::SocketWaitOrWake(m_hSocket, true, watch.waker, limit);
        if (w < 0) break;
        // A command's wake-up: drained, and the loop re-reads the watch.
        if ((w & plat::kWaitWakerSignalled) != 0) plat::WakerDrain(watch.waker);
        if ((w & plat::kWaitSocketReady) != 0) {
            r = plat::SocketConnect(m_hSocket, addr, 1);
            if (r == plat::kWsaIsConnected) r = plat::kNetOk;
            break;
        }
    }
    if (r != plat::kNetOk) {
        why = ConnectFailureCause(r);
        CloseSocket();
        return false;
    }
    why = kZviOk;
    // The link stays non-blocking: every send waits for room itself (SendAllWithin), and every read
    // either follows a wait or takes nothing queued as "wait now" (the receive thread reads first
    // while data streams). A blocking socket would need a wait before each read, or, on Windows, a
    // switch of its mode around each one.
    m_bConnected = true;
    plat::FormatIPv4(addr.ip, m_szPeerIp, sizeof m_szPeerIp);
    return true;
}

int CQrxSocket::WaitReadable(int timeoutMs, const QrxWaitWatch& watch) {
    const bool bounded = timeoutMs > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
    for (;;) {
        if (Aborted(watch)) return 0;
        const int limit = WaitLimit(watch, bounded, deadline);
        if (limit == 0) {
            WriteTransportLog(0, "[%d]time out ", m_nConnNo);
            return 0;
        }
        const int r = CheckDataOrWake(watch.waker, limit);
        // A command's wake-up: drained, and the loop re-reads the watch.
        if (r > 0 && (r & plat::kWaitWakerSignalled) != 0) plat::WakerDrain(watch.waker);
        if (r > 0 && (r & plat::kWaitSocketReady) != 0) return 1;
        if (r < 0) {
            WriteTransportLog(0, "[%d]select Socket Error ", m_nConnNo);
            return -1;
        }
    }
}

bool CQrxSocket::ReceivePacket(std::uint8_t* buf, char* text, std::size_t textSize, int timeoutMs,
                               const QrxWaitWatch& watch, int* result, std::uint32_t* seq,
                               std::uint8_t* type) {
    const bool bounded = timeoutMs > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
    int got = 0;
    for (;;) {
        int left = 0;
        if (bounded) {
            left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (left < 1) left = 1;
        }
        if (WaitReadable(left, watch) != 1) return false;
        const int n = Receive(reinterpret_cast<char*>(buf) + got, kReceiveBytes - got, 0);
        if (n < 1) return false;
        got += n;
        int protocol = 0;
        std::uint32_t length = static_cast<std::uint32_t>(got);
        const int r = SQRX_DecodeBuffer(&protocol, seq, type, m_receiveKey, text, textSize, buf, &length);
        if (r == kSqrxIncompleteHeader || r == kSqrxIncompleteBody) {
            if (got >= kReceiveBytes) return false;
            continue;
        }
        *result = r;
        if (r < 1 || std::strlen(text) != static_cast<std::size_t>(r)) return false;
        if (length != static_cast<std::uint32_t>(got)) {
            WriteTransportLog(0, "[%d]%d bytes follow the expected packet, refused.", m_nConnNo,
                              got - static_cast<int>(length));
            return false;
        }
        return true;
    }
}

bool CQrxSocket::ConnectHandshake(int timeoutMs, const QrxWaitWatch& watch) {
    if (m_nProtocol == 0) return true;
    const ZviState& z = Zvi();
    std::int32_t id1 = 0, id2 = 0;
    if (m_nCaKeySize == kCaKeySize) {
        id1 = IdFromCaKey(m_caKey, kIdOffset1);
        id2 = IdFromCaKey(m_caKey, kIdOffset2);
    } else {
        const TransportSettings s = GetTransportSettings();
        id1 = s.clientId1;
        id2 = s.clientId2;
    }
    char line[512];
    const int lineLen = std::snprintf(line, sizeof line, "CONNECT|%s|%s|%s|%d|%d|%s|%s|%s|%s|",
                                      z.param.clientName, z.param.clientVersion, "ZVINTER.DLL", id1, id2,
                                      z.terminalMac, z.terminalIp, m_szUser, m_szPassword);
    std::uint8_t out[1024];
    m_sendLock.Lock();
    const std::uint32_t seq = NextPacketSequence();
    std::memset(m_sendKey, 0, sizeof m_sendKey);
    std::memset(m_receiveKey, 0, sizeof m_receiveKey);
    std::memcpy(m_sendKey, m_keySeed, sizeof m_keySeed);
    std::memcpy(m_receiveKey, m_keySeed, sizeof m_keySeed);
    const int n =
        lineLen > 0 && lineLen < static_cast<int>(sizeof line)
            ? SQRX_EncodeBuffer(static_cast<std::uint32_t>(m_nProtocol), seq, packet_layout::kTypeConnect,
                                m_sendKey, line, static_cast<std::size_t>(lineLen), nullptr, out, sizeof out)
            : -1;
    const bool sent = n > static_cast<int>(packet_layout::kHeaderSize) &&
                      SendBuffer(reinterpret_cast<const char*>(out), n) == n;
    UnlockSend();
    if (!sent) return false;

    std::uint8_t buf[kReceiveBytes];
    char text[packet_layout::kTextBufferSize];
    int r = 0;
    std::uint32_t rseq = 0;
    std::uint8_t type = 0;
    if (!ReceivePacket(buf, text, sizeof text, timeoutMs, watch, &r, &rseq, &type)) return false;
    if (type != packet_layout::kTypeConnectAnswer || rseq != seq) return false;
    CSList f;
    f.Split(text, '|');
    m_cConnectFlag = f.GetAt(1)[0];
    StrCopy(f.GetAt(2), m_szConnectDate, sizeof m_szConnectDate);
    Trim(m_szConnectDate);
    if (m_szConnectDate[0] == '\0') StrCopy("99999999", m_szConnectDate, sizeof m_szConnectDate);
    const int byte = ReadFieldInt(f.GetAt(3));
    m_nConnectByte = byte != 0 ? byte : 6;
    if (KeyCopiedAfterConnect(m_nProtocol)) {
        m_sendLock.Lock();
        std::memcpy(m_sendKey, m_receiveKey, sizeof m_sendKey);
        m_sendLock.Unlock();
    }
    return true;
}

bool CQrxSocket::Login(const char* line, char* answer, int timeoutMs, const QrxWaitWatch& watch) {
    if (m_nProtocol == 0) {
        const int len = static_cast<int>(std::strlen(line));
        m_sendLock.Lock();
        const bool sent = SendBuffer(line, len) == len;
        UnlockSend();
        if (!sent || WaitReadable(timeoutMs, watch) != 1) return false;
        const int n = Receive(answer, static_cast<int>(packet_layout::kTextBufferSize), 0);
        if (n < 1) return false;
        answer[n] = '\0';
        return true;
    }
    char request[packet_layout::kTextBufferSize];
    StrCopy(line, request, sizeof request);
    std::uint32_t len = static_cast<std::uint32_t>(std::strlen(request));
    if (PrepareRequest(request, &len, sizeof request) < 0) return false;
    std::uint8_t out[packet_layout::kMaxPacketLen];
    m_sendLock.Lock();
    const std::uint32_t seq = NextPacketSequence();
    const int n = SQRX_EncodeBuffer(static_cast<std::uint32_t>(m_nProtocol), seq, packet_layout::kTypeData,
                                    m_sendKey, request, len, nullptr, out, sizeof out);
    const bool sent = n > static_cast<int>(packet_layout::kHeaderSize) &&
                      SendBuffer(reinterpret_cast<const char*>(out), n) == n;
    UnlockSend();
    if (!sent) return false;
    std::uint8_t buf[kReceiveBytes];
    int r = 0;
    std::uint32_t rseq = 0;
    std::uint8_t type = 0;
    if (!ReceivePacket(buf, answer, packet_layout::kTextBufferSize, timeoutMs, watch, &r, &rseq, &type))
        return false;
    return type == packet_layout::kTypeDataAnswer && (rseq == seq || rseq == 0);
}
