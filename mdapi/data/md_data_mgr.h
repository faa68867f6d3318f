// CMdDataMgr: the per-instance data manager.
//
// Everything an API instance knows besides the caller's objects: the
// information block (serial, pool id, login state, server parameters), the
// registered fronts and name servers, the front chosen for the next login, the
// user information for front discovery, the login information with its
// credential text, the trading day and exchange clocks, the server hash, the
// exchange and instrument tables, the last accepted depth and for-quote record
// of every instrument, and the sixteen instrument sets of the subscription
// bookkeeping (22 tables). CMdApiImpl creates it and shares it through CRefPtr
// with its extension object, the worker threads and the UDP receive thread; it
// ends with the last reference.
//
// Thread-safety: callable from every thread. Scalar and record state is read
// and written only under the group lock named at each member; readers get
// copies taken under the lock, never pointers into a record that a login may
// rewrite. Tables are reached through their getters and locked by their own
// mutex (indexed_table.h). Lock order: at most one group lock at a time here,
// and a group lock before a table mutex, never the reverse. Only the caller's
// callbacks, which the subscription results run under a set group's lock, may
// take further locks through the API calls they make (all locks are recursive).
//
// The operations of front selection, of the synchronisation queries after login
// and of market-data acceptance and the subscription sets are declared here and
// defined by their own source files (see the sections below).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mdapi/data/address_records.h"
#include "mdapi/data/kept_results.h"
#include "mdapi/data/sync_records.h"
#include "mdapi/md_instance_info.h"
#include "zvmdapi/mdapi.h"
#include "mdapi/tables/address_tables.h"
#include "mdapi/tables/exchange_table.h"
#include "mdapi/tables/instr_set_tables.h"
#include "mdapi/tables/instrument_table.h"
#include "mdapi/tables/market_tables.h"
#include "support/sync/mutex_event.h"
#include "support/sync/section_lock.h"
#include "support/thread/thread_annotations.h"

class CMdApiImpl;
struct SZVFMsgField;
struct SZVFSwitchListField;

// The UDP feed that a front with the scheme "udp" registered.
struct SMdUdpSetting {
    uint8_t Enabled;  // 1 once a "udp" front was registered
    uint32_t Port;    // the port of the last "udp" front registered
    // [udp feed] The host of that front, kept as registered; the UDP receive thread does not use it
    // (it listens on every local address and hears any sender).
    char Host[68];
};

// The group locks. 0 to 10 are the locks the threads of the API core know by
// number; 11 and 12 guard the trading times, the server hash, the UDP setting
// and the user info, which other threads read while they are written.
enum EMdGroupLock : int {
    kLockCurrentFront = 0,
    kLockLoginInfo = 1,
    kLockMdSets = 2,           // market-data group's four sets
    kLockExchangeTable = 3,    // the exchange table getter
    kLockInstrumentTable = 4,  // the instrument table getter
    kLockState = 5,            // State of the information block
    kLockAnswerText = 6,       // LoginAnswerText and PA5457Flag of the information block
    kLockMdExSets = 7,         // market-data-with-exchange group's sets
    kLockQuoteSets = 8,        // for-quote group's sets
    kLockQuoteExSets = 9,      // for-quote-with-exchange group's sets
    kLockSpare = 10,           // the spare text and number
    kLockTradingTimes = 11,    // trading times and server hash
    kLockRegistration = 12,    // UDP setting and user info
    kGroupLockCount = 13
};

// The four groups of instrument sets and their message types.
enum EMdSetGroup : int {
    kSetGroupMd = 0,       // 54591, 54592; CSpecificInstrTable; lock 2
    kSetGroupQuote = 1,    // 54593, 54594; CSpecificInstrTable; lock 8
    kSetGroupMdEx = 2,     // 54595, 54596; CZVSpecificInstrTable; lock 7
    kSetGroupQuoteEx = 3,  // 54597, 54598; CZVSpecificInstrTable; lock 9
};

