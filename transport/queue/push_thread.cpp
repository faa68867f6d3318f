// CPushThread: push queue -> pOnReadPushData.
#include "transport/queue/push_thread.h"

#include "transport/queue/cmd_queue.h"
#include "transport/flag_wait.h"
#include "transport/queue/push_packet.h"
#include "transport/zvi/zvi_log.h"
#include "transport/zvi/zvi_state.h"

CPushThread::CPushThread() : CThreadBase("PushThread"), m_nStopRequest(0), m_nTakeStop(0) {}

CPushThread::~CPushThread() {
    SetFlag(&m_nStopRequest, 1);
    SetFlag(&m_nTakeStop, 1);
    Stop();
}

void CPushThread::StopAndWait() {
    SetFlag(&m_nStopRequest, 1);
    SetFlag(&m_nTakeStop, 1);
    if (!WaitExit(2)) WriteTransportLog(0, "stop %s timeout", GetName());
}

void CPushThread::Run() {
    WriteTransportLog(0, "PushThread开始");
    while (ReadFlag(&m_nStopRequest) == 0) {
        CCmdQueue* queue = Zvi().pushQueue;
        if (queue == nullptr) {
            WaitStopFlags(1000, &m_nStopRequest, nullptr);
            continue;
        }
        std::uint32_t tag = 0;
        std::uint32_t len = 0;
        if (queue->Pop(&tag, m_buffer, &len, &m_nTakeStop, nullptr, 300000) != 0) {
            WaitStopFlags(10, &m_nStopRequest, nullptr);
            continue;
        }
        const ZVIInitParam& p = Zvi().param;
        if (len < 6 || p.pushSwitch == 0 || p.pOnReadPushData == nullptr) continue;  // empty text: dropped
        std::uint32_t textLen = 0;
        std::int32_t conn = 0;
        push_packet::Parse(m_buffer, len, &textLen, &conn);
        try {
            p.pOnReadPushData(conn, m_buffer, static_cast<int>(textLen));
        } catch (...) {
            WriteTransportLog(0, "pOnReadPushData except");
        }
    }
    SetFlag(&m_nTakeStop, 1);
    WriteTransportLog(0, "PushThread正常退出");
}
