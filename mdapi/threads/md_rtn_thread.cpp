// The event thread (see md_rtn_thread.h).
#include "mdapi/threads/md_rtn_thread.h"

#include <cstdint>
#include <cstring>

#include "mdapi/binding/md_binding.h"
#include "mdapi/calllog/md_log.h"
#include "mdapi/data/md_data_mgr.h"
#include "mdapi/data/text_fields.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "mdapi/mgr/md_instance_ref.h"
#include "mdapi/msg/msg_queue.h"
#include "mdapi/threads/md_market_line.h"
#include "support/log/apilog.h"
#include "support/util/safe_string.h"

namespace {

// Fields of a server notice (type 16006).
constexpr int kNoticeKind = 8;   // 1: compare field 17 with the login answer text; 0: see 13, 15
constexpr int kNoticeCode = 13;  // 3 together with kNoticeSource "QHJYZX" disconnects
constexpr int kNoticeSource = 15;
constexpr int kNoticeAnswer = 17;
constexpr int kNoticeCloseCode = 3;
constexpr const char* kNoticeCloseSource = "QHJYZX";

// Pending link-lost serials taken per pass.
constexpr int kPendingBatch = 64;

}  // namespace

CMdRtnThread::CMdRtnThread(CMdApiMgr* owner) : CThreadBase("CMdRtnThread"), owner_(owner) {}

CMdRtnThread::~CMdRtnThread() {
    Stop();  // Run uses the members below
    dataMgr_.Release();
}

void CMdRtnThread::OnStopRequested() {
    if (owner_ == nullptr) return;
    if (CMdMsgQueue* queue = owner_->GetQueue(kRtnQueue)) queue->Wake();
}

void CMdRtnThread::Run() {
    CMdLibraryThreadMark mark;
    while (!IsStopRequested()) {
        CMdMsgQueue* queue = owner_->GetQueue(kRtnQueue);
        if (queue == nullptr) return;
        DrainPendingLinkLost();
        // The one consumer of the queue: the message is handled in its slot, not copied out;
        // the slot stays as it is until the next pop. No hold across a wait: while one is kept,
        // the pop takes only a message already queued (units in hand may be a wake token's,
        // after which a pop would wait); finding none, the hold is given up before the loop
        // comes back to the pop that waits.
        const SZVFMsgField* msg = queue->PopInPlace(hold_ ? 0 : kMsgPopBlockMs);
        if (msg == nullptr) {
            hold_.Reset();
            continue;
        }
        Handle(*msg);
    }
    hold_.Reset();
    // What this thread took ahead stays with the queue for whoever pops next.
    if (CMdMsgQueue* queue = owner_->GetQueue(kRtnQueue)) queue->ReturnUnitsInHand();
}

void CMdRtnThread::DrainPendingLinkLost() {
    uint32_t serials[kPendingBatch];
    const int n = owner_->TakePendingLinkLost(serials, kPendingBatch);
    for (int i = 0; i < n; ++i) {
        SZVFMsgField msg;
        ZeroMsg(&msg);
        msg.Serial = serials[i];
        msg.MsgType = kMsgLinkLost;
        Handle(msg);
    }
}

void CMdRtnThread::HandleMessage(const SZVFMsgField& msg) {
    Handle(msg);
    hold_.Reset();
}

void CMdRtnThread::Handle(const SZVFMsgField& msg) {
    if (msg.MsgType != kMsgMarketLine && msg.MsgType != kMsgLinkLost && msg.MsgType != kMsgServerNotice)
        return;
    // The hold of the previous message serves this one when it is of the same instance and
    // nobody releases that instance; else a new one (which a released instance refuses).
    if (!hold_ || holdSerial_ != msg.Serial || hold_->IsReleasing()) {
        hold_.Reset();
        if (!MdAcquireWithDataMgr(owner_, msg.Serial, &hold_, &dataMgr_)) {
            hold_.Reset();
            return;  // released meanwhile: dropped
        }
        holdSerial_ = msg.Serial;
        info_ = hold_->GetInstanceInfo();
    }
    CMdInstanceRef& ref = hold_;
    if (msg.MsgType != kMsgLinkLost && dataMgr_->SessionEnded()) {
        DropLostSessionLine(ref->GetPoolId(), dataMgr_.Get());
        return;
    }
    try {
        switch (msg.MsgType) {
            case kMsgMarketLine:
                OnMarketLine(ref.Get(), dataMgr_.Get(), msg);
                break;
            case kMsgLinkLost:
                OnLinkLost(ref.Get(), dataMgr_.Get(), msg);
                break;
            default:
                OnNotice(ref.Get(), dataMgr_.Get(), msg);
                break;
        }
    } catch (...) {
        // A callback that throws must not end the thread that serves every instance.
        g_APILog.WriteLog(0, "[%d]CMdRtnThread: callback failed with an exception (type %d)",
                          ref->GetPoolId(), msg.MsgType);
    }
}

