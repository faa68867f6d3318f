// CMdRecvTcpThread: the shared TCP receive thread, the bridge from the transport's push queue to
// RtnQueue (queue 5). Every pushed line of every instance's connection becomes one queue message
// (Serial of the instance that owns the connection number, MsgType = field 3 of the line, Text =
// the line cut to 2048 characters), whatever its function number.
//
// Thread-safety: created, started and stopped by the instance manager; Run is the only caller
// of MdReceivePushData. Its buffers are used by Run only.
#pragma once

#include <cstdint>

#include "mdapi/msg/msg_field.h"
#include "support/strings/slist.h"
#include "support/thread/thread_base.h"

class CMdApiMgr;

class CMdRecvTcpThread : public CThreadBase {
  public:
    static constexpr int kBufferSize = 8192;

    // mgr: the manager whose RtnQueue is fed (not owned; outlives the thread).
    explicit CMdRecvTcpThread(CMdApiMgr* mgr);
    ~CMdRecvTcpThread() override;
    // Waits at most 100 ms per call for a push until the stop flag is set.
    void Run() override;

    // Queues the NUL-separated lines of one push (len bytes at buf, never read beyond them nor
    // beyond kBufferSize) for the instance with this serial. Returns the lines queued. Used by
    // Run; public for tests.
    int QueueLines(uint32_t serial, const char* buf, uint32_t len);

  private:
    char m_Buffer[kBufferSize + 1];  // Run only; one byte more so a full push stays terminated
    SZVFMsgField m_Msg;              // Run only
    CSList m_Items;                  // Run only; reused for every line
    CMdApiMgr* const m_Mgr;
};
