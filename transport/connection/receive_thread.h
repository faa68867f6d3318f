// CReceiveThread: the thread that owns the reading side of one started connection (CQrxSocket). It
// sleeps while the connection is idle, reads, reassembles and decodes packets while it is ready,
// answers server heartbeats, counts silence for the connection's own heartbeat, declares the link
// lost and runs the re-login until it succeeds or the connection is told otherwise.
//
// Commands (Notify): 0 idle, 1 read, 2 exit, 3 link lost. Notify returns once the thread has acted on
// the command (socket closed, or reading prepared).
//
// While reading it blocks on the socket and a waker together, so a quiet ready connection wakes only
// at the seconds at which its heartbeat accounting acts (a heartbeat to send, a loss to find; never
// without the heartbeat) and a command ends the wait at once. The socket is non-blocking: after a read that
// filled its room the next read goes before any wait, and the thread waits only when a read finds nothing
// queued.
//
// Thread-safety: Notify may be called from any thread; m_cmdLock serialises Notify calls, each waiting
// for its own acknowledgement. m_nCommand and m_nPending are written by Notify (m_nPending through
// SetFlag, so that queue waits of the thread wake at once) and read by the thread; Notify then sets
// m_cmdEvent (idle and reconnect waits) and signals m_waker (the read wait). Everything else is used
// by the thread alone.
#pragma once

#include <atomic>
#include <cstdint>

#include "support/platform/net.h"
#include "support/sync/gevent.h"
#include "support/thread/sync_section.h"
#include "support/thread/thread_base.h"

class CQrxSocket;
struct CReceiveThreadProbe;

class CReceiveThread : public CThreadBase {
    // fuzz/dispatch_fuzz.cpp: fills the packet buffer and calls DispatchPacket on a thread that never runs.
    friend struct CReceiveThreadProbe;

  public:
    enum Command : int { kIdle = 0, kRead = 1, kExit = 2, kLinkLost = 3 };
    static constexpr int kPacketSize = 8192;
    static constexpr int kReassemblySize = 16384;

    explicit CReceiveThread(CQrxSocket* connection);
    ~CReceiveThread() override;

    // Stores the command, wakes the thread and waits (waitMs -1: without a time-out) until it has
    // acted on it. With endLink, that connection's socket is shut down once the command is visible
    // and before the wait, so that a send of the thread ends and the end is not taken for a lost
    // link. False when it did not act within waitMs, the thread has ended, or the caller is the
    // thread itself (nothing is done then).
    bool Notify(int command, int waitMs, CQrxSocket* endLink = nullptr);
    // Set while a command waits to be taken: the watch of the thread's connects and long waits.
    const std::uint32_t* PendingFlag() const { return &m_nPending; }

    void Run() override;

    // Hands the packet held in the packet buffer on (answers to the answer queue, pushes to the push
    // queue): 1 handled, -1 bad packet (the link counts as lost), -2 the server ended the link with
    // its closing push (closed for good).
    int DispatchPacket();

  protected:
    // Ends the idle state's wait, which has no time-out (a stop of a reading or reconnecting
    // thread comes with the exit command of Notify or the destructor).
    void OnStopRequested() override;

  private:
    int WaitCommand();    // state 0
    int ReadStep();       // state 1
    int ReconnectStep();  // state 3
    bool ResetReadState();
    // One read of the socket and the packets it completes: 1 handled, 0 nothing was queued, -1 or -3
    // a lost link, -2 the server's closing push. Sets m_bReadFirst.
    int ReadSocket();
    // One packet from the reassembly buffer at *used (advanced past it): 1 data packet in the packet
    // buffer, 0 incomplete, -999 a heartbeat handled, -1 failure, -3 over-long text (a lost link).
    int DecodePacket(int* used);
    // Takes a pending command (-1 when none is pending).
    int TakeCommand();
    void Acknowledge();
    // The read step's answer to a command taken while reading: the next state.
    int ActOnCommandWhileReading(int command);
    // Link lost while reading: closes and returns the next state (3, or 0 with no re-login).
    int LinkLost();
    // A read, wait or heartbeat failed: a pending command is the cause when there is one (a close
    // shut the link down), else the link is lost. The next state.
    int LinkEnded();
    // Read state: waits up to ms (< 0: no limit) for data or a command's wake-up (the waker is then
    // drained); the socket's CheckDataOrWake result.
    int WaitDataOrCommand(int ms);

    CQrxSocket* m_pConnection;  // set at construction, cleared when Run ends
    CGEvent m_cmdEvent;         // auto-reset: a command may be pending
    CGEvent m_doneEvent;        // auto-reset: the thread acted on a command
    plat::WakerHandle m_waker;  // fixed after construction; signalled with m_cmdEvent (may be invalid)
    std::atomic<int> m_nCommand;
    std::atomic<bool> m_bRunEnded;  // set by Run as it ends, before m_doneEvent is set a last time
    std::uint32_t m_nPending;       // 1 while a command waits (SetFlag / ReadFlag)
    CSyncSection m_cmdLock;         // serialises Notify
    char m_packet[kPacketSize + 1];
    int m_nPacketLength;
    std::uint8_t m_reassembly[kReassemblySize];
    int m_nReassemblyLength;
    bool m_bReadFirst;  // the last read filled its room: the next one goes before any wait
};
