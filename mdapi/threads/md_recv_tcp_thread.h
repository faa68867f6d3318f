// CMdRecvTcpThread: the shared TCP receive thread, the bridge from the transport's push queue to
// the event queue (RtnQueue). Every pushed line of every instance's connection becomes one queue
// message (Serial of the instance that owns the connection number, MsgType = field 3 of the line,
// Text = the line cut to 2048 characters), whatever its function number. Field 3 is read in place: the
// line is split only by the event thread, which needs all of its fields.
//
// The lines of a push are queued together, up to kGroupLines at a time, in their order (one take
// of free slots, one copy section and one release for the group: CEventRingQueue::PushPrefixMany).
// A line that finds RtnQueue full waits up to 3000 ms for a slot; then it is dropped, counted and
// logged ("event queue full"), and the thread goes on with the next line. The server's closing
// push (16007) is not queued: it ends the link, so it is posted to the event thread like a lost
// link (CMdApiMgr::PostLinkLost), which no full queue can drop; the lines before it are queued
// first.
//
// At API log level 3 every pushed line is written to the log, and its record, with the header
// that counts it, is in the file before the line goes onto the event queue. Run then takes, after
// the push it waited for, the pushes already waiting in the push queue without waiting (at most
// kBatchPushes in all; a take that finds none ends the run), writes the records of all their
// lines in their order with one header write (CAPILogBatch), and then queues the lines push by
// push. Below level 3 each push is queued as it is taken.
//
// Thread-safety: created, started and stopped by the instance manager; Run is the only caller
// of MdReceivePushData. Its buffers are used by Run only; DroppedLines and BatchedPushes may be
// read anywhere.
#pragma once

#include <atomic>
#include <cstdint>

#include "mdapi/msg/msg_field.h"
#include "mdapi/msg/msg_queue.h"
#include "support/log/apilog_batch.h"
#include "support/thread/thread_base.h"

class CMdApiMgr;

class CMdRecvTcpThread : public CThreadBase {
  public:
    static constexpr int kBufferSize = 8192;
    static constexpr int kBatchPushes = 8;  // pushes whose records are written together
    static constexpr int kGroupLines = 32;  // lines of a push queued together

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
    // Pushes taken so far behind the first of a run (found waiting at level 3). Any thread.
    uint64_t BatchedPushes() const { return batched_.load(std::memory_order_relaxed); }

  protected:
    void OnStopRequested() override;

  private:
    // One taken push. Run only; read no further than the length the transport reports, so it is
    // not cleared between pushes.
    struct SPush {
        int conn;
        uint32_t len;
        char text[kBufferSize + 1];
    };
    // Takes the pushes waiting behind the first (pushes_[0]) into pushes_ without waiting, then
    // writes the records log_ holds of them all (Flush); returns the pushes held, the first
    // included.
    int TakeWaiting();
    // Queues the lines staged in group_ on queue (not null; all of them: a line that finds no
    // room within the wait is dropped and counted) and empties the group; returns the lines queued.
    int QueueGroup(CMdMsgQueue* queue);

    SPush pushes_[kBatchPushes];  // Run only
    CAPILogBatch log_;            // Run only; the level-3 records of the pushes held
    // Run only: the lines of the group being staged and the bytes of each that are queued (the
    // fields before Text, all written for each line, and Text with its NUL; the rest is never
    // read). Not cleared: a group of short lines touches only the heads of its messages.
    SZVFMsgField group_[kGroupLines];
    size_t groupBytes_[kGroupLines];
    int grouped_ = 0;
    CMdApiMgr* const mgr_;
    std::atomic<uint64_t> dropped_{0};  // written by QueueLines only
    std::atomic<uint64_t> batched_{0};  // written by Run only
    uint32_t stopFlag_ = 0;             // the push wait's stop flag; set once (SetFlag), read atomically
};
