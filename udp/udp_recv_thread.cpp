// CMdRecvUdpThread; see udp_recv_thread.h.
#include "udp/udp_recv_thread.h"

#include <cstddef>
#include <cstring>

#include "udp/compact_decoder.h"
#include "udp/market_line.h"
#include "udp/pack_decoder.h"
#include "udp/quote_merge.h"
#include "udp/udp_log.h"

namespace {

constexpr int kErrTextSize = 256;
constexpr auto kNoteInterval = std::chrono::seconds(10);

enum EDropKind : int { kDropOversize = 0, kDropQueueFull = 1, kDropMode = 2, kDropUnpack = 3 };

// SDATE0 of rec (at most 8 characters; a sender may omit the NUL) equals day, as texts.
bool SameDay(const PackRecord& rec, const char (&day)[9]) {
    // As strncmp of the date's first 8 characters, terminated, with day: equal up to the first NUL.
    for (size_t i = 0; i < sizeof(rec.SDATE0) - 1; ++i) {
        if (rec.SDATE0[i] != day[i]) return false;
        if (day[i] == '\0') return true;
    }
    return day[sizeof(rec.SDATE0) - 1] == '\0';
}

}  // namespace

CMdRecvUdpThread::CMdRecvUdpThread(std::unique_ptr<IUdpFeedHost> host)
    : CThreadBase("CMdRecvUdpThread"), m_host(std::move(host)), m_waker(plat::WakerCreate()) {
    // The lines' header, copied in front of each line's text as it is written. The line slots
    // are left untouched until used: only the header and the terminated text are queued, and an
    // instance that never receives a datagram keeps their 227 KB out of its resident set.
    ZeroMsg(&m_msg);
    m_msg.MsgType = kMsgMarketLine;
    for (int i = 0; i < kUdpRecvBatch; ++i)
        m_slots[i] = plat::DatagramSlot{m_buffers[i], kUdpReceiveBuffer, 0, 0, {0, 0}};
    std::memset(&m_pack, 0, sizeof m_pack);
    std::memset(m_more, 0, sizeof m_more);
    m_cache.SetKeepCheck(&CMdRecvUdpThread::KeepQuote, this);
}

CMdRecvUdpThread::~CMdRecvUdpThread() {
    Stop();  // Run uses the members below
    m_socket.Close();
    plat::WakerClose(m_waker);
}

void CMdRecvUdpThread::OnStopRequested() { plat::WakerSignal(m_waker); }

SUdpRecvStats CMdRecvUdpThread::GetStats() const {
    SUdpRecvStats s;
    s.datagrams = m_datagrams.load(std::memory_order_relaxed);
    s.lines = m_lines.load(std::memory_order_relaxed);
    s.oversize = m_oversize.load(std::memory_order_relaxed);
    s.undecoded = m_undecoded.load(std::memory_order_relaxed);
    s.queueFull = m_queueFull.load(std::memory_order_relaxed);
    s.recreated = m_recreated.load(std::memory_order_relaxed);
    s.evicted = m_evicted.load(std::memory_order_relaxed);
    s.evictedLive = m_evictedLive.load(std::memory_order_relaxed);
    s.cached = m_cached.load(std::memory_order_relaxed);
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
    // Every local address, whatever host the front names: any sender that reaches the port feeds.
    const uint16_t port = m_host != nullptr ? m_host->UdpPort() : 0;
    const bool made = m_socket.Create() && m_socket.SetRecvBufSize(kUdpSocketRecvBuf);
    if (!made || !m_socket.BroadCastBind4Recv(port, nullptr)) {
        // The bind is exclusive, so a port that another receiver holds is refused here, and said so.
        const bool taken = made && m_socket.GetLastErrorCode() == plat::kWsaAddressInUse;
        if (!quiet && taken)
            UdpLog(0,
                   "UDP port %u is held by another receiver (of this process or another): this API "
                   "object receives no UDP market data until the port is free; %s",
                   static_cast<unsigned>(port), m_socket.GetLastErrorText());
        else if (!quiet)
            UdpLog(0, "%s", m_socket.GetLastErrorText());
        m_socket.Close();  // a socket that is not bound must not count as open
        return false;
    }
    m_boundPort.store(m_socket.GetLocalPort(), std::memory_order_release);
    return true;
}

