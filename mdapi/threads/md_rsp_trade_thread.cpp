// The reply thread (see md_rsp_trade_thread.h).
#include "mdapi/threads/md_rsp_trade_thread.h"

#include <cstring>

#include "mdapi/binding/md_binding.h"
#include "mdapi/calllog/md_log.h"
#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "mdapi/mgr/md_instance_ref.h"
#include "mdapi/msg/msg_queue.h"
#include "mdapi/protocol/line_protocol.h"
#include "mdapi/protocol/line_reader.h"
#include "support/log/apilog.h"
#include "support/util/safe_string.h"

namespace {

constexpr const char* kOkText = "正确";
// A login answer that arrived after the link was lost or the instance logged out meanwhile.
constexpr const char* kLoginOutdated = "登录失败：登录期间连接状态已改变";

using ZorvantaAPI::CMdEventSpi;
using ZorvantaAPI::CMdExtEventSpi;
using ZorvantaAPI::CMdSpecificInstrumentField;
using ZorvantaAPI::CZVSpecificInstrumentField;

// A subscribe and its unsubscribe share one group, so kMsgSubQuote and kMsgUnSubQuote both give
// kSetGroupQuote. The default stands for the two extended quote types, which holds only because
// HandleMessage lets nothing but subscription types get this far.
EMdSetGroup GroupOf(int type) {
    switch (type) {
        case kMsgSubMarket:
        case kMsgUnSubMarket:
            return kSetGroupMd;
        case kMsgSubQuote:
        case kMsgUnSubQuote:
            return kSetGroupQuote;
        case kMsgSubMarketEx:
        case kMsgUnSubMarketEx:
            return kSetGroupMdEx;
        default:
            return kSetGroupQuoteEx;
    }
}

// The family's callback with a null record for a refusal of the whole request.
void CallRefusal(CMdApiImpl* impl, int type, CMdReplyInfoField* info, int requestId) {
    // The plain families report to one callback object and the Ex families to another; either may
    // be null, and then its callback is skipped.
    CMdEventSpi* spi = impl->GetSpi();
    CMdExtEventSpi* ext = impl->GetExtSpi();
    switch (type) {
        case kMsgSubMarket:
            if (spi != nullptr) spi->OnRspSubMarketData(nullptr, info, requestId, true);
            // Logged even when no callback object is registered, so the call log shows the refusal
            // either way.
            CMdLog::OnRspSubMarketData_Log(nullptr, info, requestId, true);
            break;
        case kMsgUnSubMarket:
            if (spi != nullptr) spi->OnRspUnSubMarketData(nullptr, info, requestId, true);
            CMdLog::OnRspUnSubMarketData_Log(nullptr, info, requestId, true);
            break;
        case kMsgSubQuote:
            if (spi != nullptr) spi->OnRspSubForQuoteRsp(nullptr, info, requestId, true);
            CMdLog::OnRspSubForQuoteRsp_Log(nullptr, info, requestId, true);
            break;
        case kMsgUnSubQuote:
            if (spi != nullptr) spi->OnRspUnSubForQuoteRsp(nullptr, info, requestId, true);
            CMdLog::OnRspUnSubForQuoteRsp_Log(nullptr, info, requestId, true);
            break;
        case kMsgSubMarketEx:
            if (ext != nullptr) ext->OnRspSubMarketDataEx(nullptr, info, requestId, true);
            break;
        case kMsgUnSubMarketEx:
            if (ext != nullptr) ext->OnRspUnSubMarketDataEx(nullptr, info, requestId, true);
            break;
        case kMsgSubQuoteEx:
            if (ext != nullptr) ext->OnRspSubForQuoteRspEx(nullptr, info, requestId, true);
            break;
        // Stands for kMsgUnSubQuoteEx, the one subscription type not listed above.
        default:
            if (ext != nullptr) ext->OnRspUnSubForQuoteRspEx(nullptr, info, requestId, true);
            break;
    }
}

}  // namespace

CMdRspTradeThread::CMdRspTradeThread(CMdApiMgr* owner) : CThreadBase("CMdRspTradeThread"), owner_(owner) {
    ZeroMsg(&work_);
    std::memset(&ok_, 0, sizeof(ok_));
}

