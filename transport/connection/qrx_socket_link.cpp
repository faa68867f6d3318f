// CQrxSocket: what keeps a link going on the receive thread (re-login after a lost link, heartbeat
// accounting and packets, the CommKey change) and the raw receive and send of the socket.
#include <cstring>

#include "support/platform/net.h"
#include "support/strings/slist.h"
#include "support/strings/str_helpers.h"
#include "transport/codec/packet_codec.h"
#include "transport/codec/packet_layout.h"
#include "transport/connection/qrx_socket.h"
#include "transport/zvi/zvi_errors.h"
#include "transport/zvi/zvi_log.h"
#include "transport/zvi/zvi_state.h"

namespace {

// Joined length of the list's items (the length GetBuff writes when it fits).
std::size_t JoinedLength(CSList& l) {
    std::size_t n = 0;
    for (int i = 0; i < l.GetCount(); ++i) n += std::strlen(l.GetAt(i)) + (i > 0 ? 1 : 0);
    return n;
}

// The CommKey derivation: the key text repeated to kDerivedLength bytes, each byte rotated left by 3.
// Key text bytes are not NUL, so neither is any rotated byte: the key ends at kDerivedLength.
constexpr int kDerivedLength = 128;

void DeriveCommKey(const char* text, int n, std::uint8_t key[CQrxSocket::kKeySize]) {
    std::memset(key, 0, CQrxSocket::kKeySize);
    for (int i = 0; i < kDerivedLength; ++i) {
        const auto b = static_cast<std::uint8_t>(text[i % n]);
        key[i] = static_cast<std::uint8_t>((b << 3) | (b >> 5));
    }
}

}  // namespace

int HeartbeatLossSeconds(int idleSeconds, int answerWaitSeconds, int missesAllowed) {
    if (idleSeconds < 1 || answerWaitSeconds < 1 || missesAllowed < 1 || answerWaitSeconds > idleSeconds)
        return 0;
    const long long s = (static_cast<long long>(idleSeconds) + 1) * missesAllowed + answerWaitSeconds + 1;
    return s > 86400 ? 86400 : static_cast<int>(s);  // a day bounds a send's wait for room
}

bool CQrxSocket::Reconnect(const QrxWaitWatch& watch) {
    SetStatus(kZviLinkLost, true);
    const int t = EffectiveTimeout(-2);
    m_serverInfo.currentIndex = (((m_serverInfo.currentIndex + 1) % 3) + 3) % 3;
    if (ConnectOne(m_serverInfo.currentIndex, t, watch) != kZviOk) return false;
    if (!ConnectHandshake(t, watch)) {
        CloseSocket();
        return false;
    }
    CSList l;
    l.Split(m_szLoginCmd, '|');
    if (l.GetAt(11)[0] == '3' && l.GetAt(14)[0] == '2') {
        l.SetAt("9", 14);
        l.SetAt("", 22);
        // Written back only when the rebuilt line (blanks for empty fields) still fits whole.
        if (JoinedLength(l) < sizeof m_szLoginCmd)
            l.GetBuff(m_szLoginCmd, sizeof m_szLoginCmd, false);
        else
            WriteTransportLog(0, "[%d]re-login line would not fit rebuilt, sent unchanged.", m_nConnNo);
    }
    if (m_pSubCount != nullptr) *m_pSubCount = 0;
    char answer[packet_layout::kTextBufferSize + 1];
    if (!Login(m_szLoginCmd, answer, t, watch)) {
        CloseSocket();
        return false;
    }
    CSList a;
    a.Split(answer, '|');
    if (std::strcmp(a.GetAt(3), "Y") != 0) {
        WriteTransportLog(0, "[%d]re-login refused by the server.", m_nConnNo);
        CloseSocket();
        return false;
    }
    SetStatus(kZviReady, false);
    return true;
}

void CQrxSocket::ResetHeartbeatCounters() {
    m_nMissedAnswers = 0;
    m_nIdleSeconds = 0;
    m_nAnswerWaitSeconds = 0;
}

