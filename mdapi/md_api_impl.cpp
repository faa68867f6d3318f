// The API instance: operations of CMdApi, login-state gates, request lines, in-use holds.
#include "mdapi/md_api_impl.h"

#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "mdapi/calllog/md_log.h"
#include "mdapi/data/md_data_mgr.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "mdapi/msg/msg_queue.h"
#include "mdapi/tables/instr_set_tables.h"
#include "mdapi/tables/instrument_table.h"
#include "support/log/apilog.h"
#include "support/thread/thread_base.h"
#include "support/util/safe_string.h"
#include "transport/zvi/zvi_errors.h"
#include "transport/zvi/zvi_types.h"

namespace {

constexpr const char* kNotLoggedInText = "客户端还没有登录";
constexpr const char* kAlreadyLoggedInText = "现状态为已登录，无需再次登录";
constexpr const char* kNotConnectedText = "API未连接网关";

constexpr SMdSubscribeKind kSubMarket = {kMsgSubMarket, ",", -2};
constexpr SMdSubscribeKind kUnSubMarket = {kMsgUnSubMarket, ",", -3};
constexpr SMdSubscribeKind kSubQuote = {kMsgSubQuote, ",$", -2};
constexpr SMdSubscribeKind kUnSubQuote = {kMsgUnSubQuote, ",$", -3};

// Level-1 line of a call refused for a missing or malformed argument.
void LogRefused(const char* call, const char* why) { g_APILog.WriteLog(1, "%s:$%s|", call, why); }

}  // namespace

CMdApiImpl::CMdApiImpl(const SMdInstanceInfoField& info, const char* flowPath, bool flag1, bool flag2)
    : serial_(info.Serial), poolId_(info.PoolId) {
    (void)flowPath;  // the flow path and the flags are only logged by the factory
    (void)flag1;
    (void)flag2;
    CMdDataMgr* dm = new (std::nothrow) CMdDataMgr(this, info);
    if (dm == nullptr || !dataMgr_.Attach(dm)) return;
    info_ = dataMgr_->GetInstanceInfo();
    udpThread_ = MdNewUdpThread(this);
}

CMdApiImpl::~CMdApiImpl() {
    delete udpThread_;  // stops and joins it
    udpThread_ = nullptr;
    for (ZorvantaAPI::CZVYorMdApi* ext : extObjects_) MdDeleteExtApi(ext);
    extObjects_.clear();
    dataMgr_.Release();  // the data manager ends with the last worker's reference
}

// ---- in-use holds --------------------------------------------------------------------------

bool CMdApiImpl::EnterUse() {
    CStdMutexHold hold(useMutex_);
    if (detached_) return false;
    ++inUse_;
    return true;
}

bool CMdApiImpl::LeaveUse() {
    CStdMutexHold hold(useMutex_);
    if (--inUse_ > 0) return false;
    if (deleteOnLastHold_) return true;
    useCv_.notify_all();
    return false;
}

void CMdApiImpl::Detach() {
    releasing_.store(true, std::memory_order_release);
    CStdMutexHold hold(useMutex_);
    detached_ = true;
}

void CMdApiImpl::WaitUnused() {
    CStdMutexHold hold(useMutex_);
    while (inUse_ != 0) hold.Wait(useCv_);
}

bool CMdApiImpl::DeferDeleteToLastHold() {
    CStdMutexHold hold(useMutex_);
    if (inUse_ == 0) return false;
    deleteOnLastHold_ = true;
    return true;
}

// ---- helpers -------------------------------------------------------------------------------

void CMdApiImpl::GetDataMgr(CRefPtr<CMdDataMgr>& out) const {
    CRefPtr<CMdDataMgr> copy(dataMgr_);
    out.Assign(copy);
}

bool CMdApiImpl::PushRequest(const SZVFMsgField* msg) {
    CMdMsgQueue* q = CMdApiMgr::GetInstance()->GetQueue(kReqTradeQueue);
    return q != nullptr && q->Push(msg, kMsgPushWaitMs);
}

// ---- operations ----------------------------------------------------------------------------

void CMdApiImpl::Release() {
    CMdLog::Release_Log();
    if (udpThread_ != nullptr) udpThread_->Stop();
    CMdApiMgr::GetInstance()->ReleaseInstance(serial_);  // deletes this object
}

int CMdApiImpl::Init() {
    CMdLog::Init_Log();
    CMdApiMgr* mgr = CMdApiMgr::GetInstance();
    // One Init at a time, so that two of them cannot both find the connection stopped.
    static std::mutex initMutex;
    std::lock_guard<std::mutex> hold(initMutex);
    // A started connection (a second Init, or one from a callback after a lost link) keeps its
    // link, its state and its front selection: the transport would stop a connection it is asked
    // to start again. The caller gets the code of a second start all the same.
    if (mgr->Transport().GetConnectStatus(poolId_) >= kZviStarted) return kZviStartedAlready;
    const int rc = mgr->Transport().StartConnect(poolId_);
    if (rc != 0) return rc;
    (void)dataMgr_->InitNameService();  // the outcome is logged there
    dataMgr_->SetState(kMdStateStarted);

    SZVFMsgField msg;
    ZeroMsg(&msg);
    msg.Serial = serial_;
    msg.MsgType = kMsgConnect;
    CMdMsgQueue* q = mgr->GetQueue(kReqConnQueue);
    if (q == nullptr || !q->Push(&msg, kMsgPushWaitMs))
        g_APILog.WriteLog(1, "Init:$%u|connect request not queued|", serial_);

    if (dataMgr_->GetUdpSetting().Enabled != 0 && udpThread_ != nullptr) return udpThread_->Start() ? 1 : 0;
    return 0;
}

