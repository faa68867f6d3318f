// The extension object: subscription lines with the market codes of the instruments' exchanges.
#include "mdapi/ext/yor_md_api_impl.h"

#include <cstring>
#include <vector>

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "mdapi/msg/msg_field.h"
#include "mdapi/msg/msg_queue.h"
#include "mdapi/tables/exchange_table.h"
#include "mdapi/tables/instr_set_tables.h"
#include "support/log/apilog.h"
#include "support/util/safe_string.h"

using ZorvantaAPI::CZVSpecificInstrumentField;

namespace {

constexpr SMdSubscribeKind kSubMarketEx = {kMsgSubMarketEx, ",", -2};
constexpr SMdSubscribeKind kUnSubMarketEx = {kMsgUnSubMarketEx, ",", -3};
constexpr SMdSubscribeKind kSubQuoteEx = {kMsgSubQuoteEx, ",$", -2};
constexpr SMdSubscribeKind kUnSubQuoteEx = {kMsgUnSubQuoteEx, ",$", -3};

constexpr int kMaxExchangeId = static_cast<int>(sizeof(CZVSpecificInstrumentField::ExchangeID)) - 1;
constexpr int kMaxMarketCode = static_cast<int>(sizeof(SZVFExchangeInfoField::MarketCode)) - 1;

// One record of a call, copied out of the caller's memory (its fields may lack a terminator), with
// the market code of its exchange.
struct SExItem {
    CZVSpecificInstrumentField rec;
    char marketCode[kMaxMarketCode + 1];
};

// Level-1 line of a call refused for a missing or malformed argument.
void LogRefused(const char* call, const char* why) { g_APILog.WriteLog(1, "%s:$%s|", call, why); }

}  // namespace

CYorMdApiImpl::CYorMdApiImpl(CMdApiImpl* owner)
    : m_Owner(owner), m_Info(owner != nullptr ? owner->GetInstanceInfo() : nullptr) {
    if (owner != nullptr) owner->GetDataMgr(m_DataMgr);
}

CYorMdApiImpl::~CYorMdApiImpl() { m_DataMgr.Release(); }

int CYorMdApiImpl::SubscribeMarketDataEx(CZVSpecificInstrumentField* records[], int count) {
    return SubscribeEx(kSubMarketEx, true, false, records, count, "SubscribeMarketDataEx");
}
int CYorMdApiImpl::UnSubscribeMarketDataEx(CZVSpecificInstrumentField* records[], int count) {
    return SubscribeEx(kUnSubMarketEx, false, false, records, count, "UnSubscribeMarketDataEx");
}
int CYorMdApiImpl::SubscribeForQuoteRspEx(CZVSpecificInstrumentField* records[], int count) {
    return SubscribeEx(kSubQuoteEx, true, true, records, count, "SubscribeForQuoteRspEx");
}
int CYorMdApiImpl::UnSubscribeForQuoteRspEx(CZVSpecificInstrumentField* records[], int count) {
    return SubscribeEx(kUnSubQuoteEx, false, true, records, count, "UnSubscribeForQuoteRspEx");
}

