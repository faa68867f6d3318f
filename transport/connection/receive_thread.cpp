// CReceiveThread: the state loop (idle, read, reconnect), reassembly and decoding of packets.
// DispatchPacket, which hands a decoded packet on, is in receive_dispatch.cpp.
#include "transport/connection/receive_thread.h"

#include <chrono>
#include <cstring>

#include "support/platform/platform.h"
#include "transport/codec/packet_codec.h"
#include "transport/codec/packet_layout.h"
#include "transport/flag_wait.h"
#include "transport/connection/qrx_socket.h"
#include "transport/zvi/zvi_log.h"
#include "transport/zvi/zvi_state.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kRetryPauseMs = 1000;  // reconnect state: the pause between two attempts
constexpr int kSecondMs = 1000;           // read state: one heartbeat second without data
// Read state without a waker (the OS refused one): the longest wait before a command is seen.
constexpr int kNoWakerSliceMs = 10;

}  // namespace

CReceiveThread::CReceiveThread(CQrxSocket* connection)
    : CThreadBase("ReceiveThread"),
      m_pConnection(connection),
      m_cmdEvent(false, false),
      m_doneEvent(false, false),
      m_waker(plat::WakerCreate()),
      m_nCommand(-1),
      m_bRunEnded(false),
      m_nPending(0),
      m_nPacketLength(0),
      m_nReassemblyLength(0),
      m_bReadFirst(false) {
    m_packet[0] = '\0';
    if (m_waker == plat::kInvalidWaker)
        WriteTransportLog(0, "[%d]no waker for the receive thread, reading waits in %d ms slices",
                          connection != nullptr ? connection->GetConnNo() : -1, kNoWakerSliceMs);
}

CReceiveThread::~CReceiveThread() {
    // Ends a Run that nobody told to exit; its waits see the pending flag at once.
    m_nCommand.store(kExit);
    SetFlag(&m_nPending, 1);
    m_cmdEvent.Set();
    plat::WakerSignal(m_waker);
    Stop();
    plat::WakerClose(m_waker);
}

bool CReceiveThread::Notify(int command, int waitMs, CQrxSocket* endLink) {
    // On the thread itself (a status callback calling Close) the acknowledgement could never come.
    if (GetHandle() != nullptr && plat::ThreadIsCurrent(GetHandle())) return false;
    m_cmdLock.Lock();
    bool done = false;
    if (IsStarted() && !IsExited() && !m_bRunEnded.load()) {
        // A late acknowledgement of an earlier Notify that timed out is not this one's.
        m_doneEvent.Reset();
        m_nCommand.store(command, std::memory_order_relaxed);
        SetFlag(&m_nPending, 1);  // release: the command is visible with the flag
        m_cmdEvent.Set();
        plat::WakerSignal(m_waker);  // ends a read wait
        if (endLink != nullptr) endLink->ShutdownSocket();
        // One blocking wait: the thread acknowledges the command, or sets the event as Run ends.
        const unsigned wait = waitMs < 0 ? 0xFFFFFFFFu : static_cast<unsigned>(waitMs);
        if (m_doneEvent.Wait(wait)) done = !m_bRunEnded.load() || ReadFlag(&m_nPending) == 0;
    }
    m_cmdLock.Unlock();
    return done;
}

int CReceiveThread::TakeCommand() {
    if (ReadFlag(&m_nPending) == 0) return -1;
    const int command = m_nCommand.load(std::memory_order_relaxed);
    __atomic_store_n(&m_nPending, 0u, __ATOMIC_RELEASE);
    return command;
}

void CReceiveThread::Acknowledge() { m_doneEvent.Set(); }

void CReceiveThread::Run() {
    CQrxSocket* c = m_pConnection;
    const int conn = c != nullptr ? c->GetConnNo() : -1;
    WriteTransportLog(0, "ReceiveThread[%d]开始", conn);
    int state = kIdle;
    while (c != nullptr && !IsStopRequested()) {
        try {
            if (state == kIdle)
                state = WaitCommand();
            else if (state == kRead)
                state = ReadStep();
            else if (state == kLinkLost)
                state = ReconnectStep();
            else
                break;
        } catch (...) {
            // Nothing may leave the thread: a ready link is lost (reported, re-login), any other
            // state drops the link and the thread waits for commands.
            WriteTransportLog(0, "ReceiveThread[%d] step except, link closed", conn);
            if (state == kRead && c->GetStatus() == kZviReady) {
                state = LinkLost();
            } else {
                c->CloseSocket();
                c->SetStatus(2, false);
                state = kIdle;
            }
        }
    }
    if (c != nullptr) c->CloseSocket();
    m_pConnection = nullptr;
    WriteTransportLog(0, "ReceiveThread[%d]正常退出", conn);
    // Ends a Notify waiting for a command this thread will never take.
    m_bRunEnded.store(true);
    m_doneEvent.Set();
}

