// CMdRecvUdpThread: the UDP market-data receiver of one API instance. A worker thread that binds a
// UDP socket to the port of the instance's "udp" front, decodes each compact datagram, merges its
// records into the thread's quote cache and puts the market-data line of every accepted record
// ("B|||16001|...") on the event queue, where the event thread treats it exactly like a line a
// front pushed over TCP. Everything it needs from the instance comes through its host
// (udp/udp_feed_host.h). The port is bound for this receiver alone: a port that another receiver
// holds (of this process or another) is refused with one level-0 line and tried again every second.
//
// Accepted: datagrams from any sender while the instance is logged in (the host part of the "udp"
// front is not used; the socket listens on every local address); records whose status is not 7,
// whose instrument is in the market-data subscribed set and whose SDATE0 is the login's trading
// day. Everything else is dropped; decode failures, oversize datagrams and a full event queue are
// counted (GetStats) and logged at level 0 ("incorrect Pack Mode", "Decode data array failed: %s",
// ...): the first of each kind at once, then at most one line per kind every 10 seconds, so that a
// stray sender cannot flood the API log. Datagrams before login, unsubscribed instruments, other
// trading days and status-7 records are dropped without a line. The quote cache is bounded; the
// quotes of subscribed instruments of the trading day go last (udp/quote_cache.h), and a quote
// made anew carries no value for the prices no datagram has carried since.
//
// The socket survives bad input: an oversize datagram or a passing error keeps it open; after a
// real failure it is created again after a pause of one second, with one log line. The receive
// wait blocks on the socket and a waker together until a datagram arrives or a stop signals the
// waker (OnStopRequested), so an idle thread does not wake and a stop is noticed at once (without
// a waker, which only a lack of descriptors prevents, it waits in 100 ms steps as before); a full
// event queue is waited on in 100 ms steps for up to 3000 ms, and a stop ends that wait too.
//
// Lifecycle: the API instance creates the object with its host, Init starts the thread when a
// "udp" front was registered, Release stops it (CThreadBase::Stop), the instance's destructor
// deletes it (and with it the host). The large buffers (32 receive buffers, the pack, 40 records,
// the 64 staged queue messages) are members, not on the thread's stack.
//
// Speed: one receive call takes every queued datagram (up to 32); nothing is zeroed per datagram
// (the messages once, the records as the merge requires); lines are written with std::to_chars
// straight into staged messages, which go onto the event queue together at the end of the call
// (or every kUdpLineBatch lines), so that the queue's counts and section are paid once per group;
// the subscribed set is asked once per instrument while it is unchanged (udp/subscribed_memo.h).
//
// Thread-safety: Run, CreateUdpSocket and OnUdpPacket run on the receive thread only (tests call
// OnUdpPacket on a thread that is not started). GetStats and BoundPort may be read from any thread.
#ifndef ZV_UDP_UDP_RECV_THREAD_H
#define ZV_UDP_UDP_RECV_THREAD_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "support/thread/thread_base.h"
#include "udp/compact_layout.h"
#include "udp/market_line.h"
#include "udp/pack_layout.h"
#include "udp/quote_cache.h"
#include "udp/subscribed_memo.h"
#include "udp/udp_feed_host.h"
#include "udp/udp_socket.h"

// SO_RCVBUF of the receiving socket. 64 KiB holds only about 80 small datagrams, so a burst was
// lost before the thread could read it; 4 MiB (the kernel caps it at net.core.rmem_max) absorbs one.
constexpr int kUdpSocketRecvBuf = 4 * 1024 * 1024;
constexpr int kUdpRecvWaitUs = 100000;       // one receive wait when there is no waker
constexpr int kUdpRecvBatch = 32;            // datagrams taken per receive call at most
constexpr int kUdpIdleWaitMs = 60000;        // the socket-or-waker wait; a safety net only
constexpr int kUdpMoreRecords = 40;          // records besides the pack's own in one datagram
constexpr int kUdpPushWaitMs = 3000;         // longest wait for room on RtnQueue
constexpr int kUdpPushStepMs = 100;          // that wait is taken in steps, checking for a stop
constexpr int kUdpLineBatch = 64;            // lines written before they are pushed at the latest
constexpr int kUdpRecreatePauseSeconds = 1;  // pause before the socket is created again
constexpr size_t kInstrumentCodeRoom = kInstrumentCodeMax + 1;  // an instrument code and its NUL

// Counters of one receive thread since construction.
struct SUdpRecvStats {
    uint64_t datagrams;    // datagrams read from the socket (any sender, any content)
    uint64_t lines;        // market-data lines put on RtnQueue
    uint64_t oversize;     // dropped: longer than the receive buffer
    uint64_t undecoded;    // dropped: not compact, bad body, or the records would not unpack
    uint64_t queueFull;    // lines dropped because RtnQueue stayed full
    uint64_t recreated;    // sockets created again after a failure
    uint64_t evicted;      // quotes dropped from the full quote cache to make room
    uint64_t evictedLive;  // of those, quotes of subscribed instruments of the trading day
    uint64_t cached;       // quotes in the cache
};

class CMdRecvUdpThread : public CThreadBase {
  public:
    // host: the instance it serves (owned; null: binds port 0 and forwards nothing). The thread is
    // not started.
    explicit CMdRecvUdpThread(std::unique_ptr<IUdpFeedHost> host);
    // Stops and joins the thread, then closes the socket and deletes the host.
    ~CMdRecvUdpThread() override;

