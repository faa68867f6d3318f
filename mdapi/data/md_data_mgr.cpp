// CMdDataMgr: construction, destruction and the locked accessors (see
// md_data_mgr.h). The address parsers live in address_parse.cpp.
#include "mdapi/data/md_data_mgr.h"

#include <cstring>

#include "mdapi/nameserver/japi.h"
#include "mdapi/section_guard.h"
#include "support/log/apilog.h"
#include "support/util/safe_string.h"

namespace {

// Copies src into the fixed field dst, at most its size minus one characters.
template <size_t N>
void CopyText(char (&dst)[N], const char* src) {
    // Emptied first, so an earlier, longer text does not survive if nothing is copied.
    dst[0] = '\0';
    SafeCopy(dst, src, N - 1);
}

// Copies src into out of size bytes (bounded, always terminated when size > 0).
void CopyOut(char* out, size_t size, const char* src) {
    // With a size of 0, size - 1 would wrap round to a huge bound, so this case must leave before
    // the copy.
    if (out == nullptr || size == 0) return;
    out[0] = '\0';
    SafeCopy(out, src, size - 1);
}

}  // namespace

CMdDataMgr::CMdDataMgr(CMdApiImpl* owner, const SMdInstanceInfoField& info)
    : m_Owner(owner),
      m_Info(info),
      m_Fronts(kFrontReserve),
      m_NameServers(kNsReserve),
      m_Exchanges(kExchangeReserve),
      m_Instruments(kRowReserve),
      m_Depth(kRowReserve),
      m_Quotes(kRowReserve),
      m_MdSets{CSpecificInstrTable(kRowReserve), CSpecificInstrTable(kRowReserve),
               CSpecificInstrTable(kRowReserve), CSpecificInstrTable(kRowReserve)},
      m_QuoteSets{CSpecificInstrTable(kRowReserve), CSpecificInstrTable(kRowReserve),
                  CSpecificInstrTable(kRowReserve), CSpecificInstrTable(kRowReserve)},
      m_MdExSets{CZVSpecificInstrTable(kRowReserve), CZVSpecificInstrTable(kRowReserve),
                 CZVSpecificInstrTable(kRowReserve), CZVSpecificInstrTable(kRowReserve)},
      m_QuoteExSets{CZVSpecificInstrTable(kRowReserve), CZVSpecificInstrTable(kRowReserve),
                    CZVSpecificInstrTable(kRowReserve), CZVSpecificInstrTable(kRowReserve)},
      m_SpareNumber(-1) {
    std::memset(&m_Udp, 0, sizeof(m_Udp));
    std::memset(&m_UserInfo, 0, sizeof(m_UserInfo));
    std::memset(&m_CurrentFront, 0, sizeof(m_CurrentFront));
    std::memset(&m_Unanswered, 0, sizeof(m_Unanswered));
    m_UnansweredSet = false;
    std::memset(&m_LoginInfo, 0, sizeof(m_LoginInfo));
    std::memset(&m_TradingTimes, 0, sizeof(m_TradingTimes));
    m_ServerHash = 0;
    std::memset(m_SpareText, 0, sizeof(m_SpareText));
}

CMdDataMgr::~CMdDataMgr() {
    // The front-discovery layer keeps this instance's name servers until the instance goes.
    if (GetSerial() != 0) JAPI_ForgetInstance(GetSerial());
    m_Fronts.Clear();
    m_NameServers.Clear();
    m_Exchanges.Clear();
    m_Instruments.Clear();
    m_Depth.Clear();
    m_Quotes.Clear();
    for (int i = 0; i < 4; ++i) {
        m_MdSets[i].Clear();
        m_QuoteSets[i].Clear();
        m_MdExSets[i].Clear();
        m_QuoteExSets[i].Clear();
    }
}

// ---- registration ----------------------------------------------------------------

void CMdDataMgr::SetUserInfo(const CMdUserInfoField* info) {
    if (info == nullptr) {
        g_APILog.WriteLog(1, "CMdDataMgr::SetUserInfo:NULL|");
        return;
    }
    CSectionGuard hold(m_Locks[kLockRegistration]);
    std::memcpy(&m_UserInfo, info, sizeof(m_UserInfo));
}

