// CMdDataMgr: the subscription sets. ReconcileInstrSets turns an answer into
// the group's result set and KeepInstrSetResult keeps a copy of it for the
// request's own message (request thread); NotifyInstrSetResult reports that
// copy to the caller, one callback per instrument (reply thread). See
// instr_sets.h and kept_results.h. The callbacks run after the group lock is left, on
// copies of the rows.
#include <cstring>
#include <vector>

#include "mdapi/calllog/md_log.h"
#include "mdapi/data/instr_sets.h"
#include "mdapi/data/text_fields.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/msg/msg_field.h"
#include "mdapi/protocol/line_reader.h"
#include "mdapi/section_guard.h"
#include "support/log/apilog.h"
#include "support/strings/slist.h"
#include "support/util/safe_string.h"

using ZorvantaAPI::CMdSpecificInstrumentField;
using ZorvantaAPI::CZVSpecificInstrumentField;

namespace {

constexpr int32_t kFailCode = 1;
constexpr const char* kFailText = "操作失败";
constexpr const char* kOkText = "正确";

// The four sets of a group.
template <class Table>
struct SGroupSets {
    Table* requested;
    Table* answer;
    Table* subscribed;
    Table* result;
};

template <class Table>
void AddOrLog(Table* t, const typename Table::Record* rec, const char* what) {
    if (!t->Add(rec)) g_APILog.WriteLog(0, "%s set: %s not stored", what, rec->InstrumentID);
}

// Removes the row with rec's key from the table.
template <class Table>
void RemoveKey(Table* t, const typename Table::Record* rec) {
    typename Table::Record row;
    if (t->FindCopy(rec, &row)) t->Remove(&row);
}

template <class Table>
void Reconcile(const SGroupSets<Table>& s, bool subscribe) {
    s.result->Clear();
    if (subscribe) {
        CTableLock hold(s.answer->Mutex());
        for (const auto* row : *s.answer) {
            if (s.requested->Find(row) != nullptr) AddOrLog(s.result, row, "result");
            AddOrLog(s.subscribed, row, "subscribed");
        }
        return;
    }
    {
        // Table locks in one order on every path: answer, subscribed, result.
        CTableLock holdAnswer(s.answer->Mutex());
        CTableLock hold(s.subscribed->Mutex());
        for (const auto* row : *s.subscribed) {
            if (s.answer->Find(row) == nullptr) AddOrLog(s.result, row, "result");
        }
    }
    // What the front no longer lists is no longer subscribed: later data filters and later
    // unsubscribes must not see it. The result set is written only under the group lock, which
    // the caller holds, so its walk needs no lock of its own (taking it here would invert the
    // order above).
    CTableLock hold(s.subscribed->Mutex());
    for (const auto* row : *s.result) RemoveKey(s.subscribed, row);
}

// Calls the subscribe or unsubscribe callback of a group with (record, info, id, last).
struct SCallbacks {
    EMdSetGroup group;
    bool unsubscribe;
    ZorvantaAPI::CMdEventSpi* spi;
    ZorvantaAPI::CMdExtEventSpi* extSpi;