void CReceiveThread::OnStopRequested() { m_cmdEvent.Set(); }

int CReceiveThread::WaitCommand() {
    // A wake-up only: the pending flag decides. Notify and a stop set the event, so nothing wakes
    // an idle connection's thread in between.
    m_cmdEvent.Wait(plat::kInfinite);
    int command = TakeCommand();
    if (command < 0) return kIdle;
    if (command == kRead && !ResetReadState()) {
        m_pConnection->CloseSocket();
        m_pConnection->SetStatus(2, false);
        command = kIdle;
    }
    Acknowledge();
    return command;
}

bool CReceiveThread::ResetReadState() {
    CQrxSocket* c = m_pConnection;
    if (c->IsInvalid()) {
        WriteTransportLog(0, "[%d]Open a invalid socket", c->GetConnNo());
        return false;
    }
    m_nReassemblyLength = 0;
    m_nPacketLength = 0;
    m_packet[0] = '\0';
    m_bReadFirst = false;
    c->ResetHeartbeatCounters();
    return true;
}

int CReceiveThread::ActOnCommandWhileReading(int command) {
    if (command != kRead) {
        m_pConnection->CloseSocket();
        m_pConnection->SetStatus(command == kLinkLost ? 6 : 2, false);
    }
    Acknowledge();
    return command;
}

int CReceiveThread::LinkLost() {
    CQrxSocket* c = m_pConnection;
    c->CloseSocket();
    if ((c->GetOptions() & CQrxSocket::kOptionNoRelogin) != 0) {
        c->SetStatus(2, false);
        return kIdle;
    }
    c->SetStatus(6, false);
    return kLinkLost;
}

int CReceiveThread::LinkEnded() {
    const int command = TakeCommand();
    return command >= 0 ? ActOnCommandWhileReading(command) : LinkLost();
}

int CReceiveThread::WaitDataOrCommand(int ms) {
    CQrxSocket* c = m_pConnection;
    if (m_waker == plat::kInvalidWaker) {
        const int r = c->CheckDataArrived(ms >= 0 && ms < kNoWakerSliceMs ? ms : kNoWakerSliceMs);
        return r > 0 ? plat::kWaitSocketReady : r;
    }
    const int r = c->CheckDataOrWake(m_waker, ms);
    // Drained before the pending flag is read again (the caller's next TakeCommand): a Notify
    // after the drain signals anew, one before it has its flag visible already.
    if (r > 0 && (r & plat::kWaitWakerSignalled) != 0) plat::WakerDrain(m_waker);
    return r;
}

int CReceiveThread::ReadStep() {
    CQrxSocket* c = m_pConnection;
    const Clock::time_point start = Clock::now();
    // Without the heartbeat a quiet second has nothing to do: the wait then has no limit. With it,
    // the wait lasts until the second at which the accounting next acts, not one second at a time:
    // the seconds in between only count.
    const bool heartbeat = Zvi().param.heartbeatAnswerWaitSeconds != 0 && c->GetProtocol() != 0;
    const int span = heartbeat ? c->QuietSecondsToAct() : 1;
    const long long spanMs = static_cast<long long>(kSecondMs) * span;
    // A read that filled its room left more queued, most likely: the next read goes first and the
    // wait only follows a read that finds nothing. While data streams each read then costs the
    // read alone, not a wait before it as well (under wine two server round trips of four).
    bool readNow = m_bReadFirst;
    for (;;) {
        // A command is taken even while data keeps coming, so that no sender can defer it.
        const int command = TakeCommand();
        if (command >= 0) return ActOnCommandWhileReading(command);
        if (!readNow) {
            int left = -1;
            if (heartbeat) {
                const long long elapsed =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                left = elapsed >= spanMs ? 0 : static_cast<int>(spanMs - elapsed);
            }
            // Blocks until data, a command or the end of the quiet span.
            const int w = left != 0 ? WaitDataOrCommand(left) : 0;
            if (w < 0) return LinkEnded();
            if ((w & plat::kWaitSocketReady) == 0) {
                if (w == 0 &&
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() >=
                        spanMs) {
                    if (heartbeat && !c->HeartbeatSeconds(span)) return LinkEnded();
                    return kRead;
                }
                continue;
            }
        }
        const int r = ReadSocket();
        if (r > 0) {
            c->ResetHeartbeatCounters();
            return kRead;
        }
        // Nothing queued: wait for it.
        if (r == 0) {
            readNow = false;
            continue;
        }
        const int command2 = TakeCommand();
        if (command2 >= 0) return ActOnCommandWhileReading(command2);
        WriteTransportLog(1, "[%d]%s FD_READ readlen = %d, close socket", c->GetConnNo(), c->GetPeerIp(), r);
        if (r == -2) {  // the server's closing push: it reaches the API core itself
            c->CloseSocket();
            c->SetStatus(2, false);
            return kIdle;
        }
        return LinkLost();
    }
}

