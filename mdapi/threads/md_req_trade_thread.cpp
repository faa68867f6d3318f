// The request thread: loop, login and logout (see md_req_trade_thread.h). The subscription
// families are in md_req_subscribe.cpp.
#include "mdapi/threads/md_req_trade_thread.h"

#include <cstring>

#include "mdapi/binding/md_binding.h"
#include "mdapi/data/login_sync.h"
#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "mdapi/mgr/md_instance_ref.h"
#include "mdapi/msg/msg_queue.h"
#include "mdapi/protocol/line_protocol.h"
#include "mdapi/protocol/line_reader.h"
#include "support/log/apilog.h"
#include "transport/zvi/zvi_errors.h"
#include "support/util/safe_string.h"

namespace {

constexpr const char* kAlreadyLoggedIn = "当前已登录：无需再次登录";
constexpr const char* kLoginAnswerInvalid = "登录失败：前置机应答无效";

// The limit passed to SafeCopy is one less than the array, which leaves the last byte for the
// terminator.
void SetRspInfo(CMdReplyInfoField* info, int code, const char* text) {
    info->ErrorCode = code;
    SafeCopy(info->ErrorText, text, sizeof(info->ErrorText) - 1);
}

// Unlike SetRspInfo, the text is looked up from the transport's code, and the lookup takes the
// full array size.
void SetTransportFailure(CMdReplyInfoField* info, int code) {
    info->ErrorCode = code;
    GetApiErrorText(code, info->ErrorText, sizeof(info->ErrorText));
}

// Closes a connection that has a link (status above "started"), so that a failed login leaves
// no half-open session behind that the transport would keep logging in again.
// Transport status of a connection whose login succeeded (the link is ready).
constexpr int kLinkReady = 5;

// Closes a connection that has a link (status above "started"), so that a failed login leaves
// no half-open session behind that the transport would keep logging in again.
void CloseIfLinked(int conn) {
    if (MdGetConnectStatus(conn) > 2) MdClose(conn);
}

// A failed open whose front did not answer: no TCP connection, no CONNECT answer, no login
// answer (a refusal "N" is an answer and comes back as success of the open).
bool IsNoAnswer(int rc) {
    return rc == kZviNoConnection || rc == kZviHandshakeFailed || rc == kZviLoginFailed;
}

}  // namespace

void CMdReqTradeThread::EndUnansweredLink(CMdDataMgr* dm, int conn) {
    // The link to this front ends as a lost link: the state moves to "link lost" here, on the
    // thread that opens, so no later login opens before the new selection; the event thread
    // tells the program (OnFrontDisconnected) and starts that selection, which moves past this
    // front. Only the login that made the move reports it.
    dm->NoteFrontUnanswered();
    if (!dm->MoveState(kMdStateFrontSelected, kMdStateLinkLost) &&
        !dm->MoveState(kMdStateLoggedOut, kMdStateLinkLost))
        return;
    SZVFMsgField lost;
    ZeroMsg(&lost);
    lost.Serial = work_.Serial;
    lost.MsgType = kMsgLinkLost;
    lost.IsLast = kMsgLinkLostMarked;
    CMdMsgQueue* events = owner_->GetQueue(kRtnQueue);
    if (events != nullptr && events->Push(&lost, kMsgPushWaitMs)) return;
    // Without the event the selection must still come, or the instance would stay lost.
    g_APILog.WriteLog(0, "[%d]CMdReqTradeThread: event queue full, new selection without OnFrontDisconnected",
                      conn);
    ZeroMsg(&lost);
    lost.Serial = work_.Serial;
    lost.MsgType = kMsgConnect;
    CMdMsgQueue* selections = owner_->GetQueue(kReqConnQueue);
    if (selections == nullptr || !selections->Push(&lost, kMsgPushWaitMs))
        g_APILog.WriteLog(0, "[%d]CMdReqTradeThread: connection queue full, no new selection", conn);
}

CMdReqTradeThread::CMdReqTradeThread(CMdApiMgr* owner) : CThreadBase("CMdReqTradeThread"), owner_(owner) {
    ZeroMsg(&work_);
}

CMdReqTradeThread::~CMdReqTradeThread() {
    Stop();  // Run uses the members below
    dataMgr_.Release();
}

void CMdReqTradeThread::OnStopRequested() {
    if (owner_ == nullptr) return;
    if (CMdMsgQueue* queue = owner_->GetQueue(kReqTradeQueue)) queue->Wake();
}

void CMdReqTradeThread::Run() {
    CMdLibraryThreadMark mark;
    // Popped into a local, not into work_: HandleMessage copies its argument into work_ with
    // memcpy, whose source and target must not overlap.
    SZVFMsgField msg;
    while (!IsStopRequested()) {
        CMdMsgQueue* queue = owner_->GetQueue(kReqTradeQueue);
        if (queue == nullptr) return;
        ZeroMsg(&msg);
        // A Pop that brings no message goes back to the loop head, where the stop request is
        // tested again.
        if (!queue->Pop(&msg, kMsgPopBlockMs)) continue;
        HandleMessage(msg);
    }
}

