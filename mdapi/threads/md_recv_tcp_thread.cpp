// The TCP receive thread; see md_recv_tcp_thread.h.
#include "mdapi/threads/md_recv_tcp_thread.h"

#include <cstdlib>
#include <cstring>

#include "mdapi/binding/md_binding.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"

namespace {
constexpr int kReceiveWaitMs = 100;
constexpr int kPushWaitMs = 3000;
}  // namespace

CMdRecvTcpThread::CMdRecvTcpThread(CMdApiMgr* mgr) : CThreadBase("CMdRecvTcpThread"), m_Mgr(mgr) {
    std::memset(m_Buffer, 0, sizeof(m_Buffer));
    ZeroMsg(&m_Msg);
}

CMdRecvTcpThread::~CMdRecvTcpThread() { Stop(); }

void CMdRecvTcpThread::Run() {
    CMdLibraryThreadMark mark;
    for (;;) {
        if (IsStopRequested() || m_Mgr == nullptr || m_Mgr->GetQueue(kRtnQueue) == nullptr) return;
        std::memset(m_Buffer, 0, sizeof(m_Buffer));
        int conn = -1;
        uint32_t len = 0;
        if (MdReceivePushData(&conn, m_Buffer, &len, nullptr, kReceiveWaitMs) != 0) continue;
        // The pool id's serial is read lock-free; a connection no instance owns is dropped.
        const uint32_t serial = m_Mgr->SerialOfPoolId(conn);
        if (serial == 0) continue;
        QueueLines(serial, m_Buffer, len);
    }
}

int CMdRecvTcpThread::QueueLines(uint32_t serial, const char* buf, uint32_t len) {
    CMdMsgQueue* queue = m_Mgr != nullptr ? m_Mgr->GetQueue(kRtnQueue) : nullptr;
    if (queue == nullptr || buf == nullptr) return 0;
    const size_t total = len < static_cast<uint32_t>(kBufferSize) ? len : kBufferSize;
    int queued = 0;
    size_t pos = 0;
    while (pos < total && buf[pos] != '\0') {
        const void* nul = std::memchr(buf + pos, '\0', total - pos);
        const size_t n = nul != nullptr ? static_cast<const char*>(nul) - (buf + pos) : total - pos;
        ZeroMsg(&m_Msg);
        m_Msg.Serial = serial;
        const size_t keep = n < static_cast<size_t>(kMsgTextSize - 1) ? n : kMsgTextSize - 1;
        std::memcpy(m_Msg.Text, buf + pos, keep);
        m_Msg.Text[keep] = '\0';
        m_Items.Split(m_Msg.Text, '|');
        m_Msg.MsgType = std::atoi(m_Items.GetAt(3));
        if (queue->Push(&m_Msg, kPushWaitMs)) ++queued;  // a full queue drops this line only
        pos += n + 1;
    }
    return queued;
}
