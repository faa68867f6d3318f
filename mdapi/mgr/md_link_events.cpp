// The instance manager's link-event routing: the transport's status callback turns a lost link
// of an instance's connection into a link-lost event on the event queue, or, when that queue is
// full, into a pending flag the event thread takes (TakePendingLinkLost), so the event is never
// dropped.
#include "mdapi/mgr/md_api_mgr.h"

#include "mdapi/msg/msg_field.h"
#include "mdapi/msg/msg_queue.h"
#include "support/log/apilog.h"

// ---- status callback -----------------------------------------------------------------------

void CMdApiMgr::OnStatusChange_MDV3N(int conn, int oldStatus, int newStatus) {
    if (conn < 0 || conn >= kMdMaxInstances) return;  // probe connections 256..511
    CMdApiMgr* mgr = GetInstance();
    if (oldStatus == 5 && newStatus == 6) {
        const uint32_t serial = mgr->SerialOfPoolId(conn);
        if (serial != 0) {
            // Runs inside the transport's status lock: never wait for a slot. A full queue
            // leaves the event pending for the event thread instead of dropping it.
            SZVFMsgField msg;
            ZeroMsg(&msg);
            msg.Serial = serial;
            msg.MsgType = kMsgLinkLost;
            CMdMsgQueue* q = mgr->GetQueue(kRtnQueue);
            if (q == nullptr || !q->Push(&msg, 0)) {
                mgr->pendingLinkLost_[conn].store(serial, std::memory_order_release);
                mgr->anyPendingLinkLost_.store(true, std::memory_order_release);
                // The event thread drains the flags before each wait; the wake makes it do so
                // even if it emptied the queue before the store and sits in Pop.
                if (q != nullptr) q->Wake();
            }
        }
    }
    if (oldStatus != newStatus) {
        g_APILog.WriteLog(1, "OnStatusChange_MDV3N%s%d%s%d%s%d%s", "$", conn, "|", oldStatus, "|", newStatus,
                          "|");
    }
}

int CMdApiMgr::TakePendingLinkLost(uint32_t* serials, int capacity) {
    // One flag read on the common path; the slots are scanned only after a full queue left an
    // event pending. A slot stored after the exchange below sets the flag again after its store,
    // so the next call finds it.
    if (!anyPendingLinkLost_.load(std::memory_order_acquire)) return 0;
    if (!anyPendingLinkLost_.exchange(false, std::memory_order_acq_rel)) return 0;
    int n = 0;
    int i = 0;
    for (; i < kMdMaxInstances && n < capacity; ++i) {
        if (pendingLinkLost_[i].load(std::memory_order_relaxed) == 0) continue;
        const uint32_t serial = pendingLinkLost_[i].exchange(0, std::memory_order_acq_rel);
        if (serial != 0) serials[n++] = serial;
    }
    // Slots left behind a full batch stay pending for the next call.
    for (; i < kMdMaxInstances; ++i) {
        if (pendingLinkLost_[i].load(std::memory_order_relaxed) != 0) {
            anyPendingLinkLost_.store(true, std::memory_order_release);
            break;
        }
    }
    return n;
}