// The record is copied out under the lock, so a caller works on its own snapshot and never on the
// member. Like the other whole-record getters here, it writes to out without a null check.
void CMdDataMgr::GetUserInfo(CMdUserInfoField* out) {
    CSectionGuard hold(m_Locks[kLockRegistration]);
    std::memcpy(out, &m_UserInfo, sizeof(*out));
}

// Guarded by the registration lock, the same one as the user information.
SMdUdpSetting CMdDataMgr::GetUdpSetting() {
    CSectionGuard hold(m_Locks[kLockRegistration]);
    return m_Udp;
}

// ---- current front ----------------------------------------------------------------

void CMdDataMgr::SetCurrentFront(const SZVFFrontAddressField* front) {
    if (front == nullptr) return;
    CSectionGuard hold(m_Locks[kLockCurrentFront]);
    std::memcpy(&m_CurrentFront, front, sizeof(m_CurrentFront));
}

// Changes only host, port and proxy type; the other fields keep the values of the last
// SetCurrentFront.
void CMdDataMgr::SetCurrentFrontHost(const char* host, int port) {
    CSectionGuard hold(m_Locks[kLockCurrentFront]);
    CopyText(m_CurrentFront.Host, host);
    m_CurrentFront.Port = port;
    // Reset so that the proxy type of the previous front does not carry over to an address given
    // as host and port alone.
    m_CurrentFront.ProxyType = kFrontProxyNone;
}

void CMdDataMgr::GetCurrentFront(SZVFFrontAddressField* out) {
    CSectionGuard hold(m_Locks[kLockCurrentFront]);
    std::memcpy(out, &m_CurrentFront, sizeof(*out));
}

// ---- login information -------------------------------------------------------------

void CMdDataMgr::SetLoginInfo(const SMdLoginInfoField* info) {
    if (info == nullptr) {
        g_APILog.WriteLog(1, "CMdDataMgr::SetLoginInfo:NULL|");
        return;
    }
    // The copy and the formatting share one lock, so a reader never gets a new user id with the
    // credential text of the previous login.
    CSectionGuard hold(m_Locks[kLockLoginInfo]);
    std::memcpy(&m_LoginInfo, info, sizeof(m_LoginInfo));
    // The record may come with unterminated fields: terminate each before formatting.
    m_LoginInfo.BrokerId[sizeof(m_LoginInfo.BrokerId) - 1] = '\0';
    // A field that fills its whole array loses its last character to the terminator.
    m_LoginInfo.ProductText[sizeof(m_LoginInfo.ProductText) - 1] = '\0';
    m_LoginInfo.UserId[sizeof(m_LoginInfo.UserId) - 1] = '\0';
    m_LoginInfo.Password[sizeof(m_LoginInfo.Password) - 1] = '\0';
    // Built after the copy on purpose: whatever CredentialText the caller's record carried is
    // replaced. Broker "B1", product "P" and user "U7" give "B1|P|U7|" followed by the fourth
    // field.
    SafeSnprintf(m_LoginInfo.CredentialText, sizeof(m_LoginInfo.CredentialText), "%s|%s|%s|%s",
                 m_LoginInfo.BrokerId, m_LoginInfo.ProductText, m_LoginInfo.UserId, m_LoginInfo.Password);
}

void CMdDataMgr::GetLoginInfo(SMdLoginInfoField* out) {
    CSectionGuard hold(m_Locks[kLockLoginInfo]);
    std::memcpy(out, &m_LoginInfo, sizeof(*out));
}

void CMdDataMgr::GetCredentialText(char* out, size_t size) {
    CSectionGuard hold(m_Locks[kLockLoginInfo]);
    CopyOut(out, size, m_LoginInfo.CredentialText);
}

// ---- trading times and server hash -------------------------------------------------