void CMdReqTradeThread::HandleMessage(const SZVFMsgField& msg) {
    const int type = msg.MsgType;
    const bool subscription = IsSubscriptionMsg(type);
    if (!subscription && type != kMsgLogin && type != kMsgLogout) return;  // dropped without a line
    CMdInstanceRef ref;
    // If the instance cannot be acquired, the message ends here without a reply. dataMgr_ is a
    // member and stays set after the return; SyncAfterLogin depends on that.
    if (!MdAcquireWithDataMgr(owner_, msg.Serial, &ref, &dataMgr_)) return;
    // The handlers work on this copy: they overwrite Text and RspInfo and post the same message,
    // so Serial and RequestId travel on to the reply thread unchanged.
    std::memcpy(&work_, &msg, sizeof(work_));
    if (subscription) {
        OnSubscription(ref.Get(), dataMgr_.Get());
    } else if (type == kMsgLogin) {
        OnLogin(ref.Get(), dataMgr_.Get());
    } else {
        // Passing the logout through both queues keeps it behind the replies to requests that were
        // queued before it.
        Post(ref->GetPoolId());  // logout: nothing is sent
    }
}

void CMdReqTradeThread::Post(int conn) {
    CMdMsgQueue* queue = owner_->GetQueue(kRspTradeQueue);
    if (queue != nullptr && queue->Push(&work_, kMsgPushWaitMs)) return;
    g_APILog.WriteLog(0, "[%d]CMdReqTradeThread: reply queue full, result of request %d (type %d) dropped",
                      conn, work_.RequestId, work_.MsgType);
}

void CMdReqTradeThread::OnLogin(CMdApiImpl* impl, CMdDataMgr* dm) {
    const int conn = impl->GetPoolId();
    // A ready link is a login already made: either reported (state 4) or still on its way to
    // the reply thread (a second ReqUserLogin right after the first). Opening again would end
    // that session; the second login is refused and the session left alone.
    const int32_t state = dm->GetState();
    if (state == kMdStateLoggedIn || MdGetConnectStatus(conn) == kLinkReady) {
        SetRspInfo(&work_.RspInfo, 1, kAlreadyLoggedIn);
        Post(conn);
        return;
    }
    if (state == kMdStateLinkLost) {
        // The link went after this login was queued and a new selection is under way: opening
        // now would race with the disconnect that closes the connection.
        std::memset(work_.Text, 0, sizeof(work_.Text));
        SetTransportFailure(&work_.RspInfo, kZviNoConnection);
        Post(conn);
        return;
    }
    char line[mdproto::kMaxSendLineChars + 1];
    SafeCopy(line, work_.Text, mdproto::kMaxSendLineChars);
    std::memset(work_.Text, 0, sizeof(work_.Text));

    SZVFFrontAddressField front;
    dm->GetCurrentFront(&front);
    const int rc = MdOpenDual(conn, front.Host, front.Port, front.ProxyType, front.ProxyHost, front.ProxyPort,
                              front.ProxyUser, front.ProxyPassword, line, work_.Text, sizeof(work_.Text));
    std::memset(front.ProxyPassword, 0, sizeof(front.ProxyPassword));
    std::memset(line, 0, sizeof(line));  // holds the password
    if (rc != 0) {
        CloseIfLinked(conn);
        // Before the reply: a login that the program sends again from its reply callback then
        // waits for the next OnFrontConnected.
        if (IsNoAnswer(rc)) EndUnansweredLink(dm, conn);
        SetTransportFailure(&work_.RspInfo, rc);
        Post(conn);
        return;
    }
    dm->NoteLinkOpened();

    CSList& answer = answer_;
    answer.Split(work_.Text, '|');
    if (!mdproto::IsAccepted(answer)) {
        // Only "Y" is a login; a refusal without a usable code must not read as success.
        int code = mdproto::IsRefused(answer) ? mdproto::RefusalCode(answer) : 0;
        char text[sizeof(work_.RspInfo.ErrorText)];
        mdproto::RefusalText(answer, text, sizeof(text));
        if (code == 0) code = 1;
        if (!mdproto::IsRefused(answer) || text[0] == '\0' || std::strcmp(text, " ") == 0)
            SafeCopy(text, kLoginAnswerInvalid, sizeof(text) - 1);
        CloseIfLinked(conn);
        SetRspInfo(&work_.RspInfo, code, text);
        Post(conn);
        return;
    }
    if (Synchronise(dm, answer) != 0) CloseIfLinked(conn);
    Post(conn);
}

int CMdReqTradeThread::Synchronise(CMdDataMgr* dm, CSList& answer) {
    dm->SetLoginAnswerText(answer.GetAt(mdproto::kLoginFieldAnswerText));
    const int rc = MdRunLoginSync(dm, answer.GetAt(mdproto::kLoginFieldTradingDay),
                                  answer.GetAt(mdproto::kLoginFieldLoginTime), &work_.RspInfo);
    // The result is reduced to 0 or 1; the details of a failure travel in work_.RspInfo, which was
    // handed to MdRunLoginSync.
    return rc == 0 ? 0 : 1;
}

int CMdReqTradeThread::SyncAfterLogin(SZVFMsgField* message) {
    // Needs the data manager left by an earlier HandleMessage; without it, or with a null message,
    // the result is 1 and nothing is posted.
    if (message == nullptr || !dataMgr_.IsValid()) return 1;
    std::memcpy(&work_, message, sizeof(work_));
    CSList& answer = answer_;
    answer.Split(work_.Text, '|');
    if (Synchronise(dataMgr_.Get(), answer) == 0) return 0;
    const int conn = dataMgr_->GetPoolId();
    CloseIfLinked(conn);
    Post(conn);
    return 1;
}
