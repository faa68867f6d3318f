// The synchronisation sequence after a login (see login_sync.h).
#include "mdapi/data/login_sync.h"

#include <cstring>

#include "mdapi/protocol/line_protocol.h"
#include "support/log/apilog.h"
#include "support/strings/slist.h"
#include "support/util/safe_string.h"

namespace {

// After a synchronisation that succeeded: the rows its lists no longer name go.
void DropNoLongerListed(CMdDataMgr* dm, bool instruments) {
    const int exchanges = dm->GetExchangeTable()->DropStale();
    const int instrs = instruments ? dm->GetInstrumentTable()->DropStale() : 0;
    if (exchanges > 0 || instrs > 0)
        g_APILog.WriteLog(1, "[%d]the front no longer lists %d exchanges and %d instruments: removed",
                          dm->GetPoolId(), exchanges, instrs);
}

}  // namespace

int MdRunLoginSync(CMdDataMgr* dm, const char* tradingDay, const char* loginTime,
                   CMdReplyInfoField* rspInfo) {
    if (dm == nullptr) return kSyncFailCode;
    dm->GetExchangeTable()->BeginRefresh();
    if (dm->QueryFront(tradingDay, loginTime) == 0) {
        DropNoLongerListed(dm, false);  // this path lists no instruments
        return 0;
    }
    // Rows of a front query that failed half-way are no part of the list that counts.
    dm->GetExchangeTable()->BeginRefresh();
    dm->GetInstrumentTable()->BeginRefresh();
    struct SStep {
        int (CMdDataMgr::*query)();
        const char* text;
    };
    static constexpr SStep kSteps[] = {{&CMdDataMgr::QueryParams, kSyncFailParams},
                                       {&CMdDataMgr::QueryExchanges, kSyncFailExchanges},
                                       {&CMdDataMgr::QueryTimes, kSyncFailTimes},
                                       {&CMdDataMgr::QueryInstruments, kSyncFailInstruments}};
    for (const SStep& step : kSteps) {
        const int rc = (dm->*step.query)();
        if (rc == 0) continue;
        g_APILog.WriteLog(0, "[%d]%s:%d", dm->GetPoolId(), step.text, rc);
        if (rspInfo != nullptr) {
            std::memset(rspInfo, 0, sizeof(*rspInfo));
            rspInfo->ErrorCode = kSyncFailCode;
            SafeCopy(rspInfo->ErrorText, step.text, sizeof(rspInfo->ErrorText) - 1);
        }
        return rc;
    }
    DropNoLongerListed(dm, true);
    return 0;
}

int MdSyncAfterLoginAnswer(CMdDataMgr* dm, const char* loginAnswer, CMdReplyInfoField* rspInfo) {
    if (dm == nullptr) return kSyncFailCode;
    CSList fields;
    fields.Split(loginAnswer, '|');
    // Stored before the queries run, so the text is kept even when one of them fails.
    dm->SetLoginAnswerText(fields.GetAt(mdproto::kLoginFieldAnswerText));
    return MdRunLoginSync(dm, fields.GetAt(mdproto::kLoginFieldTradingDay),
                          fields.GetAt(mdproto::kLoginFieldLoginTime), rspInfo);
}
