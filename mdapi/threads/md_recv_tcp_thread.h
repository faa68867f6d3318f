// CMdRecvTcpThread: the shared TCP receive thread, the bridge from the transport's push queue to
// the event queue (RtnQueue). Every pushed line of every instance's connection becomes one queue
// message (Serial of the instance that owns the connection number, MsgType = field 3 of the line,
// Text = the line cut to 2048 characters), whatever its function number. Field 3 is read in place: the
// line is split only by the event thread, which needs all of its fields.
//
// A line that finds RtnQueue full waits up to 3000 ms for a slot; then it is dropped, counted and
// logged ("event queue full"), and the thread goes on with the next line. The server's closing
// push (16007) is not queued: it ends the link, so it is posted to the event thread like a lost
// link (CMdApiMgr::PostLinkLost), which no full queue can drop.
//
// Thread-safety: created, started and stopped by the instance manager; Run is the only caller
// of MdReceivePushData. Its buffers are used by Run only; DroppedLines may be read anywhere.
#pragma once

#include <atomic>
#include <cstdint>

#include "mdapi/msg/msg_field.h"
#include "support/thread/thread_base.h"

class CMdApiMgr;

class CMdRecvTcpThread : public CThreadBase {
  public:
    static constexpr int kBufferSize = 8192;

    // mgr: the manager whose RtnQueue is fed (not owned; outlives the thread).
    explicit CMdRecvTcpThread(CMdApiMgr* mgr);
    ~CMdRecvTcpThread() override;
    // Blocks in the transport's push wait until a push or a stop (OnStopRequested sets the wait's
    // stop flag and rings the flag bell); returns once the stop flag is set.
    void Run() override;

    // Queues the NUL-separated lines of one push (len bytes at buf, never read beyond them nor
    // beyond kBufferSize) of connection conn for the instance with this serial; a closing push
    // is posted instead. Returns the lines queued or posted. Used by Run; public for tests.
    int QueueLines(int conn, uint32_t serial, const char* buf, uint32_t len);

    // Lines dropped so far because RtnQueue stayed full. Any thread.
    uint64_t DroppedLines() const { return dropped_.load(std::memory_order_relaxed); }

  protected:
    void OnStopRequested() override;

  private:
    // Run only; read no further than the length the transport reports, so it is not cleared
    // between pushes.
    char buffer_[kBufferSize + 1];
    // Run only; zeroed once: each line writes Serial, MsgType and its text with the NUL, the
    // fields no line fills stay zero.
    SZVFMsgField msg_;
    CMdApiMgr* const mgr_;
    std::atomic<uint64_t> dropped_{0};  // written by QueueLines only
    uint32_t stopFlag_ = 0;             // the push wait's stop flag; set once (SetFlag), read atomically
};
