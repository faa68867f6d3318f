// The request thread's subscription families 54591..54598 (see md_req_trade_thread.h).
#include <cstring>

#include "mdapi/binding/md_binding.h"
#include "mdapi/data/instr_sets.h"
#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/protocol/line_protocol.h"
#include "mdapi/protocol/line_reader.h"
#include "mdapi/threads/md_req_trade_thread.h"
#include "support/util/safe_string.h"

namespace {

// ReconcileInstrSets kind that only empties the result set: a request that failed or was not
// answered "Y" keeps an empty result, never the result of an earlier answer.
constexpr int kReconcileEmptyOnly = -1;

// How a family's answer row names its instrument.
enum ERowForm {
    kRowComma,     // "<market>,<id>;..."  (id only)
    kRowDollar,    // "<market>,$<id>;..." split at '$' (id only)
    kRowCommaEx,   // "<market>,<id>;..."  market code and id
    kRowDollarEx,  // "<market>,$<id>;..." market code and id
};

struct SFamily {
    EMdSetGroup group;
    int kind;  // ReconcileInstrSets kind: 0/2 subscribe, 1/3 unsubscribe
    bool subscribe;
    ERowForm form;
};

// Indexed by type - 54591.
constexpr SFamily kFamilies[] = {
    {kSetGroupMd, kInstrSetSubMd, true, kRowComma},
    {kSetGroupMd, kInstrSetUnSubMd, false, kRowComma},
    {kSetGroupQuote, kInstrSetSubQuote, true, kRowDollar},
    {kSetGroupQuote, kInstrSetUnSubQuote, false, kRowDollar},
    {kSetGroupMdEx, kInstrSetSubMd, true, kRowCommaEx},
    {kSetGroupMdEx, kInstrSetUnSubMd, false, kRowCommaEx},
    {kSetGroupQuoteEx, kInstrSetSubQuote, true, kRowDollarEx},
    {kSetGroupQuoteEx, kInstrSetUnSubQuote, false, kRowDollarEx},
};
static_assert(sizeof(kFamilies) / sizeof(kFamilies[0]) == kMsgUnSubQuoteEx - kMsgSubMarket + 1,
              "one per type");

void ClearAnswerSet(CMdDataMgr* dm, EMdSetGroup group) {
    switch (group) {
        case kSetGroupMd:
            dm->GetMdAnswerTable()->Clear();
            break;
        case kSetGroupQuote:
            dm->GetQuoteAnswerTable()->Clear();
            break;
        case kSetGroupMdEx:
            dm->GetMdExAnswerTable()->Clear();
            break;
        case kSetGroupQuoteEx:
            dm->GetQuoteExAnswerTable()->Clear();
            break;
    }
}

}  // namespace

