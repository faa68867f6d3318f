// The connection thread; see md_conn_thread.h.
#include "mdapi/threads/md_conn_thread.h"

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "support/queue/ref_ptr.h"

CMdReqConnThread::CMdReqConnThread(CMdApiMgr* mgr) : CThreadBase("CMdReqConnThread"), m_Mgr(mgr) {
    ZeroMsg(&m_Msg);
}

CMdReqConnThread::~CMdReqConnThread() { Stop(); }

void CMdReqConnThread::Run() {
    CMdLibraryThreadMark mark;
    for (;;) {
        if (IsStopRequested() || m_Mgr == nullptr) return;
        CMdMsgQueue* queue = m_Mgr->GetQueue(kReqConnQueue);
        if (queue == nullptr) return;
        ZeroMsg(&m_Msg);
        if (!queue->Pop(&m_Msg, kMsgPopBlockMs)) continue;
        Handle();
    }
}

void CMdReqConnThread::OnStopRequested() {
    __atomic_store_n(&m_ProbeStop, 1u, __ATOMIC_RELEASE);
    if (m_Mgr == nullptr) return;
    if (CMdMsgQueue* queue = m_Mgr->GetQueue(kReqConnQueue)) queue->Wake();
}

void CMdReqConnThread::Handle() {
    CRefPtr<CMdDataMgr> dm;
    {
        CMdInstanceRef ref;
        if (!m_Mgr->AcquireBySerial(m_Msg.Serial, &ref)) return;  // released (or serial 0): dropped
        ref->GetDataMgr(dm);
    }
    if (!dm.IsValid()) return;
    dm->SelectFront(&m_ProbeStop);
}