CMdRspTradeThread::~CMdRspTradeThread() {
    Stop();  // Run uses the members below
    dataMgr_.Release();
}

// Ends a Pop that Run may be blocked in, so the loop reaches its stop test without waiting out
// kMsgPopBlockMs.
void CMdRspTradeThread::OnStopRequested() {
    if (owner_ == nullptr) return;
    if (CMdMsgQueue* queue = owner_->GetQueue(kRspTradeQueue)) queue->Wake();
}

void CMdRspTradeThread::Run() {
    CMdLibraryThreadMark mark;
    while (!IsStopRequested()) {
        CMdMsgQueue* queue = owner_->GetQueue(kRspTradeQueue);
        if (queue == nullptr) return;
        // Cleared before each Pop, so that no field of the previous message can show through in
        // the next one.
        ZeroMsg(&work_);
        if (!queue->Pop(&work_, kMsgPopBlockMs)) continue;
        // The handlers receive work_ itself by reference, not a copy, so they must not write to
        // work_ while they still read msg.
        HandleMessage(work_);
    }
}

void CMdRspTradeThread::HandleMessage(const SZVFMsgField& msg) {
    const int type = msg.MsgType;
    const bool subscription = IsSubscriptionMsg(type);
    if (!subscription && type != kMsgLogin && type != kMsgLogout && type != kMsgError) return;
    // Declared outside the try block: the hold on the instance covers the callbacks, and the catch
    // block still asks ref for the pool id.
    CMdInstanceRef ref;
    if (!MdAcquireWithDataMgr(owner_, msg.Serial, &ref, &dataMgr_)) return;
    // An exception skips the rest of the handler. In OnLogin, for example, the state is already
    // set when the callback runs, but the call log line after it is not written.
    try {
        if (subscription) {
            OnSubscription(ref.Get(), dataMgr_.Get(), msg);
        } else if (type == kMsgLogin) {
            OnLogin(ref.Get(), dataMgr_.Get(), msg);
        } else if (type == kMsgLogout) {
            OnLogout(ref.Get(), dataMgr_.Get(), msg);
        } else {
            // The callback takes a non-const pointer, so it gets a copy. The request id is passed
            // as 0, not taken from the message.
            CMdReplyInfoField info = msg.RspInfo;
            if (CMdEventSpi* spi = ref->GetSpi()) spi->OnRspError(&info, 0, true);
            CMdLog::OnRspError_Log(&info, 0, true);
        }
    } catch (...) {
        // A callback that throws must not end the thread that serves every instance.
        g_APILog.WriteLog(0, "[%d]CMdRspTradeThread: callback failed with an exception (type %d)",
                          ref->GetPoolId(), type);
    }
}

void CMdRspTradeThread::OnSubscription(CMdApiImpl* impl, CMdDataMgr* dm, const SZVFMsgField& msg) {
    CSList& answer = answer_;
    answer.Split(msg.Text, '|');
    if (mdproto::IsRefused(answer) && msg.IsContinued == 0) {
        CMdReplyInfoField info;
        std::memset(&info, 0, sizeof(info));
        info.ErrorCode = mdproto::RefusalCode(answer);
        mdproto::RefusalText(answer, info.ErrorText, sizeof(info.ErrorText));
        // Reported here, not by the result notification: the result kept for it goes now.
        dm->ForgetInstrSetResult(GroupOf(msg.MsgType), &msg);
        CallRefusal(impl, msg.MsgType, &info, msg.RequestId);
        return;
    }
    dm->NotifyInstrSetResult(GroupOf(msg.MsgType), &msg);
}