    void Call(CMdSpecificInstrumentField* rec, CMdReplyInfoField* info, int id, bool last) const {
        if (group == kSetGroupMd) {
            if (spi != nullptr) {
                if (unsubscribe)
                    spi->OnRspUnSubMarketData(rec, info, id, last);
                else
                    spi->OnRspSubMarketData(rec, info, id, last);
            }
            // The market-data group traces every reported row, with or without a callback object.
            if (unsubscribe)
                CMdLog::OnRspUnSubMarketData_Log(rec, info, id, last);
            else
                CMdLog::OnRspSubMarketData_Log(rec, info, id, last);
            return;
        }
        if (spi == nullptr) return;
        if (unsubscribe)
            spi->OnRspUnSubForQuoteRsp(rec, info, id, last);
        else
            spi->OnRspSubForQuoteRsp(rec, info, id, last);
    }
    void Call(CZVSpecificInstrumentField* rec, CMdReplyInfoField* info, int id, bool last) const {
        if (extSpi == nullptr) return;
        if (group == kSetGroupMdEx) {
            if (unsubscribe)
                extSpi->OnRspUnSubMarketDataEx(rec, info, id, last);
            else
                extSpi->OnRspSubMarketDataEx(rec, info, id, last);
            return;
        }
        if (unsubscribe)
            extSpi->OnRspUnSubForQuoteRspEx(rec, info, id, last);
        else
            extSpi->OnRspSubForQuoteRspEx(rec, info, id, last);
    }
};

void SetInfo(CMdReplyInfoField* info, int32_t code, const char* text) {
    std::memset(info, 0, sizeof(*info));
    info->ErrorCode = code;
    SafeCopy(info->ErrorText, text, sizeof(info->ErrorText) - 1);
}

// Copies the rows of a set in insertion order. The caller holds the group lock (every writer of
// the set holds it too); the copy is taken under the table mutex.
template <class Table>
std::vector<typename Table::Record> RowsOf(Table* set) {
    std::vector<typename Table::Record> rows;
    CTableLock hold(set->Mutex());
    rows.reserve(static_cast<size_t>(set->GetCount()));
    for (const auto* row : *set) rows.push_back(*row);
    return rows;
}

// The failure a message reports (its own error, or a garbled head answer: the reply thread
// reports an "N" itself) into *info; false when the message is no failure.
bool FailureOf(const SZVFMsgField* m, CMdReplyInfoField* info) {
    if (m->RspInfo.ErrorCode != 0) {
        std::memcpy(info, &m->RspInfo, sizeof(*info));
        info->ErrorText[sizeof(info->ErrorText) - 1] = '\0';
        return true;
    }
    if (m->IsContinued != 0) return false;
    // No row was fetched: Text holds the head answer itself.
    CSList answer;
    answer.Split(m->Text, '|');
    if (mdproto::IsAccepted(answer) && mdproto::HasRowCount(answer)) return false;
    // A garbled answer's fields are no error number or text: a plain failure.
    SetInfo(info, kFailCode, kFailText);
    return true;
}

// What one notification reports, taken under the group lock and delivered after it is left.
template <class Record>
struct SReport {
    bool failure = false;
    CMdReplyInfoField info{};  // the failure's, when failure
    std::vector<Record> rows;  // else one callback per row; none: the single failure callback
};

// One callback per row with {0, "正确"}, is-last on the last; none: the single failure callback.
// Runs with no lock of the library held.
template <class Record>
void Deliver(SReport<Record>& report, const SZVFMsgField* m, const SCallbacks& cb) {
    CMdReplyInfoField info;
    if (report.failure) {
        cb.Call(static_cast<Record*>(nullptr), &report.info, m->RequestId, true);
        return;
    }
    if (report.rows.empty()) {
        SetInfo(&info, kFailCode, kFailText);
        cb.Call(static_cast<Record*>(nullptr), &info, m->RequestId, true);
        return;
    }
    const size_t n = report.rows.size();
    for (size_t i = 0; i < n; ++i) {
        Record rec = report.rows[i];  // the callback gets a record of its own
        SetInfo(&info, 0, kOkText);
        cb.Call(&rec, &info, m->RequestId, i + 1 == n);
    }
}

// Under the group lock: what the message reports.
template <class Table>
void TakeReport(Table* result, CKeptInstrResults<typename Table::Record>& kept, const SZVFMsgField* m,
                bool unsubscribe, SReport<typename Table::Record>* report) {
    const uint32_t tag = InstrResultTagOf(m);
    if (tag != 0) {
        // The request's own result: taken whatever the outcome, so it is reported once.
        kept.Take(tag, &report->rows);
        if (FailureOf(m, &report->info)) {
            report->failure = true;
            report->rows.clear();
        }
        return;
    }
    // No kept result: the group's result set as it stands, never an earlier answer's result.
    if (FailureOf(m, &report->info)) {
        report->failure = true;
        result->Clear();
        return;
    }
    // A subscribe answer without rows lists nothing, whether or not it was reconciled.
    if (m->IsContinued == 0 && !unsubscribe) result->Clear();
    report->rows = RowsOf(result);
}

template <class Table>
void Notify(CSectionLock& groupLock, Table* result, CKeptInstrResults<typename Table::Record>& kept,
            const SZVFMsgField* m, const SCallbacks& cb) {
    SReport<typename Table::Record> report;
    {
        CSectionGuard hold(groupLock);
        TakeReport(result, kept, m, cb.unsubscribe, &report);
    }
    // The rows are copies: the program's callbacks run with the group lock left, so that a
    // request, a subscribe call or the UDP feed never waits for them.
    Deliver(report, m, cb);
}

}  // namespace