void CMdRecvUdpThread::Run() {
    bool healthy = CreateUdpSocket();
    while (!IsStopRequested()) {
        if (m_host != nullptr && !m_host->EventQueueAlive()) break;
        if (!m_socket.IsValid()) {
            // Never created, or closed by a failure: try again after a pause. Only the first
            // failure of a streak was logged.
            SleepSeconds(kUdpRecreatePauseSeconds);
            if (IsStopRequested()) break;
            healthy = CreateUdpSocket(!healthy);
            if (healthy) m_recreated.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        // With a waker the read does not wait (the queued datagrams are read at once, several per
        // call); an empty socket is then waited on together with the waker below.
        const bool waker = m_waker != plat::kInvalidWaker;
        const int n = m_socket.RecvMany(m_slots, kUdpRecvBatch, waker ? 0 : kUdpRecvWaitUs);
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
        // The login state and the trading day are read once for the datagrams of one call, which
        // arrived together.
        SHostState state;
        const bool loggedIn = n > 0 && ReadHostState(&state);
        for (int i = 0; i < n && !IsStopRequested(); ++i) {
            const plat::DatagramSlot& slot = m_slots[i];
            if (slot.fullLength > slot.room) {
                m_datagrams.fetch_add(1, std::memory_order_relaxed);
                const uint64_t c = m_oversize.fetch_add(1, std::memory_order_relaxed) + 1;
                if (NoteDue(kDropOversize))
                    UdpLog(0, "UDP datagram longer than %d bytes dropped (%llu so far)", kUdpReceiveBuffer,
                           static_cast<unsigned long long>(c));
            } else if (slot.length > 0) {  // an empty datagram counts for nothing
                m_datagrams.fetch_add(1, std::memory_order_relaxed);
                if (loggedIn)
                    HandleDatagram(static_cast<uint8_t*>(slot.buf), static_cast<uint32_t>(slot.length),
                                   state);
            }
        }
        FlushLines();
        if (n == kUdpRecvFailed || n == kUdpRecvWaitFailed) {
            UdpLog(0, "%s; the UDP socket is created again in %d s", m_socket.GetLastErrorText(),
                   kUdpRecreatePauseSeconds);
            healthy = false;
        }
        // 0: nothing arrived; kUdpRecvPassing: a passing error, the socket goes on.
    }
}

void CMdRecvUdpThread::StageLine(const PackRecord& rec) {
    if (m_staged == kUdpLineBatch) FlushLines();
    if (m_droppedDatagram == m_datagramSeq) return;  // its earlier lines found no room
    SZVFMsgField& m = m_lineMsgs[m_staged];
    const size_t length = WriteMarketDataLine(rec, m.Text, sizeof m.Text);
    if (length == 0) return;
    std::memcpy(&m, &m_msg, offsetof(SZVFMsgField, Text));
    m_lineBytes[m_staged] = offsetof(SZVFMsgField, Text) + length + 1;
    m_lineDatagram[m_staged] = m_datagramSeq;
    ++m_staged;
}

bool CMdRecvUdpThread::FlushLines() {
    bool all = true;
    int done = 0;
    int waited = 0;  // on the room for the line at done, the first of its datagram not yet queued
    while (done < m_staged) {
        const int put =
            m_host->PushEvents(&m_lineMsgs[done], &m_lineBytes[done], m_staged - done, kUdpPushStepMs);
        if (put > 0) {
            done += put;
            waited = 0;
            m_lines.fetch_add(static_cast<uint64_t>(put), std::memory_order_relaxed);
            continue;
        }
        const bool stopping = IsStopRequested() || !m_host->EventQueueAlive();
        waited += kUdpPushStepMs;
        if (!stopping && waited < kUdpPushWaitMs) continue;
        // The queue stayed full (or the thread stops): the rest of this datagram's lines are
        // dropped, counted once for the datagram as a line that found no room; on a stop every
        // line still here goes.
        all = false;
        const uint64_t c = m_queueFull.fetch_add(1, std::memory_order_relaxed) + 1;
        if (NoteDue(kDropQueueFull))
            UdpLog(0, "event queue full: UDP market-data lines dropped (%llu times so far)",
                   static_cast<unsigned long long>(c));
        if (stopping) {
            m_droppedDatagram = m_datagramSeq;
            break;
        }
        const uint64_t datagram = m_lineDatagram[done];
        m_droppedDatagram = datagram;
        while (done < m_staged && m_lineDatagram[done] == datagram) ++done;
        waited = 0;
    }
    m_staged = 0;
    return all;
}

bool CMdRecvUdpThread::RecordSubscribed(const PackRecord& rec, int status,
                                        char (&code)[kInstrumentCodeRoom]) {
    const size_t length = RecordInstrumentCode(rec, status, code, sizeof code);
    const int kept = m_subscribedMemo.Find(code, length, m_subscribedChanges);
    if (kept >= 0) return kept == 1;
    const bool subscribed = m_host->Subscribed(code);
    m_subscribedMemo.Keep(code, length, m_subscribedChanges, subscribed);
    return subscribed;
}

bool CMdRecvUdpThread::KeepQuote(void* self, const QuoteRecord& quote) {
    CMdRecvUdpThread* t = static_cast<CMdRecvUdpThread*>(self);
    if (t->m_host == nullptr) return false;
    // The instrument and the day as the line would carry them: rewrite the quote as the merge does.
    QuoteToRecord(&t->m_scratch, &quote);
    char code[kInstrumentCodeRoom];
    return SameDay(t->m_scratch, t->m_liveDay) &&
           t->RecordSubscribed(t->m_scratch, RecordStatus(t->m_scratch), code);
}

bool CMdRecvUdpThread::ReadHostState(SHostState* state) {
    if (m_host == nullptr || !m_host->LoggedIn()) return false;
    // Before any question to the set: an answer got after a change is then kept under the count
    // from before it, and asked again in the next run.
    m_subscribedChanges = m_host->SubscribedChanges();
    m_host->TradingDay(state->day);
    state->queueAlive = m_host->EventQueueAlive();
    m_msg.Serial = m_host->Serial();
    // An instrument that left the subscribed set, or a new trading day, may end the life of quotes
    // the cache holds as live.
    const uint64_t removals = m_host->SubscribedRemovals();
    if (removals != m_removalsSeen || std::strncmp(state->day, m_liveDay, sizeof m_liveDay) != 0) {
        m_removalsSeen = removals;
        std::memcpy(m_liveDay, state->day, sizeof m_liveDay);
        m_cache.LiveMayHaveEnded();
    }
    return true;
}

bool CMdRecvUdpThread::OnUdpPacket(uint8_t* buffer, uint32_t length) {
    SHostState state;
    if (!ReadHostState(&state)) return false;
    const bool handled = HandleDatagram(buffer, length, state);
    return FlushLines() && handled;
}

bool CMdRecvUdpThread::HandleDatagram(uint8_t* buffer, uint32_t length, const SHostState& state) {
    if (buffer == nullptr) return false;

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
    m_evicted.store(m_cache.evicted(), std::memory_order_relaxed);
    m_evictedLive.store(m_cache.evictedLive(), std::memory_order_relaxed);
    m_cached.store(m_cache.size(), std::memory_order_relaxed);

    if (!state.queueAlive) return false;
    char code[kInstrumentCodeRoom];
    ++m_datagramSeq;  // the lines staged below are this datagram's

    for (int k = 0; k < count; ++k) {
        const PackRecord& r = k == 0 ? m_pack.record : m_more[k - 1];
        const int status = RecordStatus(r);
        // Whether the quote is live (its instrument subscribed, its day the trading day) is noted
        // for every record, so the cache knows which quotes it may drop when it is full.
        const bool subscribed = RecordSubscribed(r, status, code);
        const bool today = SameDay(r, state.day);
        m_cache.NoteLive(static_cast<uint32_t>(r.LVOL6), subscribed && today);
        if (status == 7) continue;
        if (!subscribed) continue;
        if (!today) continue;
        StageLine(r);
    }
    return true;
}