void CMdDataMgr::GetTradingTimes(SMdTradingTimesField* out) {
    CSectionGuard hold(m_Locks[kLockTradingTimes]);
    std::memcpy(out, &m_TradingTimes, sizeof(*out));
}

// The array reference fixes the size at nine bytes, terminator included. The freshness checks of
// depth and for-quote records call this before they take a table mutex, so the trading-times lock
// is released before that mutex is held.
void CMdDataMgr::GetTradingDay(char (&out)[9]) {
    CSectionGuard hold(m_Locks[kLockTradingTimes]);
    std::memcpy(out, m_TradingTimes.TradingDay, sizeof(out));
}

// Replaces the whole record: the trading day, the login time and the exchange clocks set one by
// one before are overwritten too.
void CMdDataMgr::SetTradingTimes(const SMdTradingTimesField* times) {
    if (times == nullptr) return;
    CSectionGuard hold(m_Locks[kLockTradingTimes]);
    std::memcpy(&m_TradingTimes, times, sizeof(m_TradingTimes));
}

// Both texts change under one lock, so GetTradingTimes cannot return a new trading day with the
// login time of the old one. The exchange clocks are not touched.
void CMdDataMgr::SetTradingDayAndLoginTime(const char* tradingDay, const char* loginTime) {
    CSectionGuard hold(m_Locks[kLockTradingTimes]);
    CopyText(m_TradingTimes.TradingDay, tradingDay);
    CopyText(m_TradingTimes.LoginTime, loginTime);
}

// Each clock has its own text field, and a value outside the listed ones changes nothing.
void CMdDataMgr::SetExchangeClock(EMdExchangeClock clock, const char* text) {
    CSectionGuard hold(m_Locks[kLockTradingTimes]);
    switch (clock) {
        case kClockShfe:
            CopyText(m_TradingTimes.ShfeTime, text);
            break;
        case kClockDce:
            CopyText(m_TradingTimes.DceTime, text);
            break;
        case kClockCzce:
            CopyText(m_TradingTimes.CzceTime, text);
            break;
        case kClockCffex:
            CopyText(m_TradingTimes.CffexTime, text);
            break;
        case kClockIne:
            CopyText(m_TradingTimes.IneTime, text);
            break;
        case kClockGfex:
            CopyText(m_TradingTimes.GfexTime, text);
            break;
    }
}

// Shares the trading-times lock although the hash is not part of that record.
int32_t CMdDataMgr::GetServerHash() {
    CSectionGuard hold(m_Locks[kLockTradingTimes]);
    return m_ServerHash;
}

void CMdDataMgr::SetServerHash(int32_t hash) {
    CSectionGuard hold(m_Locks[kLockTradingTimes]);
    m_ServerHash = hash;
}

// ---- information block ---------------------------------------------------------------

bool CMdDataMgr::SetState(int32_t state) {
    CSectionGuard hold(m_Locks[kLockState]);
    if (!MdIsStateMoveAllowed(m_Info.State, state)) return false;
    m_Info.State = state;
    // A login opens a new session: its lines are the program's again.
    if (state == kMdStateLoggedIn) {
        m_SessionEnded.store(false, std::memory_order_release);
        m_LinkEnded.store(false, std::memory_order_release);
    }
    return true;
}

void CMdDataMgr::EndSession() {
    CSectionGuard hold(m_Locks[kLockState]);
    m_LostSessionLines.store(0, std::memory_order_relaxed);
    m_SessionEnded.store(true, std::memory_order_release);
    m_LinkEnded.store(true, std::memory_order_release);
}

void CMdDataMgr::NoteLinkOpened() { m_LinkEnded.store(false, std::memory_order_release); }

bool CMdDataMgr::MoveState(int32_t from, int32_t to) {
    CSectionGuard hold(m_Locks[kLockState]);
    if (m_Info.State != from) return false;
    m_Info.State = to;
    return true;
}

int32_t CMdDataMgr::GetState() {
    CSectionGuard hold(m_Locks[kLockState]);
    return m_Info.State;
}

