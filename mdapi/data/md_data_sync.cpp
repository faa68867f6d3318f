// CMdDataMgr: the synchronisation queries after a login that fill the exchange
// table, the trading times, the server hash and the PA5457 flag (6250, 9901,
// 6038, 6030/6037). The instrument lists are in md_data_instr.cpp.
//
// Each query runs on the request thread; the tables lock themselves and the
// trading times are written through the locked setters. The clock rows name
// exchanges among the rows the running synchronisation listed (login_sync.h).
#include <cstring>

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/data/sync_query.h"
#include "mdapi/data/sync_text.h"
#include "mdapi/data/text_fields.h"
#include "mdapi/dict/api_dict_mgr.h"
#include "mdapi/protocol/sync_fields.h"
#include "support/log/apilog.h"

namespace {

// ShiftClock writes nothing for any other length, and its output needs one character more for the
// terminator, hence the nine-character text buffers below.
constexpr int kClockTextLength = 8;

struct SCodeClock {
    const char* code;
    EMdExchangeClock clock;
};

// Server exchange codes of the front query, and the exchange ids of the clock query.
constexpr SCodeClock kServerCodeClocks[] = {{"sfe", kClockShfe},    {"dce", kClockDce}, {"czce", kClockCzce},
                                            {"cffex", kClockCffex}, {"ine", kClockIne}, {"gfex", kClockGfex}};
constexpr SCodeClock kExchangeIdClocks[] = {{"SHFE", kClockShfe},   {"DCE", kClockDce}, {"CZCE", kClockCzce},
                                            {"CFFEX", kClockCffex}, {"INE", kClockIne}, {"GFEX", kClockGfex}};

// The comparison is case-sensitive, so "SHFE" is not found in the server code table. Without a
// match *out is left unset, so a caller must test the result before it uses the clock.
template <size_t N>
bool FindClock(const SCodeClock (&table)[N], const char* code, EMdExchangeClock* out) {
    for (const SCodeClock& row : table) {
        if (std::strcmp(row.code, code) == 0) {
            *out = row.clock;
            return true;
        }
    }
    return false;
}

// Exchange ids of the exchange list, by server exchange code (no dictionary).
struct SCodeId {
    const char* code;
    const char* id;
};
constexpr SCodeId kListExchangeIds[] = {{"sfe", "SHFE"}, {"dce", "DCE"}, {"czce", "CZCE"}, {"cffex", "CFFEX"},
                                        {"ine", "INE"},  {"sse", "SSE"}, {"szse", "SZSE"}, {"gfex", "GFEX"}};

// An unknown code gives an empty text rather than null, so the result can be copied directly and
// QueryExchanges can recognise the row by its empty ExchangeID.
const char* ListExchangeId(const char* serverCode) {
    for (const SCodeId& row : kListExchangeIds) {
        if (std::strcmp(row.code, serverCode) == 0) return row.id;
    }
    return "";
}

}  // namespace

// Trading day and login time are stored before anything is sent, so they stay set when the query
// fails or is refused. The rows then give each exchange's clock as an offset in seconds from that
// login time.
int CMdDataMgr::QueryFront(const char* tradingDay, const char* loginTime) {
    SetTradingDayAndLoginTime(tradingDay, loginTime);
    SMdTradingTimesField times;
    GetTradingTimes(&times);

    CSyncQuery q(*this, mdproto::kFrontQueryBufferSize);
    int rc = q.SendHead(mdproto::kFuncFrontQuery, "");
    if (rc != 0) return rc;
    // SendHead also returns 0 for a refused answer, so the refusal has to be tested separately
    // before any head field is read.
    if (!q.Accepted()) return q.RefusedResult();
    // The flag and the row count must be taken from the head now: each fetched row replaces the
    // content of Fields().
    SetPA5457Flag(
        std::strcmp(q.Fields().GetAt(mdproto::front::kHeadParams), mdproto::params::kPA5457Announced) == 0
            ? 1
            : 0);
    const int rows = q.RowCount(mdproto::kMaxExchangeRows);
    return q.FetchRows(rows, [&](CSList& f) {
        SZVFExchangeInfoField ex;
        std::memset(&ex, 0, sizeof(ex));
        CopyCut(ex.ServerExchCode, f.GetAt(mdproto::front::kServerExchCode));
        CopyCut(ex.MarketCode, f.GetAt(mdproto::front::kMarketCode));
        CopyCut(ex.AltCode, f.GetAt(mdproto::front::kAltCode));
        CopyCut(ex.ExchangeID,
                CZVFApiDictMgr::ConvertString(ex.ServerExchCode, CZVFApiDictMgr::kExchangeIdDict));
        EMdExchangeClock clock;
        // A code without a clock skips only the clock; the exchange itself is still added to the
        // table.
        if (FindClock(kServerCodeClocks, ex.ServerExchCode, &clock)) {
            char text[9];
            text[0] = '\0';
            // The shift starts from the login time, not from the clock set last, so rows do not
            // build on each other. Login time 09:00:00 with offset -5 gives 32400 - 5 = 32395
            // seconds, written as 08:59:55.
            ShiftClock(times.LoginTime, kClockTextLength, ParseInt(f.GetAt(mdproto::front::kClockOffset)),
                       text, sizeof(text));
            SetExchangeClock(clock, text);
        }
        // A record that cannot be stored is logged and the remaining rows are still fetched; the
        // query's result does not show it.
        if (!m_Exchanges.Add(&ex))
            g_APILog.WriteLog(0, "[%d]exchange %s not stored", q.Conn(), ex.MarketCode);
    });
}

