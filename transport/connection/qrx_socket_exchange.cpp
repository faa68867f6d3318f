// CQrxSocket: the outgoing side of the request exchange (request rewriting with the order-type code
// and the remembered request pairs, sending one request) and the answer test.
#include <cstdio>
#include <cstring>

#include "support/strings/slist.h"
#include "support/strings/str_helpers.h"
#include "transport/codec/packet_codec.h"
#include "transport/codec/packet_layout.h"
#include "transport/field_number.h"
#include "transport/connection/qrx_socket.h"
#include "transport/zvi/zvi_log.h"
#include "transport/zvi/zvi_state.h"

namespace {

constexpr const char kWildcard1[] = "1919750603503";
constexpr const char kWildcard2[] = "00";

// Field index of a split list, cut to size - 1 characters and trimmed.
void TakePairField(CSList& l, int index, char* out, int size) {
    StrCopy(l.GetAt(index), out, size);
    Trim(out);
}

// True when some field of the line is longer than the string list keeps (it would be cut).
bool HasOverlongField(const char* line) {
    const char* p = line;
    for (;;) {
        const char* bar = std::strchr(p, '|');
        const std::size_t n = bar != nullptr ? static_cast<std::size_t>(bar - p) : std::strlen(p);
        if (n > static_cast<std::size_t>(CSList::kMaxSplitField)) return true;
        if (bar == nullptr) return false;
        p = bar + 1;
    }
}

}  // namespace

int CQrxSocket::PrepareRequest(char* line, std::uint32_t* length, int size) {
    if (line == nullptr || size < 1) return -1;
    if (HasOverlongField(line)) {
        WriteTransportLog(0, "[%d]request line has a field over %d characters, refused.", m_nConnNo,
                          CSList::kMaxSplitField);
        return -1;
    }
    CSList l;
    l.Split(line, '|');
    char f1[100], f2[100];
    TakePairField(l, 1, f1, sizeof f1);
    TakePairField(l, 2, f2, sizeof f2);
    const int func = ReadFieldInt(l.GetAt(3));

    char code[20];
    StrCopy(m_szOrderType, code, sizeof code);
    char field5[20];
    StrCopy(l.GetAt(5), field5, sizeof field5);
    const char* hash1 = std::strchr(field5, '#');
    if (hash1 != nullptr && std::strchr(m_szOrderType, '#') != nullptr && std::strlen(hash1) > 2) {
        const char* hash2 = std::strchr(hash1 + 1, '#');
        if (hash2 != nullptr) std::snprintf(code, sizeof code, "%s%s", m_szOrderType, hash2);
    }
    if (func < 9000) l.SetAt(code, 5);

    // The rebuilt line is refused rather than cut when it no longer fits the buffer.
    std::size_t joined = 0;
    for (int i = 0; i < l.GetCount(); ++i) joined += std::strlen(l.GetAt(i)) + (i > 0 ? 1 : 0);
    if (joined > static_cast<std::size_t>(size - 1)) {
        WriteTransportLog(0, "[%d]request line of %d characters would not fit rebuilt, refused.", m_nConnNo,
                          static_cast<int>(std::strlen(line)));
        return -1;
    }
    // The re-login prepares its line on the receive thread while a caller may test an answer.
    CSyncSectionHold pairs(m_pairLock);
    if (func != 0) {
        StrCopy(f1, m_pairA1, sizeof m_pairA1);
        StrCopy(f2, m_pairA2, sizeof m_pairA2);
        m_pairB1[0] = '\0';
        m_pairB2[0] = '\0';
    } else {
        StrCopy(f1, m_pairB1, sizeof m_pairB1);
        StrCopy(f2, m_pairB2, sizeof m_pairB2);
    }
    const int n = l.GetBuff(line, size, false);
    const int len = static_cast<int>(std::strlen(line));
    (void)n;
    if (length != nullptr) *length = static_cast<std::uint32_t>(len);
    return len;
}

int CQrxSocket::SendData(const char* line) {
    // The receive thread closes the socket (CloseSocket) under m_sendLock; its handle is read under it.
    m_sendLock.Lock();
    const bool closed = IsInvalid();
    m_sendLock.Unlock();
    if (closed || !IsReady()) {
        WriteTransportLog(0, "[%d]SendData on Closed Socket", m_nConnNo);
        return -1;
    }
    if (line == nullptr || line[0] == '\0') return 0;
    if (m_nProtocol == 0) {
        m_sendLock.Lock();
        const int r = SendBuffer(line, static_cast<int>(std::strlen(line)));
        UnlockSend();
        return r;
    }
    char request[packet_layout::kTextBufferSize];
    const std::size_t len = ::strnlen(line, sizeof request);
    if (len >= sizeof request) {
        WriteTransportLog(0, "[%d]request line of %d characters or more refused.", m_nConnNo,
                          static_cast<int>(sizeof request));
        return -1;
    }
    std::memcpy(request, line, len + 1);
    std::uint32_t n = 0;
    if (PrepareRequest(request, &n, sizeof request) < 0) return -1;
    std::uint8_t out[packet_layout::kMaxPacketLen];
    m_sendLock.Lock();
    const std::uint32_t seq = NextPacketSequence();
    const int k = SQRX_EncodeBuffer(static_cast<std::uint32_t>(m_nProtocol), seq, packet_layout::kTypeData,
                                    m_sendKey, request, n, nullptr, out, sizeof out);
    const int r = k > static_cast<int>(packet_layout::kHeaderSize)
                      ? SendBuffer(reinterpret_cast<const char*>(out), k)
                      : -1;
    UnlockSend();
    return r;
}

bool CQrxSocket::CheckAnswerSeq(const char* answer) {
    CSList l;
    l.Split(answer, '|');
    char a1[100], a2[100];
    TakePairField(l, 1, a1, sizeof a1);
    TakePairField(l, 2, a2, sizeof a2);
    CSyncSectionHold pairs(m_pairLock);
    if (m_pairA2[0] == '\0') return true;
    if (std::strcmp(a1, kWildcard1) == 0 && std::strcmp(a2, kWildcard2) == 0) return true;
    const bool isA = std::strcmp(a1, m_pairA1) == 0 && std::strcmp(a2, m_pairA2) == 0;
    if (m_pairB2[0] != '\0') return isA || (std::strcmp(a1, m_pairB1) == 0 && std::strcmp(a2, m_pairB2) == 0);
    return isA;
}