void CMdDataMgr::SetLoginAnswerText(const char* text) {
    // An empty or null text keeps the previous one, so a login answer with a blank field does not
    // erase what is stored.
    if (text == nullptr || text[0] == '\0') return;
    CSectionGuard hold(m_Locks[kLockAnswerText]);
    CopyText(m_Info.LoginAnswerText, text);
}

void CMdDataMgr::GetLoginAnswerText(char* out, size_t size) {
    CSectionGuard hold(m_Locks[kLockAnswerText]);
    CopyOut(out, size, m_Info.LoginAnswerText);
}

// The flag and the answer text share a lock, but the state in the same block has its own. No
// single lock covers m_Info, so a copy of the whole block would need both.
void CMdDataMgr::SetPA5457Flag(int32_t flag) {
    CSectionGuard hold(m_Locks[kLockAnswerText]);
    m_Info.PA5457Flag = flag;
}

int32_t CMdDataMgr::GetPA5457Flag() {
    CSectionGuard hold(m_Locks[kLockAnswerText]);
    return m_Info.PA5457Flag;
}

// ---- tables ------------------------------------------------------------------------

CExchangeInfoTable* CMdDataMgr::GetExchangeTable() {
    CSectionGuard hold(m_Locks[kLockExchangeTable]);
    return &m_Exchanges;
}

CInstrumentInfoTable* CMdDataMgr::GetInstrumentTable() {
    CSectionGuard hold(m_Locks[kLockInstrumentTable]);
    return &m_Instruments;
}

// A set's address is fixed for the life of the data manager: no lock (see the header).
#define ZV_SET_GETTER(Type, Name, Sets, Lock, Index) \
    Type* CMdDataMgr::Name() { return &Sets[Index]; }
ZV_SET_GETTER(CSpecificInstrTable, GetMdRequestedTable, m_MdSets, kLockMdSets, 0)
ZV_SET_GETTER(CSpecificInstrTable, GetMdAnswerTable, m_MdSets, kLockMdSets, 1)
ZV_SET_GETTER(CSpecificInstrTable, GetMdSubscribedTable, m_MdSets, kLockMdSets, 2)
ZV_SET_GETTER(CSpecificInstrTable, GetMdResultTable, m_MdSets, kLockMdSets, 3)
ZV_SET_GETTER(CSpecificInstrTable, GetQuoteRequestedTable, m_QuoteSets, kLockQuoteSets, 0)
ZV_SET_GETTER(CSpecificInstrTable, GetQuoteAnswerTable, m_QuoteSets, kLockQuoteSets, 1)
ZV_SET_GETTER(CSpecificInstrTable, GetQuoteSubscribedTable, m_QuoteSets, kLockQuoteSets, 2)
ZV_SET_GETTER(CSpecificInstrTable, GetQuoteResultTable, m_QuoteSets, kLockQuoteSets, 3)
ZV_SET_GETTER(CZVSpecificInstrTable, GetMdExRequestedTable, m_MdExSets, kLockMdExSets, 0)
ZV_SET_GETTER(CZVSpecificInstrTable, GetMdExAnswerTable, m_MdExSets, kLockMdExSets, 1)
ZV_SET_GETTER(CZVSpecificInstrTable, GetMdExSubscribedTable, m_MdExSets, kLockMdExSets, 2)
ZV_SET_GETTER(CZVSpecificInstrTable, GetMdExResultTable, m_MdExSets, kLockMdExSets, 3)
ZV_SET_GETTER(CZVSpecificInstrTable, GetQuoteExRequestedTable, m_QuoteExSets, kLockQuoteExSets, 0)
ZV_SET_GETTER(CZVSpecificInstrTable, GetQuoteExAnswerTable, m_QuoteExSets, kLockQuoteExSets, 1)
ZV_SET_GETTER(CZVSpecificInstrTable, GetQuoteExSubscribedTable, m_QuoteExSets, kLockQuoteExSets, 2)
ZV_SET_GETTER(CZVSpecificInstrTable, GetQuoteExResultTable, m_QuoteExSets, kLockQuoteExSets, 3)
#undef ZV_SET_GETTER