bool InstrSetTargetOf(int32_t msgType, EMdSetGroup* group, int* kind) {
    switch (msgType) {
        case kMsgSubMarket:
            *group = kSetGroupMd, *kind = kInstrSetSubMd;
            return true;
        case kMsgUnSubMarket:
            *group = kSetGroupMd, *kind = kInstrSetUnSubMd;
            return true;
        case kMsgSubQuote:
            *group = kSetGroupQuote, *kind = kInstrSetSubQuote;
            return true;
        case kMsgUnSubQuote:
            *group = kSetGroupQuote, *kind = kInstrSetUnSubQuote;
            return true;
        case kMsgSubMarketEx:
            *group = kSetGroupMdEx, *kind = kInstrSetSubMd;
            return true;
        case kMsgUnSubMarketEx:
            *group = kSetGroupMdEx, *kind = kInstrSetUnSubMd;
            return true;
        case kMsgSubQuoteEx:
            *group = kSetGroupQuoteEx, *kind = kInstrSetSubQuote;
            return true;
        case kMsgUnSubQuoteEx:
            *group = kSetGroupQuoteEx, *kind = kInstrSetUnSubQuote;
            return true;
        default:
            return false;
    }
}

int32_t SubscribeTypeOf(EMdSetGroup group) {
    switch (group) {
        case kSetGroupQuote:
            return kMsgSubQuote;
        case kSetGroupMdEx:
            return kMsgSubMarketEx;
        case kSetGroupQuoteEx:
            return kMsgSubQuoteEx;
        case kSetGroupMd:
            break;
    }
    return kMsgSubMarket;
}

int32_t UnsubscribeTypeOf(EMdSetGroup group) { return SubscribeTypeOf(group) + 1; }

void CMdDataMgr::ReconcileInstrSets(EMdSetGroup group, int kind) {
    CSectionGuard hold(SetGroupLock(group));
    const bool md = group == kSetGroupMd || group == kSetGroupMdEx;
    const int subKind = md ? kInstrSetSubMd : kInstrSetSubQuote;
    const int unsubKind = md ? kInstrSetUnSubMd : kInstrSetUnSubQuote;
    const bool known = kind == subKind || kind == unsubKind;
    const bool subscribe = kind == subKind;
    switch (group) {
        case kSetGroupMd:
        case kSetGroupQuote: {
            CSpecificInstrTable* sets = group == kSetGroupMd ? m_MdSets : m_QuoteSets;
            SGroupSets<CSpecificInstrTable> s{&sets[0], &sets[1], &sets[2], &sets[3]};
            if (known)
                Reconcile(s, subscribe);
            else
                s.result->Clear();
            return;
        }
        case kSetGroupMdEx:
        case kSetGroupQuoteEx: {
            CZVSpecificInstrTable* sets = group == kSetGroupMdEx ? m_MdExSets : m_QuoteExSets;
            SGroupSets<CZVSpecificInstrTable> s{&sets[0], &sets[1], &sets[2], &sets[3]};
            if (known)
                Reconcile(s, subscribe);
            else
                s.result->Clear();
            return;
        }
    }
}