// The exchange clocks of the trading times.
enum EMdExchangeClock : int { kClockShfe, kClockDce, kClockCzce, kClockCffex, kClockIne, kClockGfex };

class CMdDataMgr {
  public:
    static constexpr int kFrontReserve = 5;
    static constexpr int kNsReserve = 5;
    static constexpr int kExchangeReserve = 10;
    static constexpr int kRowReserve = 500;  // instruments, depth, for-quote, every set
    static constexpr size_t kSpareTextSize = 256;
    static constexpr size_t kMaxAnswerText = 400;

    // owner: the instance that creates it (not owned; may be null in tests).
    // info: the information block the instance manager built; the data manager
    // keeps its own copy (GetInstanceInfo), so a worker that still holds the data
    // manager can read it after the instance is gone.
    CMdDataMgr(CMdApiImpl* owner, const SMdInstanceInfoField& info);
    // Clears all 22 tables (deleting their rows), then destroys the members.
    virtual ~CMdDataMgr();
    CMdDataMgr(const CMdDataMgr&) = delete;
    CMdDataMgr& operator=(const CMdDataMgr&) = delete;

    CMdApiImpl* GetOwner() const { return m_Owner; }
    // The information block. Serial and PoolId are fixed; State, LoginAnswerText and
    // PA5457Flag go through the accessors below.
    SMdInstanceInfoField* GetInstanceInfo() { return &m_Info; }
    uint32_t GetSerial() const { return m_Info.Serial; }
    int GetPoolId() const { return m_Info.PoolId; }

    // ---- registration (the caller's thread; RegisterFront, RegisterNameServer and
    // RegisterUserInfo of the API instance call exactly these) -------------------
    // Parse an address text (address_parse.cpp) and store the front or name server,
    // overwriting one registered before with the same text. A "udp" front stores no
    // front but sets the UDP setting. A null address is ignored with a level-1 line.
    void ParseFront(const char* address);
    void ParseNameServer(const char* address);
    // Copies the whole record; null is ignored with a level-1 line.
    void SetUserInfo(const CMdUserInfoField* info);
    void GetUserInfo(CMdUserInfoField* out);
    SMdUdpSetting GetUdpSetting();

    // ---- current front (lock 0) ------------------------------------------------
    void SetCurrentFront(const SZVFFrontAddressField* front);
    // Sets host (at most 67 characters) and port and proxy type 0; the other fields keep
    // what they held (front discovery).
    void SetCurrentFrontHost(const char* host, int port);
    void GetCurrentFront(SZVFFrontAddressField* out);

    // ---- login information (lock 1) --------------------------------------------
    // Copies the record and rewrites its credential text as "%s|%s|%s|%s" of broker,
    // product text, user and password (at most 128 characters).
    void SetLoginInfo(const SMdLoginInfoField* info);
    void GetLoginInfo(SMdLoginInfoField* out);
    // The credential text (fields 4 to 7 of every request line) into out of size bytes.
    void GetCredentialText(char* out, size_t size);

    // ---- trading times and server hash (lock 11) --------------------------------
    void GetTradingTimes(SMdTradingTimesField* out);
    // The trading day (8 characters at most) into out.
    void GetTradingDay(char (&out)[9]);
    void SetTradingTimes(const SMdTradingTimesField* times);
    // Each text is cut to 8 characters; a null text stores an empty one.
    void SetTradingDayAndLoginTime(const char* tradingDay, const char* loginTime);
    void SetExchangeClock(EMdExchangeClock clock, const char* text);
    int32_t GetServerHash();
    void SetServerHash(int32_t hash);