int CMdApiImpl::Join() {
    CMdLog::Join_Log();
    return 0;
}

const char* CMdApiImpl::GetTradingDay() {
    if (dataMgr_->GetState() != kMdStateLoggedIn) return kNotLoggedInText;
    char day[9];
    dataMgr_->GetTradingDay(day);
    CStdMutexHold hold(tradingDayMutex_);
    std::memcpy(tradingDay_, day, sizeof(tradingDay_));
    return tradingDay_;
}

void CMdApiImpl::RegisterFront(char* address) {
    CMdLog::RegisterFront_Log(address);  // a null address: its level-1 "NULL" line
    if (address == nullptr) return;
    dataMgr_->ParseFront(address);
}

void CMdApiImpl::RegisterNameServer(char* address) {
    CMdLog::RegisterNameServer_Log(address);
    if (address == nullptr) return;
    dataMgr_->ParseNameServer(address);
}

void CMdApiImpl::RegisterUserInfo(CMdUserInfoField* userInfo) {
    CMdLog::RegisterUserInfo_Log(userInfo);  // writes nothing, so a null record gets its line here
    if (userInfo == nullptr) return LogRefused("RegisterUserInfo", "NULL");
    dataMgr_->SetUserInfo(userInfo);
}

void CMdApiImpl::RegisterSpi(ZorvantaAPI::CMdEventSpi* spi) {
    CMdLog::RegisterSpi_Log(spi);
    spi_.store(spi, std::memory_order_release);
}

int CMdApiImpl::SubscribeMarketData(char* ids[], int count) {
    return Subscribe(kSubMarket, true, false, ids, count, "SubscribeMarketData",
                     CMdLog::SubscribeMarketData_Log);
}
int CMdApiImpl::UnSubscribeMarketData(char* ids[], int count) {
    return Subscribe(kUnSubMarket, false, false, ids, count, "UnSubscribeMarketData",
                     CMdLog::UnSubscribeMarketData_Log);
}
int CMdApiImpl::SubscribeForQuoteRsp(char* ids[], int count) {
    return Subscribe(kSubQuote, true, true, ids, count, "SubscribeForQuoteRsp",
                     CMdLog::SubscribeForQuoteRsp_Log);
}
int CMdApiImpl::UnSubscribeForQuoteRsp(char* ids[], int count) {
    return Subscribe(kUnSubQuote, false, true, ids, count, "UnSubscribeForQuoteRsp",
                     CMdLog::UnSubscribeForQuoteRsp_Log);
}

int CMdApiImpl::Subscribe(const SMdSubscribeKind& kind, bool addToRequested, bool forQuote, char* ids[],
                          int count, const char* callName, MdIdTraceFn traceLog) {
    // The trace writes one line per id, and a level-1 "NULL" line for a null array or entry
    // when count is above 0; the other refusals get their line here.
    traceLog(ids, count);
    if (ids == nullptr || count < 0) {
        if (count <= 0) LogRefused(callName, ids == nullptr ? "NULL" : "negative count");
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (ids[i] == nullptr) return -1;
        if (!CheckInstrumentIdChars(ids[i])) {
            g_APILog.WriteLog(1, "%s:$%s|refused: empty or holds '|', ',' or ';'|", callName, ids[i]);
            return -1;
        }
    }
    if (dataMgr_->GetState() != kMdStateLoggedIn) return -1;

    char credential[sizeof(SMdLoginInfoField::CredentialText)];
    dataMgr_->GetCredentialText(credential, sizeof(credential));

    // Market code of each instrument from the instrument table (empty when unknown).
    using MarketCode = std::array<char, sizeof(SZVFInstrInfoField::MarketCode)>;
    std::vector<MarketCode> codes;
    try {
        codes.resize(static_cast<size_t>(count));
    } catch (...) {
        LogRefused(callName, "out of memory");
        return -1;
    }
    CInstrumentInfoTable* instruments = dataMgr_->GetInstrumentTable();
    SZVFInstrInfoField query;
    SZVFInstrInfoField row;
    for (int i = 0; i < count; ++i) {
        std::memset(&query, 0, sizeof(query));
        SafeCopy(query.InstrumentID, ids[i], kMdMaxInstrumentId);
        codes[i][0] = 0;
        if (instruments != nullptr && instruments->FindWithFallbackCopy(&query, &row))
            SafeCopy(codes[i].data(), row.MarketCode, codes[i].size() - 1);
    }
    auto itemAt = [&](int i) { return SMdLineItem{codes[i].data(), ids[i]}; };

    SZVFMsgField msg;
    ZeroMsg(&msg);
    // Refuse before anything is recorded or queued when an id cannot fit one line.
    if (BuildSubscribeLines(
            kind, count, credential, itemAt, [](const char*, bool) { return false; }, msg.Text) < 0) {
        LogRefused(callName, "instrument id too long for a request line");
        return -1;
    }
    if (addToRequested) {
        CSpecificInstrTable* requested =
            forQuote ? dataMgr_->GetQuoteRequestedTable() : dataMgr_->GetMdRequestedTable();
        for (int i = 0; i < count; ++i) {
            ZorvantaAPI::CMdSpecificInstrumentField rec;
            std::memset(&rec, 0, sizeof(rec));
            SafeCopy(rec.InstrumentID, ids[i], kMdMaxInstrumentId);
            requested->Add(&rec);
        }
    }
    // The unsubscribe calls leave the requested sets alone: those sets are read only when a
    // subscribe answer is reconciled.

    ZeroMsg(&msg);
    msg.Serial = serial_;
    msg.MsgType = kind.MsgType;
    return BuildSubscribeLines(
        kind, count, credential, itemAt,
        [&](const char*, bool last) {
            msg.IsLast = last ? 1 : 0;
            return PushRequest(&msg);
        },
        msg.Text);
}

