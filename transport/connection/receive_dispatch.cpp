// CReceiveThread::DispatchPacket: a decoded packet's way on. Answers ('A') go to the connection's
// answer queue, pushes ('B') to the process-wide push queue with their function numbers 15xxx
// renamed to 16xxx; "B|||15007|" ends the link for good.
#include <cstring>

#include "transport/queue/cmd_queue.h"
#include "transport/queue/push_ahead.h"
#include "transport/queue/push_packet.h"
#include "transport/connection/qrx_socket.h"
#include "transport/connection/receive_thread.h"
#include "transport/zvi/zvi_log.h"
#include "transport/zvi/zvi_state.h"

namespace {

constexpr std::uint32_t kRoomWaitMs = 300000;
constexpr char kClosingPush[] = "B|||15007|";

// In every NUL-separated record of text[0..n) that begins "B|": when field 3 begins "15", its second
// character becomes '6'. Nothing is allocated; every other byte stays.
void RenamePushedFunctions(char* text, std::uint32_t n) {
    std::uint32_t i = 0;
    while (i < n) {
        char* rec = text + i;
        const std::uint32_t left = n - i;
        const auto* nul = static_cast<const char*>(std::memchr(rec, '\0', left));
        const std::uint32_t len = nul != nullptr ? static_cast<std::uint32_t>(nul - rec) : left;
        if (len >= 2 && rec[0] == 'B' && rec[1] == '|') {
            std::uint32_t bars = 0, k = 0;
            while (k < len && bars < 3) bars += rec[k++] == '|';
            if (bars == 3 && k + 1 < len && rec[k] == '1' && rec[k + 1] == '5') rec[k + 1] = '6';
        }
        i += len + 1;
    }
}

}  // namespace

int CReceiveThread::DispatchPacket() {
    CQrxSocket* c = m_pConnection;
    const char first = m_nPacketLength > 0 ? m_packet[0] : '\0';
    if (first == 'A') {
        if (c->HasCommKeyCallback()) c->ChangeCommKey(m_packet);
        CCmdQueue* q = c->GetAnswerQueue();
        // A pending command ends the wait for room, so that Close and Stop never wait on a full queue.
        if (q != nullptr && q->Push(0, m_packet, m_nPacketLength, &m_nPending, nullptr, kRoomWaitMs) != 0)
            WriteTransportLog(0, "[%d]answer queue full, an answer was dropped.", c->GetConnNo());
        return 1;
    }
    if (first == 'B') {
        int result = 1;
        if (m_nPacketLength >= 10 && std::memcmp(m_packet, kClosingPush, 10) == 0) {
            c->CloseSocket();
            result = -2;
        }
        const ZviState& z = Zvi();
        if (z.param.pushSwitch == 0 || z.pushQueue == nullptr) return result;
        std::uint32_t n = static_cast<std::uint32_t>(m_nPacketLength);
        if (n > push_packet::kMaxText) n = push_packet::kMaxText;
        RenamePushedFunctions(m_packet, n);
        const std::uint32_t len = push_packet::Build(m_packet, m_packet, n, c->GetConnNo());
        if (z.pushQueue->Push(0, m_packet, static_cast<int>(len), &m_nPending, nullptr, kRoomWaitMs) != 0) {
            WriteTransportLog(0, "[%d]push queue full, a push was dropped.", c->GetConnNo());
            return result;
        }
        // After the push queue's consumer is woken: its wake-up is the one the lines wait for
        // first; the next consumer's runs beside it.
        ZviCallPushAhead();
        return result;
    }
    WriteTransportLog(1, "[%d]%s FD_READ read error package[%s], close socket", c->GetConnNo(),
                      c->GetPeerIp(), m_packet);
    return -1;
}