int CReceiveThread::ReadSocket() {
    CQrxSocket* c = m_pConnection;
    if (c->GetProtocol() == 0) {
        const int n = c->ReadAvailable(m_packet, kPacketSize, 0);
        m_bReadFirst = n == kPacketSize;
        if (n < 1) return n;
        m_nPacketLength = n;
        return DispatchPacket();
    }
    // Encoded: read straight behind the undecoded bytes.
    const int room = kReassemblySize - m_nReassemblyLength;
    if (room <= 0) {
        WriteTransportLog(0, "[%d]收到了一个超长的数据包", c->GetConnNo());
        return -1;
    }
    if (c->IsInvalid() || !c->IsReady()) return -1;
    const int asked = room < kPacketSize ? room : kPacketSize;
    const int n = c->Receive(reinterpret_cast<char*>(m_reassembly) + m_nReassemblyLength, asked, 0);
    m_bReadFirst = n == asked;
    if (n < 1) return n;
    m_nReassemblyLength += n;
    int used = 0;  // bytes of the reassembly buffer decoded so far
    int result = 1;
    for (;;) {
        const int d = DecodePacket(&used);
        if (d == -999) continue;
        if (d == 0) break;
        if (d < 0) {
            result = d;
            break;
        }
        const int r = DispatchPacket();
        if (r < 1) {
            result = r;
            break;
        }
    }
    // The undecoded rest moves to the front once per receive, not once per packet.
    if (used > 0) {
        std::memmove(m_reassembly, m_reassembly + used, static_cast<std::size_t>(m_nReassemblyLength - used));
        m_nReassemblyLength -= used;
    }
    return result;
}

int CReceiveThread::DecodePacket(int* used) {
    CQrxSocket* c = m_pConnection;
    std::uint32_t length = static_cast<std::uint32_t>(m_nReassemblyLength - *used);
    if (length == 0) return 0;
    std::uint32_t seq = 0;
    std::uint8_t type = 0;
    const int r = c->DecodeWithReceiveKey(&seq, &type, m_packet, m_reassembly + *used, &length);
    if (r == kSqrxIncompleteHeader || r == kSqrxIncompleteBody) return 0;
    if (r == kSqrxTooLong || r >= kPacketSize) {
        WriteTransportLog(0, "[%d]packet text of %d bytes or more, link lost.", c->GetConnNo(), kPacketSize);
        return -3;
    }
    if (r < 0) return -1;
    *used += static_cast<int>(length);
    m_nPacketLength = r;
    m_packet[r] = '\0';
    if (type == packet_layout::kTypeHeartbeat) {
        // A failed answer has ended the link: the packets behind it are not answered any more.
        if (c->AnswerHeartbeat(seq) < 0) return -1;
        return -999;
    }
    if (type == packet_layout::kTypeHeartbeatAnswer) return -999;
    return type == packet_layout::kTypeDataAnswer ? 1 : -1;
}

int CReceiveThread::ReconnectStep() {
    m_cmdEvent.Wait(kRetryPauseMs);
    const int command = TakeCommand();
    if (command >= 0) {
        Acknowledge();
        return command;
    }
    if (IsStopRequested()) return kLinkLost;  // Run ends; no attempt for a thread being stopped
    CQrxSocket* c = m_pConnection;
    const QrxWaitWatch watch{nullptr, nullptr, &m_nPending, m_waker};
    if (!c->Reconnect(watch)) return kLinkLost;
    if (!ResetReadState()) {
        c->CloseSocket();
        c->SetStatus(2, false);
        return kIdle;
    }
    return kRead;
}