int CMdApiImpl::ReqUserLogin(CMdLoginRequestField* login, int requestId) {
    CMdLog::ReqUserLogin_Log(login, requestId);  // a null record: its level-1 "NULL" line
    if (login == nullptr) return -1;
    if (!CheckLoginRequestChars(login)) {
        LogRefused("ReqUserLogin", "a field holds '|' or is not terminated");
        return -1;
    }
    SMdLoginInfoField li;
    std::memset(&li, 0, sizeof(li));
    SafeCopy(li.BrokerId, login->BrokerId, sizeof(li.BrokerId) - 1);
    SafeCopy(li.UserId, login->UserId, sizeof(li.UserId) - 1);
    SafeCopy(li.Password, login->Password, sizeof(li.Password) - 1);

    const int state = dataMgr_->GetState();
    if (state == kMdStateLoggedIn) {
        LogText(kAlreadyLoggedInText);
        return -1;
    }
    if (state != kMdStateFrontSelected && state != kMdStateLoggedOut) {
        LogText(kNotConnectedText);
        return -1;
    }
    BuildProductText(login, li.ProductText, sizeof(li.ProductText));

    SZVFMsgField msg;
    ZeroMsg(&msg);
    if (BuildLoginLine(login, requestId, li.ProductText, msg.Text, sizeof(msg.Text)) < 0) {
        LogRefused("ReqUserLogin", "login line too long");
        return -1;
    }
    dataMgr_->SetLoginInfo(&li);
    msg.Serial = serial_;
    msg.MsgType = kMsgLogin;
    msg.RequestId = requestId;
    std::memcpy(msg.Record, login, sizeof(*login));
    return PushRequest(&msg) ? 0 : 1;
}

int CMdApiImpl::ReqUserLogout(CMdLogoutField* logout, int requestId) {
    CMdLog::ReqUserLogout_Log(logout, requestId);  // a null record: its level-1 "NULL" line
    if (logout == nullptr) return -1;
    if (!CheckLogoutChars(logout)) {
        LogRefused("ReqUserLogout", "a field holds '|' or is not terminated");
        return -1;
    }
    if (dataMgr_->GetState() != kMdStateLoggedIn) return -1;

    SMdLoginInfoField li;
    dataMgr_->GetLoginInfo(&li);
    SZVFMsgField msg;
    ZeroMsg(&msg);
    if (BuildLogoutLine(logout, requestId, li.ProductText, li.Password, msg.Text, sizeof(msg.Text)) < 0) {
        LogRefused("ReqUserLogout", "logout line too long");
        return -1;
    }
    msg.Serial = serial_;
    msg.MsgType = kMsgLogout;
    msg.RequestId = requestId;
    std::memcpy(msg.Record, logout, sizeof(*logout));
    return PushRequest(&msg) ? 0 : 1;
}

ZorvantaAPI::CZVYorMdApi* CMdApiImpl::LoadExtMdApi(ZorvantaAPI::CMdExtEventSpi* spi, int version) {
    CMdLog::LoadExtMdApi_Log(spi, version);  // a null spi: "LoadExtMdApi is NULL!" at level 1
    if (spi == nullptr || version != 3) return nullptr;
    extSpi_.store(spi, std::memory_order_release);
    ZorvantaAPI::CZVYorMdApi* ext = MdNewExtApi(this);
    if (ext == nullptr) return nullptr;
    CStdMutexHold hold(extMutex_);
    try {
        extObjects_.push_back(ext);
    } catch (...) {
        MdDeleteExtApi(ext);
        return nullptr;
    }
    return ext;
}
