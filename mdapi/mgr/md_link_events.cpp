// The instance manager's link-event routing: the transport's status callback turns a lost link
// of an instance's connection into a posted link-lost event (PostLinkLost: a pending flag per
// pool id and a wake of the event queue), which the event thread takes before every pop
// (TakePendingLinkLost); no full queue can drop it.
#include "mdapi/mgr/md_api_mgr.h"

#include "mdapi/msg/msg_field.h"
#include "mdapi/msg/msg_queue.h"
#include "support/log/apilog.h"

// ---- status callback -----------------------------------------------------------------------

void CMdApiMgr::OnStatusChange_MDV3N(int conn, int oldStatus, int newStatus) {
    if (conn < 0 || conn >= kMdMaxInstances) return;  // probe connections 256..511
    CMdApiMgr* mgr = GetInstance();
    // Runs inside the transport's status lock: the event is posted, never queued behind a slot.
    if (oldStatus == 5 && newStatus == 6) mgr->PostLinkLost(conn, mgr->SerialOfPoolId(conn));
    if (oldStatus != newStatus) {
        g_APILog.WriteLog(1, "OnStatusChange_MDV3N%s%d%s%d%s%d%s", "$", conn, "|", oldStatus, "|", newStatus,
                          "|");
    }
}

void CMdApiMgr::PostLinkLost(int poolId, uint32_t serial) {
    if (poolId < 0 || poolId >= kMdMaxInstances || serial == 0) return;
    pendingLinkLost_[poolId].store(serial, std::memory_order_release);
    anyPendingLinkLost_.store(true, std::memory_order_release);
    // The event thread takes the flags before each pop; the wake ends a pop that began before
    // the store (an idle thread would otherwise sleep on the empty queue for its whole wait).
    if (CMdMsgQueue* q = GetQueue(kRtnQueue)) q->Wake();
}

int CMdApiMgr::TakePendingLinkLost(uint32_t* serials, int capacity) {
    // One flag read on the common path; the slots are scanned only after an event was posted. A slot stored
    // after the exchange below sets the flag again after its store, so the next call finds it.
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