void CMdReqTradeThread::OnSubscription(CMdApiImpl* impl, CMdDataMgr* dm) {
    const int conn = impl->GetPoolId();
    const SFamily& family = kFamilies[work_.MsgType - kMsgSubMarket];

    char request[mdproto::kContinuationLineSize];
    SafeCopy(request, work_.Text, mdproto::kMaxSendLineChars);
    std::memset(work_.Text, 0, sizeof(work_.Text));
    int rc = MdSendToServer(conn, request, work_.Text, sizeof(work_.Text));
    if (!work_.IsLast) return;  // only the answer to the last line of a request counts

    if (rc != 0) {
        work_.RspInfo.ErrorCode = rc;
        GetApiErrorText(rc, work_.RspInfo.ErrorText, sizeof(work_.RspInfo.ErrorText));
        SetInstrResultTag(&work_, dm->KeepInstrSetResult(family.group, kReconcileEmptyOnly));
        Post(conn);
        return;
    }
    CSList& answer = answer_;
    answer.Split(work_.Text, '|');
    // A refusal, or a garbled answer (no "Y", or no row count), reconciles nothing.
    if (!mdproto::IsAccepted(answer) || !mdproto::HasRowCount(answer)) {
        work_.IsLast = 1;  // the answer stays in Text for the reply thread
        SetInstrResultTag(&work_, dm->KeepInstrSetResult(family.group, kReconcileEmptyOnly));
        Post(conn);
        return;
    }

    ClearAnswerSet(dm, family.group);
    const int rows =
        mdproto::BoundedRowCount(answer, mdproto::kMaxSubscriptionRows, conn, mdproto::kFuncSubscribe);
    char credential[sizeof(SMdLoginInfoField::CredentialText)];
    dm->GetCredentialText(credential, sizeof(credential));
    bool failed = false;
    for (int i = 0; i < rows; ++i) {
        if (impl->IsReleasing()) return;  // the instance is going: nobody waits for the result
        work_.IsContinued = 1;
        std::memset(request, 0, sizeof(request));
        std::memset(work_.Text, 0, sizeof(work_.Text));
        mdproto::FormatContinuationLine(request, sizeof(request), work_.RequestId, credential);
        rc = MdSendToServer(conn, request, work_.Text, sizeof(work_.Text));
        if (rc != 0) {
            work_.RspInfo.ErrorCode = rc;
            GetApiErrorText(rc, work_.RspInfo.ErrorText, sizeof(work_.RspInfo.ErrorText));
            work_.IsLast = 1;
            failed = true;
            break;
        }
        answer.Split(work_.Text, '|');
        if (mdproto::IsRefused(answer)) {
            // The server has no more rows (or refused the continuation): a failure, not a row.
            const int code = mdproto::RefusalCode(answer);
            work_.RspInfo.ErrorCode = code != 0 ? code : 1;
            mdproto::RefusalText(answer, work_.RspInfo.ErrorText, sizeof(work_.RspInfo.ErrorText));
            work_.IsLast = 1;
            failed = true;
            break;
        }
        const char sep = (family.form == kRowComma || family.form == kRowCommaEx) ? ',' : '$';
        parts_.Split(answer.GetAt(mdproto::kFieldRowData), sep);
        subParts_.Split(parts_.GetAt(1), ';');
        const char* id = subParts_.GetAt(0);
        if (family.form == kRowComma || family.form == kRowDollar) {
            ZorvantaAPI::CMdSpecificInstrumentField rec;
            std::memset(&rec, 0, sizeof(rec));
            SafeCopy(rec.InstrumentID, id, sizeof(rec.InstrumentID) - 1);
            (family.group == kSetGroupMd ? dm->GetMdAnswerTable() : dm->GetQuoteAnswerTable())->Add(&rec);
            continue;
        }
        // With exchange codes: the market code must name a known exchange, else the row is skipped.
        SZVFExchangeInfoField query;
        std::memset(&query, 0, sizeof(query));
        if (family.form == kRowCommaEx) {
            SafeCopy(query.MarketCode, parts_.GetAt(0), sizeof(query.MarketCode) - 1);
        } else {
            CSList& market = answer;  // the row line is no longer needed
            market.Split(parts_.GetAt(0), ',');
            SafeCopy(query.MarketCode, market.GetAt(0), sizeof(query.MarketCode) - 1);
        }
        SZVFExchangeInfoField exchange;
        if (!dm->GetExchangeTable()->FindCopy(&query, &exchange)) continue;
        ZorvantaAPI::CZVSpecificInstrumentField rec;
        std::memset(&rec, 0, sizeof(rec));
        SafeCopy(rec.InstrumentID, id, sizeof(rec.InstrumentID) - 1);
        SafeCopy(rec.ExchangeID, exchange.ExchangeID, sizeof(rec.ExchangeID) - 1);
        (family.group == kSetGroupMdEx ? dm->GetMdExAnswerTable() : dm->GetQuoteExAnswerTable())->Add(&rec);
    }
    std::memset(credential, 0, sizeof(credential));
    if (failed) {
        // The rows fetched are subscribed on the server: keep them in the subscribed set, but
        // report the failure, not a partial success (an unsubscribe's partial answer would
        // report instruments as gone that are still subscribed).
        if (family.subscribe) dm->ReconcileInstrSets(family.group, family.kind);
        SetInstrResultTag(&work_, dm->KeepInstrSetResult(family.group, kReconcileEmptyOnly));
    } else {
        // Also after 0 rows: an empty answer must not leave an earlier result to be reported.
        // The result is kept with this message: the requests in flight each report their own.
        SetInstrResultTag(&work_, dm->KeepInstrSetResult(family.group, family.kind));
    }
    Post(conn);
}