namespace {

enum class Beat { kNothing, kSend, kLost };

// One second without received data on the heartbeat counters: what it calls for.
Beat StepSecond(int* missed, int* idle, int* wait, const ZVIInitParam& p) {
    if (*wait >= 0 && ++*wait > p.heartbeatAnswerWaitSeconds) {
        ++*missed;
        *wait = -1;  // no more counting until the next heartbeat goes out
    }
    if (*missed > p.heartbeatMissesAllowed) return Beat::kLost;
    if (++*idle > p.heartbeatIdleSeconds) {
        *idle = 0;
        *wait = 0;
        return Beat::kSend;
    }
    return Beat::kNothing;
}

}  // namespace

bool CQrxSocket::HeartbeatSecond() {
    const Beat b = StepSecond(&m_nMissedAnswers, &m_nIdleSeconds, &m_nAnswerWaitSeconds, Zvi().param);
    if (b == Beat::kLost) return false;
    if (b == Beat::kSend && SendHeartbeat() < 0)
        return false;  // 0: it goes when the packet being sent is out
    return true;
}

int CQrxSocket::QuietSecondsToAct() const {
    int missed = m_nMissedAnswers, idle = m_nIdleSeconds, wait = m_nAnswerWaitSeconds;
    for (int s = 1; s < kMaxQuietSpan; ++s)
        if (StepSecond(&missed, &idle, &wait, Zvi().param) != Beat::kNothing) return s;
    return kMaxQuietSpan;
}

bool CQrxSocket::HeartbeatSeconds(int seconds) {
    for (int i = 0; i < seconds; ++i)
        if (!HeartbeatSecond()) return false;
    return true;
}

int CQrxSocket::SendHeartbeat() {
    const std::uint32_t seq = m_nHeartbeatSeq++;
    return QueueHeaderPacket(&m_nHeartbeatDue, seq);
}

int CQrxSocket::AnswerHeartbeat(std::uint32_t seq) { return QueueHeaderPacket(&m_nAnswerDue, seq); }

int CQrxSocket::QueueHeaderPacket(std::atomic<std::uint64_t>* slot, std::uint32_t seq) {
    if (m_nProtocol == 0) return -1;
    slot->store(kHeaderDue | seq);
    // Ordered with the holder's look after its unlock (UnlockSend): one of the two sends it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!m_sendLock.TryLock()) return 0;
    const int r = SendDueLocked();
    UnlockSend();
    return r;
}

void CQrxSocket::UnlockSend() {
    m_sendLock.Unlock();
    for (;;) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (m_nHeartbeatDue.load() == 0 && m_nAnswerDue.load() == 0) return;
        if (!m_sendLock.TryLock()) return;  // its holder looks again when it lets go
        SendDueLocked();
        m_sendLock.Unlock();
    }
}

int CQrxSocket::SendDueLocked() {
    int result = 1;
    std::atomic<std::uint64_t>* const slots[2] = {&m_nHeartbeatDue, &m_nAnswerDue};
    const std::uint8_t types[2] = {packet_layout::kTypeHeartbeat, packet_layout::kTypeHeartbeatAnswer};
    for (int i = 0; i < 2; ++i) {
        const std::uint64_t due = slots[i]->exchange(0);
        if (due == 0 || IsInvalid()) continue;  // a closed link has nothing to answer
        std::uint8_t out[packet_layout::kHeaderSize];
        const int n =
            SQRX_EncodeBuffer(static_cast<std::uint32_t>(m_nProtocol), static_cast<std::uint32_t>(due),
                              types[i], m_sendKey, nullptr, 0, nullptr, out, sizeof out);
        if (n != static_cast<int>(packet_layout::kHeaderSize) ||
            SendBuffer(reinterpret_cast<const char*>(out), n) != n)
            result = -1;
    }
    return result;
}

bool CQrxSocket::HasCommKeyCallback() const {
    CSyncSectionHold hold(m_statusLock);
    return m_pCommKeyFn != nullptr;
}