    // ---- information block ------------------------------------------------------
    // Lock 5. Applies MdIsStateMoveAllowed: returns false (state unchanged) for a move the
    // rule forbids.
    bool SetState(int32_t state);
    // Lock 5. Moves the state to `to` only when it is `from`; true when it moved.
    bool MoveState(int32_t from, int32_t to);
    int32_t GetState();
    // The end of the current session's link (the event thread's disconnect): until a login sets
    // state 4 again, every pushed line that still arrives is of the lost session and dropped.
    // EndSession also restarts the count of such lines; CountLostSessionLine adds one and
    // returns the count. Any thread.
    void EndSession();
    bool SessionEnded() const { return m_SessionEnded.load(std::memory_order_acquire); }
    // Whether the end of the current link has been reported: set by EndSession, cleared when a
    // login opens a new link (NoteLinkOpened, before its synchronisation) or sets state 4, so a
    // link lost during a later login's synchronisation is reported although its lines, until
    // state 4, still count as the lost session's. Any thread.
    void NoteLinkOpened();
    bool LinkEnded() const { return m_LinkEnded.load(std::memory_order_acquire); }
    uint64_t CountLostSessionLine() { return m_LostSessionLines.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint64_t LostSessionLines() const { return m_LostSessionLines.load(std::memory_order_relaxed); }
    // Lock 6. Does nothing for a null or empty text; else copies at most 400 characters.
    void SetLoginAnswerText(const char* text);
    void GetLoginAnswerText(char* out, size_t size);
    void SetPA5457Flag(int32_t flag);
    int32_t GetPA5457Flag();

    // ---- tables -----------------------------------------------------------------
    // Table getters return the table's address (valid for the data manager's life); the
    // caller works through the table's own operations and mutex.
    CFrontAddressTable* GetFrontTable() { return &m_Fronts; }
    CNsAddressTable* GetNsTable() { return &m_NameServers; }
    CExchangeInfoTable* GetExchangeTable();      // lock 3
    CInstrumentInfoTable* GetInstrumentTable();  // lock 4
    CDepthMarketDataTable* GetDepthTable() { return &m_Depth; }
    CQuoteDataTable* GetQuoteTable() { return &m_Quotes; }
    // The sixteen sets. Their addresses never change and each table locks itself, so the
    // getters take no lock: a reader (the UDP feed, a subscribe call) never waits for a
    // group operation. An operation over several steps holds SetGroupLock.
    CSpecificInstrTable* GetMdRequestedTable();
    CSpecificInstrTable* GetMdAnswerTable();
    CSpecificInstrTable* GetMdSubscribedTable();
    CSpecificInstrTable* GetMdResultTable();
    CSpecificInstrTable* GetQuoteRequestedTable();
    CSpecificInstrTable* GetQuoteAnswerTable();
    CSpecificInstrTable* GetQuoteSubscribedTable();
    CSpecificInstrTable* GetQuoteResultTable();
    CZVSpecificInstrTable* GetMdExRequestedTable();
    CZVSpecificInstrTable* GetMdExAnswerTable();
    CZVSpecificInstrTable* GetMdExSubscribedTable();
    CZVSpecificInstrTable* GetMdExResultTable();
    CZVSpecificInstrTable* GetQuoteExRequestedTable();
    CZVSpecificInstrTable* GetQuoteExAnswerTable();
    CZVSpecificInstrTable* GetQuoteExSubscribedTable();
    CZVSpecificInstrTable* GetQuoteExResultTable();

    // A group lock, for an operation that must hold it over several steps (the
    // reconciliation and the result notification hold their group's set lock).
    CSectionLock& GroupLock(EMdGroupLock lock) ZV_RETURN_CAPABILITY(m_Locks[lock]) { return m_Locks[lock]; }
    // The set lock of a group.
    CSectionLock& SetGroupLock(EMdSetGroup group);
    // Signalled after each call into the front-discovery library (front selection).
    CMutexEvent& GetDiscoveryEvent() { return m_DiscoveryEvent; }

    // The exchange instrument code of the instrument (instrument table, exact key then
    // the fall-back by instrument id), copied into out of size bytes under the table
    // mutex. false (out empty) when no row holds the instrument.
    bool GetInstrumentCode(const char* exchange, const char* instrument, char* out, size_t size);

    // The exchange id of the exchange table's row for marketCode (the whole key), copied
    // into out under the table mutex: the one field of the row a market-data line needs.
    // false (out unchanged) when no row has that market code.
    bool GetExchangeId(const char* marketCode, char (&out)[sizeof(SZVFExchangeInfoField::ExchangeID)]);

    // Empties the depth table, the for-quote table, and the four sets and the kept results
    // of every group, each group's under that group's lock. Leaves fronts, name servers,
    // exchanges, instruments, the current front and the trading times alone.
    void ClearMarketTables();

    // Spare text and number (lock 10); nothing in the library uses them. The text getter
    // copies into out of size bytes under the lock, as every other getter here does.
    void SetSpareText(const char* text);
    void GetSpareText(char* out, size_t size);
    void SetSpareNumber(int32_t value);
    int32_t GetSpareNumber();

    // ---- front selection (defined with front selection) --------------------------
    int InitNameService();
    // Chooses a front: the fronts that the name servers list, in their order, then the
    // registered fronts, in registration order, each probed on the probe connection until one
    // answers. After NoteFrontUnanswered the walk starts behind that front and comes round to it
    // last. Name servers registered since the layer last got the list are handed to it first.
    // stopFlag (may be NULL): a non-zero word ends a probe in progress, and the selection then
    // queues no retry. Connection thread only.
    void SelectFront(std::uint32_t* stopFlag = nullptr);
    void ExitNameService();
    // The current front did not answer a login (no connection, no handshake or login answer):
    // the next selection moves past it. Any thread.
    void NoteFrontUnanswered();

    // ---- synchronisation queries after login (defined with the queries) ----------
    // Request thread only; lines go through MdSendLine (mdapi/protocol/line_sender.h) on the
    // pool id's connection. Each returns 0 on success; a negative sender code at once on a
    // failed line (rows stored before stay); for a head answer other than "Y" its field 4, or
    // 1 when that is blank or 0 (a refused 6168 alone is no failure). login_sync.h runs them
    // in their order with the failure texts. md_data_sync.cpp, md_data_instr.cpp.
    int QueryFront(const char* tradingDay, const char* loginTime);
    int QueryParams();
    int QueryExchanges();
    int QueryTimes();
    int QueryInstruments();
    static std::string DropFirstDigit(const char* text);

    // ---- market-data acceptance and subscription sets (defined with them) --------
    // Accept*: event thread only; true when the record is to be delivered (it is then stored),
    // false for a null, stale or other-trading-day record (md_data_accept.cpp).
    // ReconcileInstrSets / NotifyInstrSetResult: kinds, rules and results in instr_sets.h
    // (md_data_sets.cpp).
    bool AcceptDepthMarketData(const SZVFMarketDataField* record);
    bool AcceptQuote(const SZVFQuoteDataField* record);
    static bool BookChanged(const SZVFMarketDataField* stored, const SZVFMarketDataField* incoming);
    void ReconcileInstrSets(EMdSetGroup group, int kind);
    void NotifyInstrSetResult(EMdSetGroup group, const SZVFMsgField* message);
    // ReconcileInstrSets, then a copy of the group's result set kept under a new tag (never 0)
    // for the one message that reports it (SetInstrResultTag, instr_sets.h): requests in flight
    // at once each keep their own result. Request thread.
    uint32_t KeepInstrSetResult(EMdSetGroup group, int kind);
    // Frees the result kept for the message (its tag; none: nothing) when the message is
    // reported without NotifyInstrSetResult (a refusal the reply thread reports itself), so
    // that every kept result goes with its request. Reply thread.
    void ForgetInstrSetResult(EMdSetGroup group, const SZVFMsgField* message);
    // The kept results of a group (md_data_sets.cpp), only under the group's set lock:
    // KeptIdResults for the groups without exchange, KeptExResults for the two with it.
    CKeptInstrResults<ZorvantaAPI::CMdSpecificInstrumentField>& KeptIdResults(EMdSetGroup group) {
        return group == kSetGroupQuote ? m_QuoteKept : m_MdKept;
    }
    CKeptInstrResults<ZorvantaAPI::CZVSpecificInstrumentField>& KeptExResults(EMdSetGroup group) {
        return group == kSetGroupQuoteEx ? m_QuoteExKept : m_MdExKept;
    }

  private:
    // Front selection's steps (md_front_select.cpp). HandOverNameServers gives the layer the
    // registered name servers (JAPI_InitInstanceOf) and returns its result; AskNameServers fills
    // list and returns how many listed fronts it holds (0 after a failure or an empty list, which
    // it logs); ProbeFronts walks the listed and the registered fronts and sets the current front
    // of the first that answers; TakeUnanswered gives and clears the front that did not answer.
    int HandOverNameServers();
    int AskNameServers(SZVFSwitchListField* list);
    bool ProbeFronts(const SZVFNsHostField* listed, int nListed, std::uint32_t* stopFlag);
    bool TakeUnanswered(SZVFNsHostField* out);

    CMdApiImpl* const m_Owner;
    SMdInstanceInfoField m_Info;           // State: lock 5; LoginAnswerText, PA5457Flag: lock 6
    SMdUdpSetting m_Udp ZV_GUARDED_BY(m_Locks[kLockRegistration]);
    CMdUserInfoField m_UserInfo ZV_GUARDED_BY(m_Locks[kLockRegistration]);
    SZVFFrontAddressField m_CurrentFront ZV_GUARDED_BY(m_Locks[kLockCurrentFront]);
    // The front that did not answer a login, for the next selection to move past; valid while
    // m_UnansweredSet. Lock 0 (kLockCurrentFront).
    SZVFNsHostField m_Unanswered;
    bool m_UnansweredSet;
    // Name servers in the list last handed to the front-discovery layer (connection thread, and
    // Init's InitNameService before any selection).
    std::atomic<int> m_NsHandedOver{0};
    SMdLoginInfoField m_LoginInfo ZV_GUARDED_BY(m_Locks[kLockLoginInfo]);
    SMdTradingTimesField m_TradingTimes ZV_GUARDED_BY(m_Locks[kLockTradingTimes]);
    int32_t m_ServerHash ZV_GUARDED_BY(m_Locks[kLockTradingTimes]);

    CFrontAddressTable m_Fronts;
    CNsAddressTable m_NameServers;
    CExchangeInfoTable m_Exchanges;
    CInstrumentInfoTable m_Instruments;
    CDepthMarketDataTable m_Depth;
    CQuoteDataTable m_Quotes;
    // Per group: requested, answer, subscribed, result.
    CSpecificInstrTable m_MdSets[4];         // lock 2
    CSpecificInstrTable m_QuoteSets[4];      // lock 8
    CZVSpecificInstrTable m_MdExSets[4];     // lock 7
    CZVSpecificInstrTable m_QuoteExSets[4];  // lock 9
    // Results reconciled and not reported yet, each under its group's lock.
    CKeptInstrResults<ZorvantaAPI::CMdSpecificInstrumentField> m_MdKept;
    CKeptInstrResults<ZorvantaAPI::CMdSpecificInstrumentField> m_QuoteKept;
    CKeptInstrResults<ZorvantaAPI::CZVSpecificInstrumentField> m_MdExKept;
    CKeptInstrResults<ZorvantaAPI::CZVSpecificInstrumentField> m_QuoteExKept;
    std::atomic<uint32_t> m_LastResultTag{0};
    std::atomic<bool> m_SessionEnded{false};      // set by EndSession, cleared by SetState(4)
    std::atomic<bool> m_LinkEnded{false};         // set by EndSession, cleared by NoteLinkOpened, SetState(4)
    std::atomic<uint64_t> m_LostSessionLines{0};  // since the last EndSession

    CSectionLock m_Locks[kGroupLockCount];
    CMutexEvent m_DiscoveryEvent;
    char m_SpareText[kSpareTextSize] ZV_GUARDED_BY(m_Locks[kLockSpare]);
    int32_t m_SpareNumber ZV_GUARDED_BY(m_Locks[kLockSpare]);
};