CSectionLock& CMdDataMgr::SetGroupLock(EMdSetGroup group) {
    switch (group) {
        case kSetGroupQuote:
            return m_Locks[kLockQuoteSets];
        case kSetGroupMdEx:
            return m_Locks[kLockMdExSets];
        case kSetGroupQuoteEx:
            return m_Locks[kLockQuoteExSets];
        case kSetGroupMd:
            break;
    }
    return m_Locks[kLockMdSets];
}

bool CMdDataMgr::GetInstrumentCode(const char* exchange, const char* instrument, char* out, size_t size) {
    // The look-up reads only the two key fields of the query.
    SZVFInstrInfoField query;
    CopyText(query.ExchangeID, exchange);
    CopyText(query.InstrumentID, instrument);
    // The code is copied inside the callback, while the row is being read, so no pointer into the
    // table outlives the look-up.
    const bool found = m_Instruments.ReadWithFallback(
        &query, [out, size](const SZVFInstrInfoField& row) { CopyOut(out, size, row.ExchInstrCode); });
    // A miss empties out, so the caller does not go on with an old code left in its buffer.
    if (!found) CopyOut(out, size, "");
    return found;
}

bool CMdDataMgr::GetExchangeId(const char* marketCode,
                               char (&out)[sizeof(SZVFExchangeInfoField::ExchangeID)]) {
    // The look-up reads only the key field of the query.
    SZVFExchangeInfoField query;
    CopyText(query.MarketCode, marketCode);
    // Unlike GetInstrumentCode, a miss leaves out as it was, so the caller must check the result
    // before using it. The array type of out has the size of ExchangeID, which makes the
    // fixed-size copy fit.
    return m_Exchanges.FindRead(
        &query, [&out](const SZVFExchangeInfoField& row) { std::memcpy(out, row.ExchangeID, sizeof(out)); });
}

// Drops what belongs to the current connection's data, while the exchange and instrument tables
// stay loaded. With the stored depth and for-quote records gone, the next record of a key is
// accepted as a first one if its trading day matches. The four group locks are taken one after
// another and never nested, so this method imposes no order between them; another thread may see
// one group cleared and the next not yet.
void CMdDataMgr::ClearMarketTables() {
    m_Depth.Clear();
    m_Quotes.Clear();
    {
        CSectionGuard hold(m_Locks[kLockMdSets]);
        for (auto& set : m_MdSets) set.Clear();
        // Cleared under the same lock as the sets, so a notification of this group sees both
        // before or both after. A message still waiting with a tag then finds no rows and reports
        // an empty result.
        m_MdKept.Clear();
    }
    {
        CSectionGuard hold(m_Locks[kLockQuoteSets]);
        for (auto& set : m_QuoteSets) set.Clear();
        m_QuoteKept.Clear();
    }
    {
        CSectionGuard hold(m_Locks[kLockMdExSets]);
        for (auto& set : m_MdExSets) set.Clear();
        m_MdExKept.Clear();
    }
    {
        CSectionGuard hold(m_Locks[kLockQuoteExSets]);
        for (auto& set : m_QuoteExSets) set.Clear();
        m_QuoteExKept.Clear();
    }
}

// ---- spare state ---------------------------------------------------------------------

void CMdDataMgr::SetSpareText(const char* text) {
    CSectionGuard hold(m_Locks[kLockSpare]);
    CopyText(m_SpareText, text);
}

void CMdDataMgr::GetSpareText(char* out, size_t size) {
    CSectionGuard hold(m_Locks[kLockSpare]);
    CopyOut(out, size, m_SpareText);
}

void CMdDataMgr::SetSpareNumber(int32_t value) {
    CSectionGuard hold(m_Locks[kLockSpare]);
    m_SpareNumber = value;
}

// Returns -1 until SetSpareNumber has been called.
int32_t CMdDataMgr::GetSpareNumber() {
    CSectionGuard hold(m_Locks[kLockSpare]);
    return m_SpareNumber;
}