namespace {

template <class Table>
uint32_t KeepCopy(Table* result, CKeptInstrResults<typename Table::Record>& kept, uint32_t tag, int poolId) {
    if (!kept.Keep(tag, RowsOf(result)))
        g_APILog.WriteLog(0, "[%d]subscription result of an unreported request dropped", poolId);
    return tag;
}

}  // namespace

uint32_t CMdDataMgr::KeepInstrSetResult(EMdSetGroup group, int kind) {
    CSectionGuard hold(SetGroupLock(group));
    ReconcileInstrSets(group, kind);
    uint32_t tag = m_LastResultTag.fetch_add(1, std::memory_order_relaxed) + 1;
    if (tag == 0) tag = m_LastResultTag.fetch_add(1, std::memory_order_relaxed) + 1;  // 0 names none
    switch (group) {
        case kSetGroupMd:
            return KeepCopy(&m_MdSets[3], m_MdKept, tag, GetPoolId());
        case kSetGroupQuote:
            return KeepCopy(&m_QuoteSets[3], m_QuoteKept, tag, GetPoolId());
        case kSetGroupMdEx:
            return KeepCopy(&m_MdExSets[3], m_MdExKept, tag, GetPoolId());
        case kSetGroupQuoteEx:
            return KeepCopy(&m_QuoteExSets[3], m_QuoteExKept, tag, GetPoolId());
    }
    return tag;
}

void CMdDataMgr::NotifyInstrSetResult(EMdSetGroup group, const SZVFMsgField* message) {
    ZorvantaAPI::CMdEventSpi* spi = m_Owner != nullptr ? m_Owner->GetSpi() : nullptr;
    ZorvantaAPI::CMdExtEventSpi* extSpi = m_Owner != nullptr ? m_Owner->GetExtSpi() : nullptr;
    NotifyInstrSetResultTo(this, group, message, spi, extSpi);
}

void NotifyInstrSetResultTo(CMdDataMgr* dm, EMdSetGroup group, const SZVFMsgField* m,
                            ZorvantaAPI::CMdEventSpi* spi, ZorvantaAPI::CMdExtEventSpi* extSpi) {
    if (dm == nullptr || m == nullptr) return;
    const bool unsubscribe = m->MsgType == UnsubscribeTypeOf(group);
    if (!unsubscribe && m->MsgType != SubscribeTypeOf(group)) return;  // not this group's message
    CSectionLock& lock = dm->SetGroupLock(group);
    const SCallbacks cb{group, unsubscribe, spi, extSpi};
    switch (group) {
        case kSetGroupMd:
            Notify(lock, dm->GetMdResultTable(), dm->KeptIdResults(group), m, cb);
            return;
        case kSetGroupQuote:
            Notify(lock, dm->GetQuoteResultTable(), dm->KeptIdResults(group), m, cb);
            return;
        case kSetGroupMdEx:
            Notify(lock, dm->GetMdExResultTable(), dm->KeptExResults(group), m, cb);
            return;
        case kSetGroupQuoteEx:
            Notify(lock, dm->GetQuoteExResultTable(), dm->KeptExResults(group), m, cb);
            return;
    }
}

void CMdDataMgr::ForgetInstrSetResult(EMdSetGroup group, const SZVFMsgField* message) {
    const uint32_t tag = message != nullptr ? InstrResultTagOf(message) : 0;
    if (tag == 0) return;
    CSectionGuard hold(SetGroupLock(group));
    if (group == kSetGroupMd || group == kSetGroupQuote) {
        std::vector<ZorvantaAPI::CMdSpecificInstrumentField> rows;
        KeptIdResults(group).Take(tag, &rows);
    } else {
        std::vector<ZorvantaAPI::CZVSpecificInstrumentField> rows;
        KeptExResults(group).Take(tag, &rows);
    }
}
