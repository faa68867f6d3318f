// The connection thread; see md_conn_thread.h.
#include "mdapi/threads/md_conn_thread.h"

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "support/queue/ref_ptr.h"
#include "transport/flag_wait.h"

CMdReqConnThread::CMdReqConnThread(CMdApiMgr* mgr) : CThreadBase("CMdReqConnThread"), mgr_(mgr) {
    ZeroMsg(&msg_);
}

// Stop must run here: in the base destructor, virtual calls would no longer reach this class's
// OnStopRequested, and m_Msg would already be gone.
CMdReqConnThread::~CMdReqConnThread() { Stop(); }

void CMdReqConnThread::Run() {
    CMdLibraryThreadMark mark;
    for (;;) {
        if (IsStopRequested() || mgr_ == nullptr) return;
        CMdMsgQueue* queue = mgr_->GetQueue(kReqConnQueue);
        if (queue == nullptr) return;
        ZeroMsg(&msg_);
        if (!queue->Pop(&msg_, kMsgPopBlockMs)) continue;
        Handle();
    }
}

void CMdReqConnThread::OnStopRequested() {
    SetFlag(&probeStop_, 1);  // with the flag bell, as every flag a transport wait may watch
    if (mgr_ == nullptr) return;
    if (CMdMsgQueue* queue = mgr_->GetQueue(kReqConnQueue)) queue->Wake();
}

void CMdReqConnThread::Handle() {
    CRefPtr<CMdDataMgr> dm;
    {
        CMdInstanceRef ref;
        if (!mgr_->AcquireBySerial(msg_.Serial, &ref)) return;  // released (or serial 0): dropped
        ref->GetDataMgr(dm);
    }
    if (!dm.IsValid()) return;
    dm->SelectFront(&probeStop_);
}
