// The synchronisation sequence after a login (see login_sync.h).
#include "mdapi/data/login_sync.h"

#include <cstring>

#include "mdapi/protocol/line_protocol.h"
#include "support/log/apilog.h"
#include "support/strings/slist.h"
#include "support/util/safe_string.h"

int MdRunLoginSync(CMdDataMgr* dm, const char* tradingDay, const char* loginTime,
                   CMdReplyInfoField* rspInfo) {
    if (dm == nullptr) return kSyncFailCode;
    // A result of 0 ends the sequence here, so none of the steps below sends anything and rspInfo
    // keeps what the caller had in it.
    if (dm->QueryFront(tradingDay, loginTime) == 0) return 0;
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
        // The query's own result goes to the log and to the caller as the return value, while the
        // reply carries the fixed code: a step that returns 5 gives a return value of 5 and
        // ErrorCode 1.
        g_APILog.WriteLog(0, "[%d]%s:%d", dm->GetPoolId(), step.text, rc);
        if (rspInfo != nullptr) {
            std::memset(rspInfo, 0, sizeof(*rspInfo));
            rspInfo->ErrorCode = kSyncFailCode;
            SafeCopy(rspInfo->ErrorText, step.text, sizeof(rspInfo->ErrorText) - 1);
        }
        return rc;
    }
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