int CMdDataMgr::QueryParams() {
    CSyncQuery q(*this, mdproto::kQueryBufferSize);
    int rc = q.SendHead(mdproto::kFuncServerParams, "");
    if (rc != 0) return rc;
    if (!q.Accepted()) return q.RefusedResult();
    // The hash is stored before the list is looked at, so a blank list does not prevent it.
    SetServerHash(HashText(q.Fields().GetAt(mdproto::params::kHashText)));
    const char* list = q.Fields().GetAt(mdproto::params::kKeyValues);
    // A blank list leaves the PA5457 flag as it was, for example as QueryFront set it. A list with
    // items but without the key clears it at the end.
    if (IsBlank(list)) return 0;
    // The first item of a key counts; only PA5457 is read.
    CSList items;
    items.Split(list, mdproto::params::kItemSeparator);
    for (int i = 0; i < items.GetCount(); ++i) {
        const char* item = items.GetAt(i);
        const char* eq = std::strchr(item, mdproto::params::kKeySeparator);
        // An item without a separator is all key; it can still match, and then sets the flag to 0
        // because it has no value.
        const size_t keyLen = eq != nullptr ? static_cast<size_t>(eq - item) : std::strlen(item);
        const size_t wantLen = std::strlen(mdproto::params::kPA5457Key);
        // The lengths are compared first because strncmp alone would also accept an item key that
        // is only a beginning of the wanted key.
        if (keyLen != wantLen || std::strncmp(item, mdproto::params::kPA5457Key, keyLen) != 0) continue;
        // The value ends at a further '=', as a split of the item at '=' gives it.
        bool yes = false;
        if (eq != nullptr) {
            const char* value = eq + 1;
            const char* end = std::strchr(value, mdproto::params::kKeySeparator);
            const size_t valueLen = end != nullptr ? static_cast<size_t>(end - value) : std::strlen(value);
            yes = valueLen == std::strlen(mdproto::params::kPA5457Yes) &&
                  std::strncmp(value, mdproto::params::kPA5457Yes, valueLen) == 0;
        }
        SetPA5457Flag(yes ? 1 : 0);
        return 0;
    }
    SetPA5457Flag(0);
    return 0;
}

// Unlike QueryFront, this takes the exchange id from the fixed list above, fills the exchange name
// and sets no clocks.
int CMdDataMgr::QueryExchanges() {
    CSyncQuery q(*this, mdproto::kQueryBufferSize);
    int rc = q.SendHead(mdproto::kFuncExchangeList, "");
    if (rc != 0) return rc;
    if (!q.Accepted()) return q.RefusedResult();
    const int rows = q.RowCount(mdproto::kMaxExchangeRows);
    return q.FetchRows(rows, [&](CSList& f) {
        SZVFExchangeInfoField ex;
        std::memset(&ex, 0, sizeof(ex));
        CopyCut(ex.MarketCode, f.GetAt(mdproto::exchanges::kMarketCode));
        CopyCut(ex.ExchangeName, f.GetAt(mdproto::exchanges::kName));
        CopyCut(ex.ServerExchCode, f.GetAt(mdproto::exchanges::kServerExchCode));
        CopyCut(ex.AltCode, f.GetAt(mdproto::exchanges::kAltCode));
        CopyCut(ex.ExchangeID, ListExchangeId(ex.ServerExchCode));
        // This return leaves only the row handler: the row has been fetched and is dropped, and
        // the loop goes on with the next one.
        if (ex.ExchangeID[0] == '\0' ||
            ParseInt(f.GetAt(mdproto::exchanges::kListed)) != mdproto::exchanges::kListedValue)
            return;
        if (!m_Exchanges.Add(&ex))
            g_APILog.WriteLog(0, "[%d]exchange %s not stored", q.Conn(), ex.MarketCode);
    });
}

int CMdDataMgr::QueryTimes() {
    CSyncQuery q(*this, mdproto::kQueryBufferSize);
    int rc = q.SendHead(mdproto::kFuncTradingTimes, "");
    if (rc != 0) return rc;
    if (!q.Accepted()) return q.RefusedResult();
    SetTradingDayAndLoginTime(q.Fields().GetAt(mdproto::times::kTradingDay),
                              q.Fields().GetAt(mdproto::times::kLoginTime));
    SMdTradingTimesField times;
    GetTradingTimes(&times);

    rc = q.SendHead(mdproto::kFuncExchangeClocks, "");
    if (rc != 0) return rc;
    if (!q.Accepted()) return q.RefusedResult();
    const int rows = q.RowCount(mdproto::kMaxExchangeRows);
    return q.FetchRows(rows, [&](CSList& f) {
        SZVFExchangeInfoField query;
        std::memset(&query, 0, sizeof(query));
        CopyCut(query.AltCode, f.GetAt(mdproto::times::kClockAltCode));
        SZVFExchangeInfoField ex;
        if (!m_Exchanges.FindRefreshedByAltCodeCopy(&query, &ex)) {
            // An exchange this front does not list (now): skip it, the other clocks still count.
            g_APILog.WriteLog(1, "[%d]clock of unknown exchange code %s skipped", q.Conn(), query.AltCode);
            return;
        }
        EMdExchangeClock clock;
        if (!FindClock(kExchangeIdClocks, ex.ExchangeID, &clock)) return;
        char text[9];
        text[0] = '\0';
        ShiftClock(times.LoginTime, kClockTextLength, ParseInt(f.GetAt(mdproto::times::kClockOffset)), text,
                   sizeof(text));
        SetExchangeClock(clock, text);
    });
}

// Removes the first decimal digit wherever it stands and keeps the rest: "a1b2" becomes "ab2". A
// text without digits comes back unchanged, and null gives an empty string.
std::string CMdDataMgr::DropFirstDigit(const char* text) {
    if (text == nullptr) return std::string();
    std::string s(text);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            s.erase(i, 1);
            break;
        }
    }
    return s;
}
