// CMdRecvUdpThread; see udp_recv_thread.h.
#include "udp/udp_recv_thread.h"

#include <cstring>

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "udp/compact_decoder.h"
#include "udp/market_line.h"
#include "udp/pack_decoder.h"
#include "udp/quote_merge.h"
#include "udp/udp_log.h"

namespace {

constexpr int kErrTextSize = 256;
constexpr auto kNoteInterval = std::chrono::seconds(10);

enum EDropKind : int {
    kDropOversize = 0,
    kDropForeign = 1,
    kDropQueueFull = 2,
    kDropMode = 3,
    kDropUnpack = 4
};

// The host of the "udp" front into out (terminated; the setting's text may lack its NUL).
void CopyHost(const SMdUdpSetting& setting, char* out, size_t size) {
    size_t i = 0;
    for (; i + 1 < size && i < sizeof(setting.Host) && setting.Host[i] != '\0'; ++i) out[i] = setting.Host[i];
    out[i] = '\0';
}

// An address that names no single sender: any, multicast (224.0.0.0/4) or broadcast.
bool NamesNoSender(uint32_t ip) {
    const uint8_t first = reinterpret_cast<const uint8_t*>(&ip)[0];  // network order: first octet
    return ip == 0 || ip == 0xFFFFFFFFu || (first >= 224 && first <= 239);
}

// SDATE0 of rec (at most 8 characters; a sender may omit the NUL) equals day, as texts.
bool SameDay(const PackRecord& rec, const char (&day)[9]) {
    char date[sizeof(rec.SDATE0)];
    std::memcpy(date, rec.SDATE0, sizeof date - 1);
    date[sizeof date - 1] = '\0';
    return std::strncmp(date, day, sizeof date) == 0;
}

}  // namespace

CMdRecvUdpThread::CMdRecvUdpThread(CMdApiImpl* owner)
    : CThreadBase("CMdRecvUdpThread"), m_owner(owner), m_waker(plat::WakerCreate()) {
    ZeroMsg(&m_msg);
    if (m_owner != nullptr) m_owner->GetDataMgr(m_dataMgr);
    std::memset(m_buffer, 0, sizeof m_buffer);
    std::memset(&m_pack, 0, sizeof m_pack);
    std::memset(m_more, 0, sizeof m_more);
}

CMdRecvUdpThread::~CMdRecvUdpThread() {
    Stop();  // Run uses the members below
    m_socket.Close();
    m_dataMgr.Release();
    plat::WakerClose(m_waker);
}

void CMdRecvUdpThread::OnStopRequested() { plat::WakerSignal(m_waker); }

SUdpRecvStats CMdRecvUdpThread::GetStats() const {
    SUdpRecvStats s;
    s.datagrams = m_datagrams.load(std::memory_order_relaxed);
    s.lines = m_lines.load(std::memory_order_relaxed);
    s.oversize = m_oversize.load(std::memory_order_relaxed);
    s.foreign = m_foreign.load(std::memory_order_relaxed);
    s.undecoded = m_undecoded.load(std::memory_order_relaxed);
    s.queueFull = m_queueFull.load(std::memory_order_relaxed);
    s.recreated = m_recreated.load(std::memory_order_relaxed);
    return s;
}

bool CMdRecvUdpThread::NoteDue(int kind) {
    const auto now = std::chrono::steady_clock::now();
    if (m_noted[kind] && now - m_lastNote[kind] < kNoteInterval) return false;
    m_noted[kind] = true;
    m_lastNote[kind] = now;
    return true;
}

bool CMdRecvUdpThread::CreateUdpSocket(bool quiet) {
    if (!quiet) UdpLog(3, "CreateUdpSocket");
    m_boundPort.store(0, std::memory_order_release);
    SMdUdpSetting setting{};
    if (m_dataMgr.IsValid()) setting = m_dataMgr->GetUdpSetting();
    const uint16_t port = static_cast<uint16_t>(setting.Port & 0xFFFFu);

    // The sender check: a front that names one host accepts datagrams from that host only.
    char host[80];
    CopyHost(setting, host, sizeof host);
    uint32_t sender = 0;
    if (host[0] != '\0' && plat::ResolveIPv4(host, &sender) != 0) {
        if (!quiet) UdpLog(0, "CreateUdpSocket: host %s of the udp front cannot be resolved", host);
        m_socket.Close();
        return false;
    }
    m_senderIp = NamesNoSender(sender) ? 0 : sender;

    if (!m_socket.Create() || !m_socket.SetRecvBufSize(kUdpSocketRecvBuf) ||
        !m_socket.BroadCastBind4Recv(port, nullptr)) {
        if (!quiet) UdpLog(0, "%s", m_socket.GetLastErrorText());
        m_socket.Close();  // a socket that is not bound must not count as open
        return false;
    }
    m_boundPort.store(m_socket.GetLocalPort(), std::memory_order_release);
    return true;
}

bool CMdRecvUdpThread::SenderAccepted() {
    if (m_senderIp == 0 || m_socket.GetPeerIp() == m_senderIp) return true;
    const uint64_t n = m_foreign.fetch_add(1, std::memory_order_relaxed) + 1;
    if (NoteDue(kDropForeign)) {
        char from[16];
        m_socket.GetPeerAddr(from, nullptr);
        UdpLog(0, "UDP datagram from %s ignored: not the host of the udp front (%llu so far)", from,
               static_cast<unsigned long long>(n));
    }
    return false;
}