int CYorMdApiImpl::SubscribeEx(const SMdSubscribeKind& kind, bool subscribe, bool forQuote,
                               CZVSpecificInstrumentField* records[], int count, const char* callName) {
    CMdDataMgr* dm = m_DataMgr.Get();
    if (dm == nullptr || m_Info == nullptr) return -1;
    if (records == nullptr) return LogRefused(callName, "NULL"), -1;
    if (count < 0) return LogRefused(callName, "negative count"), -1;
    for (int i = 0; i < count; ++i)
        if (records[i] == nullptr) return LogRefused(callName, "NULL"), -1;
    if (dm->GetState() != kMdStateLoggedIn) return -1;

    std::vector<SExItem> items;
    try {
        items.resize(static_cast<size_t>(count));
    } catch (...) {
        return LogRefused(callName, "out of memory"), -1;
    }
    CExchangeInfoTable* exchanges = dm->GetExchangeTable();
    SZVFExchangeInfoField key;
    SZVFExchangeInfoField row;
    for (int i = 0; i < count; ++i) {
        SExItem& it = items[static_cast<size_t>(i)];
        std::memset(&it, 0, sizeof(it));
        SafeCopy(it.rec.InstrumentID, records[i]->InstrumentID, kMdMaxInstrumentId);
        SafeCopy(it.rec.ExchangeID, records[i]->ExchangeID, kMaxExchangeId);
        if (!CheckInstrumentIdChars(it.rec.InstrumentID)) {
            g_APILog.WriteLog(1, "%s:$%s|refused: empty or holds '|', ',' or ';'|", callName,
                              it.rec.InstrumentID);
            return -1;
        }
        // The row is copied under the table mutex: the request thread overwrites exchange rows after
        // each login while this runs on the caller's thread.
        std::memset(&key, 0, sizeof(key));
        SafeCopy(key.ExchangeID, it.rec.ExchangeID, sizeof(key.ExchangeID) - 1);
        if (exchanges != nullptr && exchanges->FindByExchangeIdCopy(&key, &row))
            SafeCopy(it.marketCode, row.MarketCode, kMaxMarketCode);
    }

    char credential[sizeof(SMdLoginInfoField::CredentialText)];
    dm->GetCredentialText(credential, sizeof(credential));
    auto itemAt = [&items](int i) {
        const SExItem& it = items[static_cast<size_t>(i)];
        return SMdLineItem{it.marketCode, it.rec.InstrumentID};
    };
    SZVFMsgField msg;
    ZeroMsg(&msg);
    // Every item fits a line by its field sizes; the dry run keeps that true should they change.
    if (BuildSubscribeLines(
            kind, count, credential, itemAt, [](const char*, bool) { return false; }, msg.Text) < 0) {
        return LogRefused(callName, "instrument id too long for a request line"), -1;
    }
    if (subscribe) {
        CZVSpecificInstrTable* requested =
            forQuote ? dm->GetQuoteExRequestedTable() : dm->GetMdExRequestedTable();
        for (const SExItem& it : items) {
            if (!requested->Add(&it.rec))
                g_APILog.WriteLog(0, "%s:$%s|requested set: not stored|", callName, it.rec.InstrumentID);
        }
    }

    ZeroMsg(&msg);
    msg.Serial = m_Info->Serial;
    msg.MsgType = kind.MsgType;
    CMdMsgQueue* queue = CMdApiMgr::GetInstance()->GetQueue(kReqTradeQueue);
    return BuildSubscribeLines(
        kind, count, credential, itemAt,
        [&](const char*, bool last) {
            msg.IsLast = last ? 1 : 0;
            return queue != nullptr && queue->Push(&msg, kMsgPushWaitMs);
        },
        msg.Text);
}

void CYorMdApiImpl::BuildEMailLoginMsg(const CMdEMailLoginField* login, int requestId,
                                       SZVFMsgField* msg) const {
    ZeroMsg(msg);
    msg->Serial = m_Info != nullptr ? m_Info->Serial : 0;
    msg->MsgType = kMsgEMailLogin;
    msg->RequestId = requestId;
    msg->IsLast = 1;
    if (login != nullptr) std::memcpy(msg->Record, login, sizeof(*login));
    msg->RspInfo.ErrorCode = 0;
    SafeCopy(msg->RspInfo.ErrorText, "正确", sizeof(msg->RspInfo.ErrorText) - 1);
}

int CYorMdApiImpl::ReqZVEMailLogin(CMdEMailLoginField* login, int requestId) {
    // The servers have no e-mail login: the message is prepared as for the other requests and
    // then dropped, so nothing is sent and no callback follows.
    SZVFMsgField msg;
    BuildEMailLoginMsg(login, requestId, &msg);
    return -1;
}
