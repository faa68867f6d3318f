// The TCP receive thread; see md_recv_tcp_thread.h.
#include "mdapi/threads/md_recv_tcp_thread.h"

#include <cstddef>
#include <cstring>

#include "mdapi/binding/md_binding.h"
#include "mdapi/data/text_fields.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "mdapi/protocol/line_protocol.h"
#include "mdapi/threads/md_market_line.h"
#include "support/log/apilog.h"
#include "transport/flag_wait.h"

namespace {
// The wait blocks until a push or the stop flag (rung by OnStopRequested); this limit is only a
// safety net.
constexpr int kReceiveWaitMs = kMsgPopBlockMs;
constexpr int kPushWaitMs = 3000;
}  // namespace

CMdRecvTcpThread::CMdRecvTcpThread(CMdApiMgr* mgr)
    : CThreadBase("CMdRecvTcpThread"), log_(&g_APILog, 3), mgr_(mgr) {
    // pushes_ and group_ are not cleared: a push is read no further than the length its take
    // reports, a staged line no further than its bytes, and what is never used (all pushes but
    // the first below level 3) stays out of the resident set.
}

CMdRecvTcpThread::~CMdRecvTcpThread() { Stop(); }

void CMdRecvTcpThread::OnStopRequested() {
    SetFlag(&stopFlag_, 1);  // rings the transport's flag bell: the push wait ends at once
}

void CMdRecvTcpThread::Run() {
    CMdLibraryThreadMark mark;
    for (;;) {
        if (IsStopRequested() || mgr_ == nullptr || mgr_->GetQueue(kRtnQueue) == nullptr) return;
        // Records are written only at level 3 with the log open; otherwise a push is queued as
        // it comes, with no further take.
        const bool logged = g_APILog.IsLevelEnabled(3) && g_APILog.IsOpen();
        SPush& first = pushes_[0];
        if (MdReceivePushData(&first.conn, first.text, &first.len, &stopFlag_, kReceiveWaitMs,
                              logged ? &log_ : nullptr) != 0)
            continue;
        const int held = logged ? TakeWaiting() : 1;
        for (int i = 0; i < held; ++i) {
            if (i > 0 && IsStopRequested()) return;
            // The pool id's serial is read lock-free; a connection no instance owns is dropped.
            const uint32_t serial = mgr_->SerialOfPoolId(pushes_[i].conn);
            if (serial != 0) QueueLines(pushes_[i].conn, serial, pushes_[i].text, pushes_[i].len);
        }
    }
}

int CMdRecvTcpThread::TakeWaiting() {
    int held = 1;
    while (held < kBatchPushes && !IsStopRequested()) {
        SPush& p = pushes_[held];
        if (MdReceivePushData(&p.conn, p.text, &p.len, &stopFlag_, 0, &log_) != 0) break;
        ++held;
    }
    if (held > 1) batched_.fetch_add(static_cast<uint64_t>(held - 1), std::memory_order_relaxed);
    // Every record, and the header that counts it, is in the file before any line is queued.
    log_.Flush();
    return held;
}

int CMdRecvTcpThread::QueueLines(int conn, uint32_t serial, const char* buf, uint32_t len) {
    CMdMsgQueue* queue = mgr_ != nullptr ? mgr_->GetQueue(kRtnQueue) : nullptr;
    if (queue == nullptr || buf == nullptr) return 0;
    const size_t total = len < static_cast<uint32_t>(kBufferSize) ? len : kBufferSize;
    int queued = 0;
    size_t pos = 0;
    while (pos < total && buf[pos] != '\0') {
        const void* nul = std::memchr(buf + pos, '\0', total - pos);
        const size_t n = nul != nullptr ? static_cast<const char*>(nul) - (buf + pos) : total - pos;
        SZVFMsgField& msg = group_[grouped_];
        const size_t keep = n < static_cast<size_t>(kMsgTextSize - 1) ? n : kMsgTextSize - 1;
        std::memcpy(msg.Text, buf + pos, keep);
        msg.Text[keep] = '\0';
        msg.Serial = serial;
        msg.MsgType = MdLineFieldInt(msg.Text, mdproto::kFieldPushFunction);
        msg.RequestId = 0;
        msg.IsLast = 0;
        msg.IsContinued = 0;
        pos += n + 1;
        if (msg.MsgType == mdproto::kFuncPushCloseLink) {
            // The server's closing push ends the link (the transport reports no loss for it):
            // posted like a lost link, so a full queue cannot drop it; the lines before it first.
            queued += QueueGroup(queue);
            mgr_->PostLinkLost(conn, serial);
            ++queued;
            continue;
        }
        groupBytes_[grouped_] = offsetof(SZVFMsgField, Text) + keep + 1;
        if (++grouped_ == kGroupLines) queued += QueueGroup(queue);
    }
    return queued + QueueGroup(queue);
}

int CMdRecvTcpThread::QueueGroup(CMdMsgQueue* queue) {
    int queued = 0;
    for (int done = 0; done < grouped_;) {
        const int put = queue->PushPrefixMany(&group_[done], &groupBytes_[done], grouped_ - done, kPushWaitMs);
        if (put > 0) {
            done += put;
            queued += put;
            continue;
        }
        // A full queue drops this line only; each drop has waited 3000 ms, so a line per drop
        // cannot flood the log.
        const uint64_t dropped = dropped_.fetch_add(1, std::memory_order_relaxed) + 1;
        g_APILog.WriteLog(0,
                          "CMdRecvTcpThread: event queue full for %d ms, a pushed line (type %d) of "
                          "instance %u dropped (%llu so far)",
                          kPushWaitMs, group_[done].MsgType, group_[done].Serial,
                          static_cast<unsigned long long>(dropped));
        ++done;
    }
    grouped_ = 0;
    return queued;
}