void CMdRecvUdpThread::Run() {
    CMdApiMgr* mgr = CMdApiMgr::GetInstance();
    bool healthy = CreateUdpSocket();
    while (!IsStopRequested()) {
        CMdMsgQueue* q = mgr->GetQueue(kRtnQueue);
        if (q == nullptr) break;
        if (!m_socket.IsValid()) {
            // Never created, or closed by a failure: try again after a pause. Only the first
            // failure of a streak was logged.
            SleepSeconds(kUdpRecreatePauseSeconds);
            if (IsStopRequested()) break;
            healthy = CreateUdpSocket(!healthy);
            if (healthy) m_recreated.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        std::memset(m_buffer, 0, sizeof m_buffer);
        // With a waker the read does not wait (a queued datagram is read at once); an empty socket
        // is then waited on together with the waker below.
        const bool waker = m_waker != plat::kInvalidWaker;
        const int n =
            m_socket.RecvFrom(reinterpret_cast<char*>(m_buffer), kUdpReceiveBuffer, waker ? 0 : kUdpRecvWaitUs);
        if (n == 0 && waker && m_socket.IsValid()) {
            const int w = plat::SocketWaitOrWake(m_socket.Handle(), false, m_waker, kUdpIdleWaitMs);
            if (w < 0) {
                char text[kErrTextSize];
                SocketErrorText(text, sizeof text);
                UdpLog(0, "SocketWaitOrWake error-%s; the UDP socket is created again in %d s", text,
                       kUdpRecreatePauseSeconds);
                m_socket.Close();
                healthy = false;
            }
            continue;  // a datagram is read, or the stop seen, on the next pass
        }
        if (n > 0) {
            m_datagrams.fetch_add(1, std::memory_order_relaxed);
            if (SenderAccepted()) OnUdpPacket(m_buffer, static_cast<uint32_t>(n));
        } else if (n == kUdpRecvOversize) {
            m_datagrams.fetch_add(1, std::memory_order_relaxed);
            const uint64_t c = m_oversize.fetch_add(1, std::memory_order_relaxed) + 1;
            if (NoteDue(kDropOversize))
                UdpLog(0, "UDP datagram longer than %d bytes dropped (%llu so far)", kUdpReceiveBuffer,
                       static_cast<unsigned long long>(c));
        } else if (n == kUdpRecvFailed || n == kUdpRecvWaitFailed) {
            UdpLog(0, "%s; the UDP socket is created again in %d s", m_socket.GetLastErrorText(),
                   kUdpRecreatePauseSeconds);
            healthy = false;
        }
        // 0: nothing arrived; kUdpRecvPassing: a passing error, the socket goes on.
    }
}

bool CMdRecvUdpThread::PushLine(CMdMsgQueue* q) {
    for (int waited = 0; waited < kUdpPushWaitMs; waited += kUdpPushStepMs) {
        if (q->Push(&m_msg, kUdpPushStepMs)) return true;
        if (IsStopRequested()) return false;
    }
    return false;
}

bool CMdRecvUdpThread::OnUdpPacket(uint8_t* buffer, uint32_t length) {
    if (m_owner == nullptr || !m_dataMgr.IsValid() || buffer == nullptr) return false;
    CMdDataMgr* dm = m_dataMgr.Get();
    if (dm->GetState() != kMdStateLoggedIn) return false;

    ZeroMsg(&m_msg);
    m_msg.MsgType = kMsgMarketLine;
    m_msg.Serial = m_owner->GetSerial();

    int mode = kPackModeInvalid;
    uint8_t map[kCompactMapBytes] = {};
    int capacity = kUdpReceiveBuffer;
    const bool decoded =
        DecodeDatagram(kUdpRequestType, &mode, map, buffer, length, &capacity, nullptr, kUdpHostName);
    if (mode != kPackModeCompact) {
        m_undecoded.fetch_add(1, std::memory_order_relaxed);
        if (NoteDue(kDropMode)) UdpLog(0, "incorrect Pack Mode");
        return false;
    }
    if (!decoded) {
        m_undecoded.fetch_add(1, std::memory_order_relaxed);
        return false;
    }

    int count = 0;
    char err[kErrTextSize] = {};
    if (!unpackmulti(buffer, capacity, &m_pack, m_more, kUdpMoreRecords, &count, err)) {
        m_undecoded.fetch_add(1, std::memory_order_relaxed);
        if (NoteDue(kDropUnpack)) UdpLog(0, "Decode data array failed: %s", err);
        return false;
    }
    MergeQuotes(&m_cache, &m_pack, count > 1 ? m_more : nullptr, count, map);

    CMdMsgQueue* q = CMdApiMgr::GetInstance()->GetQueue(kRtnQueue);
    if (q == nullptr) return false;
    char day[9];
    dm->GetTradingDay(day);
    CSpecificInstrTable* subscribed = dm->GetMdSubscribedTable();
    ZorvantaAPI::CMdSpecificInstrumentField key;
    std::memset(&key, 0, sizeof key);

    for (int k = 0; k < count; ++k) {
        const PackRecord& r = k == 0 ? m_pack.record : m_more[k - 1];
        const int status = RecordStatus(r);
        if (status == 7) continue;
        RecordInstrumentCode(r, status, key.InstrumentID, sizeof key.InstrumentID);
        if (subscribed == nullptr || subscribed->Find(&key) == nullptr) continue;
        if (!SameDay(r, day)) continue;
        if (WriteMarketDataLine(r, m_msg.Text, sizeof m_msg.Text) == 0) continue;
        if (!PushLine(q)) {
            const uint64_t c = m_queueFull.fetch_add(1, std::memory_order_relaxed) + 1;
            if (NoteDue(kDropQueueFull))
                UdpLog(0, "event queue full: UDP market-data lines dropped (%llu times so far)",
                       static_cast<unsigned long long>(c));
            return false;
        }
        m_lines.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}