    // Creates the socket, sets its receive buffer and binds it to the host's UDP port on every
    // local address. False (the step's error text logged at level 0 unless quiet, the socket
    // closed) when a step fails.
    bool CreateUdpSocket(bool quiet = false);
    void Run() override;
    // Handles one datagram of length bytes in buffer (kUdpReceiveBuffer bytes of room; rewritten).
    // False when it was dropped whole or a line could not be queued (later records are then
    // dropped too); true when it was handled, whether or not any record was forwarded.
    bool OnUdpPacket(uint8_t* buffer, uint32_t length);

    SUdpRecvStats GetStats() const;
    // The local port of the socket once bound (0 before); for a "udp" front with port 0.
    uint16_t BoundPort() const { return m_boundPort.load(std::memory_order_acquire); }

  protected:
    // Signals the waker, ending the receive wait at once.
    void OnStopRequested() override;

  private:
    // What the instance's state says for a run of datagrams.
    struct SHostState {
        char day[9];      // the login's trading day
        bool queueAlive;  // the event queue is there
    };
    // False when there is no host or it is not logged in; else fills state (and the message's
    // serial).
    bool ReadHostState(SHostState* state);
    // OnUdpPacket for a logged-in instance whose state was read.
    bool HandleDatagram(uint8_t* buffer, uint32_t length, const SHostState& state);
    // Writes the line of rec into the next staged message (the staged lines pushed first when
    // every one is taken); nothing for a datagram whose lines found no room.
    void StageLine(const PackRecord& rec);
    // Pushes the staged lines in order, as many at once as the queue has room for, waiting in
    // steps of kUdpPushStepMs. When no room comes for kUdpPushWaitMs the rest of that datagram's
    // lines are dropped (counted once) and the next datagram's are tried; a stop drops them all.
    // False when any was dropped.
    bool FlushLines();
    // The cache's keep check: true when the quote is live now (its instrument subscribed, its
    // SDATE0 the trading day of m_liveDay).
    static bool KeepQuote(void* self, const QuoteRecord& quote);
    // The instrument of a rewritten record (terminated into code), and whether it is subscribed.
    bool RecordSubscribed(const PackRecord& rec, int status, char (&code)[kInstrumentCodeRoom]);
    // True when the level-0 line of a drop of this kind is due: the first one, then at most one
    // per 10 s.
    bool NoteDue(int kind);

    SZVFMsgField m_msg;  // the lines' header (type, serial of the run)
    // The lines written since the last push, in order: the queue takes them several at once
    // (one count of free slots, one hold of its section, one release), not one by one.
    SZVFMsgField m_lineMsgs[kUdpLineBatch];               // receive thread only
    size_t m_lineBytes[kUdpLineBatch];                    // receive thread only; bytes of each to queue
    uint64_t m_lineDatagram[kUdpLineBatch];               // receive thread only; m_datagramSeq of each
    int m_staged = 0;                                     // receive thread only
    uint64_t m_datagramSeq = 0;                           // receive thread only; datagrams with lines so far
    uint64_t m_droppedDatagram = 0;                       // receive thread only; the last whose lines went
    const std::unique_ptr<IUdpFeedHost> m_host;           // may be null
    CUdpSocket m_socket;                                  // receive thread only
    QuoteCache m_cache;                                   // receive thread only; lives as long as the object
    uint8_t m_buffers[kUdpRecvBatch][kUdpReceiveBuffer];  // receive thread only; one per slot
    plat::DatagramSlot m_slots[kUdpRecvBatch];            // receive thread only
    Pack m_pack;                                          // receive thread only
    PackRecord m_more[kUdpMoreRecords];                   // receive thread only
    PackRecord m_scratch;              // receive thread only; the keep check's rewritten quote
    char m_liveDay[9] = {};            // receive thread only; the trading day of the keep check
    SubscribedMemo m_subscribedMemo;   // receive thread only; answers of the subscribed set
    uint64_t m_subscribedChanges = 0;  // receive thread only; the set's count of changes this run
    uint64_t m_removalsSeen = 0;       // receive thread only; the host's SubscribedRemovals
    const plat::WakerHandle m_waker;   // signalled by a stop; closed by the destructor after Stop

    std::atomic<uint16_t> m_boundPort{0};
    std::atomic<uint64_t> m_datagrams{0};
    std::atomic<uint64_t> m_lines{0};
    std::atomic<uint64_t> m_oversize{0};
    std::atomic<uint64_t> m_undecoded{0};
    std::atomic<uint64_t> m_queueFull{0};
    std::atomic<uint64_t> m_recreated{0};
    std::atomic<uint64_t> m_evicted{0};  // copies of the cache's counts, for GetStats
    std::atomic<uint64_t> m_evictedLive{0};
    std::atomic<uint64_t> m_cached{0};
    static constexpr int kDropKinds = 4;  // oversize, queue full, pack mode, unpack
    std::chrono::steady_clock::time_point m_lastNote[kDropKinds] = {};  // receive thread only
    bool m_noted[kDropKinds] = {};                                      // receive thread only
};

#endif  // ZV_UDP_UDP_RECV_THREAD_H