void CMdRtnThread::OnMarketLine(CMdApiImpl* impl, CMdDataMgr* dm, const SZVFMsgField& msg) {
    MdLineFields& f = line_;
    f.Walk(msg.Text, sizeof(msg.Text));

    char marketCode[mdline::kMaxMarketCodeChars + 1];
    f.CopyTo(mdline::kMarketCode, marketCode, mdline::kMaxMarketCodeChars);
    char exchangeId[sizeof(SZVFExchangeInfoField::ExchangeID)];
    if (!dm->GetExchangeId(marketCode, exchangeId)) return;  // unknown exchange: dropped

    ZorvantaAPI::CMdEventSpi* spi = impl->GetSpi();
    if (MdIsForQuoteLine(f)) {
        SZVFQuoteDataField quote;
        MdReadForQuoteLine(f, exchangeId, &quote);
        if (!dm->AcceptQuote(&quote)) return;
        if (spi != nullptr) spi->OnRtnQuoteData(&quote);
        return;
    }
    SZVFMarketDataField depth;
    MdReadDepthLine(f, exchangeId, nullptr, &depth);
    // The record's id is the line's field cut to the width the instrument table keys on.
    dm->GetInstrumentCode(exchangeId, depth.InstrumentID, depth.InstrumentCode, sizeof(depth.InstrumentCode));
    if (!dm->AcceptDepthMarketData(&depth)) return;
    if (spi != nullptr) spi->OnRtnDepthMarketData(&depth);
}

void CMdRtnThread::DropLostSessionLine(int poolId, CMdDataMgr* dm) {
    // One line at 1, 10, 100, ... dropped lines: counted without a line per drop.
    const uint64_t n = dm->CountLostSessionLine();
    uint64_t mark = 1;
    while (mark < n && mark <= UINT64_MAX / 10) mark *= 10;
    if (mark == n)
        g_APILog.WriteLog(
            1, "[%d]CMdRtnThread: %llu pushed lines of the lost session dropped after the disconnect", poolId,
            static_cast<unsigned long long>(n));
}

bool CMdRtnThread::Disconnect(CMdApiImpl* impl, CMdDataMgr* dm, const SZVFMsgField& msg, int reason) {
    // One report per end of a link: a second end of the same link (its closing push and its loss,
    // or a loss after a notice) is not reported again; a loss that the request thread marked (it
    // moved the state there itself) is reported here once.
    const bool marked = msg.MsgType == kMsgLinkLost && msg.IsLast == kMsgLinkLostMarked;
    if (!marked && (dm->GetState() == kMdStateLinkLost || dm->LinkEnded())) return false;
    MdClose(impl->GetPoolId());
    // Before the tables are emptied: no line of this session refills them from here on.
    dm->EndSession();
    dm->SetState(kMdStateLinkLost);
    dm->ClearMarketTables();
    if (ZorvantaAPI::CMdEventSpi* spi = impl->GetSpi()) spi->OnFrontDisconnected(reason);
    if (reason == kMdDisconnectLinkLost) {
        SMdLoginInfoField login;
        dm->GetLoginInfo(&login);
        g_APILog.WriteLog(1, "[%d]OnFrontDisconnected:%s", impl->GetPoolId(), login.UserId);
        std::memset(login.Password, 0, sizeof(login.Password));
        std::memset(login.CredentialText, 0, sizeof(login.CredentialText));
    }
    CMdLog::OnFrontDisconnected_Log(reason);
    // Every message on the connection queue starts a front selection for its instance.
    CMdMsgQueue* conn = owner_->GetQueue(kReqConnQueue);
    if (conn == nullptr || !conn->Push(&msg, kMsgPushWaitMs))
        g_APILog.WriteLog(0,
                          "[%d]CMdRtnThread: connection queue full, no front selection after the disconnect",
                          impl->GetPoolId());
    return true;
}

void CMdRtnThread::OnLinkLost(CMdApiImpl* impl, CMdDataMgr* dm, const SZVFMsgField& msg) {
    Disconnect(impl, dm, msg, kMdDisconnectLinkLost);
}

void CMdRtnThread::OnNotice(CMdApiImpl* impl, CMdDataMgr* dm, const SZVFMsgField& msg) {
    CSList& f = fields_;
    f.Split(msg.Text, '|');
    const int kind = ParseInt(f.GetAt(kNoticeKind));
    bool close = false;
    if (kind == 1) {
        if (dm->GetPA5457Flag() == 1) {
            char answer[CMdDataMgr::kMaxAnswerText + 1];
            dm->GetLoginAnswerText(answer, sizeof(answer));
            close = std::strcmp(f.GetAt(kNoticeAnswer), answer) != 0;
        } else {
            close = true;
        }
    } else if (kind == 0) {
        close = ParseInt(f.GetAt(kNoticeCode)) == kNoticeCloseCode &&
                std::strcmp(f.GetAt(kNoticeSource), kNoticeCloseSource) == 0;
    }
    if (close) Disconnect(impl, dm, msg, kMdDisconnectNotice);
}