void CQrxSocket::ChangeCommKey(const char* answerText) {
    CSyncSectionHold hold(m_statusLock);
    if (m_pCommKeyFn == nullptr) return;
    char text[kKeySize];
    std::memset(text, 0, sizeof text);
    int n = 0;
    try {
        n = m_pCommKeyFn(m_nConnNo, m_pCommKeyContext, answerText, text, kKeySize);
    } catch (...) {
        n = 0;
    }
    if (n < 1 || n >= kKeySize) return;
    text[n] = '\0';
    Trim(text);
    n = static_cast<int>(std::strlen(text));
    if (n < 1) return;
    std::uint8_t key[kKeySize];
    DeriveCommKey(text, n, key);
    std::memset(text, 0, sizeof text);
    {
        // The encoder reads the send key under the send lock; both keys end fully equal, all 256
        // bytes, because every byte enters the packet check.
        CSyncSectionHold send(m_sendLock);
        std::memcpy(m_receiveKey, key, sizeof m_receiveKey);
        std::memcpy(m_sendKey, m_receiveKey, sizeof m_sendKey);
    }
    std::memset(key, 0, sizeof key);
    WriteTransportLog(0, "[%d]CommKey changed.", m_nConnNo);
}

int CQrxSocket::DecodeWithReceiveKey(std::uint32_t* seq, std::uint8_t* type, char* text,
                                     const std::uint8_t* in, std::uint32_t* length) {
    int protocol = 0;
    return SQRX_Decode(&protocol, seq, type, m_receiveKey, text, in, length);
}

int CQrxSocket::Receive(char* buf, int size, int timeoutMs) {
    if (IsInvalid()) return -1;
    if (timeoutMs != 0) {
        const int w = CheckDataArrived(timeoutMs);
        if (w < 0) {
            WriteTransportLog(0, "[%d]select Socket Error ", m_nConnNo);
            return -1;
        }
        if (w == 0) {
            WriteTransportLog(0, "[%d]time out ", m_nConnNo);
            return 0;
        }
    }
    const long n = plat::SocketReceive(m_hSocket, buf, static_cast<std::size_t>(size));
    if (n > 0) return static_cast<int>(n);
    // The link's socket is non-blocking (ConnectWatched): nothing queued is no failure.
    if (n < 0 && plat::NetLastError() == plat::kWsaWouldBlock) return 0;
    char text[128];
    if (n == 0)
        StrCopy("0:be gracefully closed by remote!", text, sizeof text);
    else
        GetErrorText(text, sizeof text);
    WriteTransportLog(1, "[%d]Close ExitErr:[%s] !", m_nConnNo, text);
    return -1;
}

int CQrxSocket::ReadAvailable(char* buf, int size, int timeoutMs) {
    if (IsInvalid() || !IsReady()) return -1;
    const int n = Receive(buf, size, timeoutMs);
    if (n > 0) buf[n] = '\0';
    return n;
}

int CQrxSocket::ReceiveAll(char* buf, int n, int timeoutMs) {
    int got = 0;
    while (got < n) {
        const int r = Receive(buf + got, n - got, timeoutMs);
        if (r < 1) return r;
        got += r;
    }
    return got;
}

int CQrxSocket::SendBuffer(const char* bytes, int length) {
    if (bytes == nullptr || length < 1) return 0;
    if (IsInvalid()) {
        WriteTransportLog(0, "[%d]SendBuffer on Closed Socket", m_nConnNo);
        return -1;
    }
    // A send that moves no byte for as long as the heartbeat would need to find the link dead fails;
    // without the heartbeat it waits until the peer reads or the link is closed.
    const ZVIInitParam& p = Zvi().param;
    const int stallMs =
        m_nProtocol != 0 ? 1000 * HeartbeatLossSeconds(p.heartbeatIdleSeconds, p.heartbeatAnswerWaitSeconds,
                                                       p.heartbeatMissesAllowed)
                         : 0;
    const int r = SendAllWithin(bytes, length, stallMs, m_sendStop);
    if (r < 1) {
        // Callers hold the send lock, under which the handle cannot change. A send that failed or
        // made no progress leaves the link unusable: shutting it down makes the receive thread see a
        // lost link, and later sends fail at once. Only the link's first failure is logged.
        char text[128];
        const int code = GetErrorText(text, sizeof text);
        if (!m_bSendFailLogged)
            WriteTransportLog(
                1, "[%d]%s send failed [%s], link closed", m_nConnNo, GetPeerIp(),
                code == plat::kWsaWouldBlock || code == plat::kWsaTimedOut ? "no progress" : text);
        m_bSendFailLogged = true;
        plat::SocketShutdown(m_hSocket);
    }
    return r;
}