void CMdRspTradeThread::OnLogin(CMdApiImpl* impl, CMdDataMgr* dm, const SZVFMsgField& msg) {
    CMdEventSpi* spi = impl->GetSpi();
    CMdReplyInfoField info = msg.RspInfo;
    // Covers a refused login, a failed open, a failed synchronisation and a login while already
    // logged in. The state is left alone, so in the last case the existing session stays logged
    // in.
    if (info.ErrorCode != 0) {
        if (spi != nullptr) spi->OnRspUserLogin(nullptr, &info, msg.RequestId, true);
        CMdLog::OnRspUserLogin_Log(nullptr, &info, msg.RequestId, true);
        return;
    }
    CSList& answer = answer_;
    answer.Split(msg.Text, '|');
    CMdLoginReplyField reply;
    std::memset(&reply, 0, sizeof(reply));
    // Only the system name comes from the answer line; the user id, the times and the server hash
    // are read from the data manager.
    SafeCopy(reply.SystemName, answer.GetAt(mdproto::kLoginFieldSystemName), sizeof(reply.SystemName) - 1);
    SMdLoginInfoField login;
    dm->GetLoginInfo(&login);
    SafeCopy(reply.UserId, login.UserId, sizeof(reply.UserId) - 1);
    std::memset(&login, 0, sizeof(login));  // holds the password
    SMdTradingTimesField times;
    dm->GetTradingTimes(&times);
    // At most 8 characters are copied for the day and for each time, enough for a day written like
    // 20250102 or a time like 09:30:00.
    SafeCopy(reply.TradingDay, times.TradingDay, 8);
    SafeCopy(reply.LoginTime, times.LoginTime, 8);
    SafeCopy(reply.ShfeTime, times.ShfeTime, 8);
    SafeCopy(reply.DceTime, times.DceTime, 8);
    SafeCopy(reply.CzceTime, times.CzceTime, 8);
    SafeCopy(reply.CffexTime, times.CffexTime, 8);
    SafeCopy(reply.IneTime, times.IneTime, 8);
    SafeCopy(reply.GfexTime, times.GfexTime, 8);
    reply.ServerHash = dm->GetServerHash();
    reply.Reserved1 = 0;

    // State 4 before the callback, so that a request made inside it is accepted. A login whose
    // instance lost its link or logged out meanwhile is not revived: it is reported failed.
    if (!dm->SetState(kMdStateLoggedIn)) {
        // The code was 0 up to here, so it must be set for the application to see a failure. The
        // reply filled above is discarded and a null record is passed instead.
        info.ErrorCode = 1;
        SafeCopy(info.ErrorText, kLoginOutdated, sizeof(info.ErrorText) - 1);
        if (spi != nullptr) spi->OnRspUserLogin(nullptr, &info, msg.RequestId, true);
        CMdLog::OnRspUserLogin_Log(nullptr, &info, msg.RequestId, true);
        return;
    }
    // Filled again before each use: callbacks receive a non-const pointer to ok_ and may have
    // changed it.
    ok_.ErrorCode = 0;
    SafeCopy(ok_.ErrorText, kOkText, sizeof(ok_.ErrorText) - 1);
    if (spi != nullptr) spi->OnRspUserLogin(&reply, &ok_, msg.RequestId, true);
    CMdLog::OnRspUserLogin_Log(&reply, &ok_, msg.RequestId, true);
}

void CMdRspTradeThread::OnLogout(CMdApiImpl* impl, CMdDataMgr* dm, const SZVFMsgField& msg) {
    CMdLogoutField logout;
    std::memcpy(&logout, msg.Record, sizeof(logout));
    // The record was copied as raw bytes, so both strings are terminated by force before the
    // callback and the log read them.
    logout.BrokerId[sizeof(logout.BrokerId) - 1] = '\0';
    logout.UserId[sizeof(logout.UserId) - 1] = '\0';
    // The order matters: first the state, then the connection, then the callback, so the
    // application hears of the logout only after the close has been requested.
    dm->SetState(kMdStateLoggedOut);
    MdClose(impl->GetPoolId());
    ok_.ErrorCode = 0;
    SafeCopy(ok_.ErrorText, kOkText, sizeof(ok_.ErrorText) - 1);
    if (CMdEventSpi* spi = impl->GetSpi()) spi->OnRspUserLogout(&logout, &ok_, msg.RequestId, true);
    CMdLog::OnRspUserLogout_Log(&logout, &ok_, msg.RequestId, true);
}
