// Public interface of the futures market-data client library.
//
// A program obtains an API object only through CMdApi::CreateMdApi, registers fronts (or name
// servers), a callback object and optionally user information, calls Init, logs in with
// ReqUserLogin and subscribes. Every callback arrives on one of the library's worker threads.
// An object ends only through Release, which must not be called from inside a callback.
//
// This header is self-contained: a caller compiles against it alone, and it needs no more than a
// freestanding compiler provides (<stdint.h>). It compiles in GCC's and in Visual C++'s ABI, with
// the same record layouts and virtual slots in both. Only what it declares is exported from the
// shared library.
//
// Records: plain data, natural alignment, little-endian. Character fields are fixed-size GBK
// texts of at most their size minus one characters, always terminated; longer texts are cut.
// A double field without a value holds the largest double (1.7976931348623157e308).
// Records handed to callbacks belong to the library and are valid only during the call.
//
// Thread-safety: calls on one API object may come from any caller thread; callbacks come on
// the library's threads. Register the callback objects before Init.
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#if defined(ZV_BUILDING_LIBRARY) || defined(ZV_MDAPI_STATIC)
// The DLL's exports are listed in its module-definition file; programs that link the library's
// objects directly (the tests) import nothing.
#define ZV_MDAPI_EXPORT
#define ZV_MDAPI_FUNCTION
#elif defined(_MSC_VER)
// A program in the Visual C++ ABI imports the static functions alone (the DLL exports them under
// their Visual C++ names too); the classes' tables and type information inside the DLL are the
// GNU ABI's, so nothing of the classes themselves is imported.
#define ZV_MDAPI_EXPORT
#define ZV_MDAPI_FUNCTION __declspec(dllimport)
#else
#define ZV_MDAPI_EXPORT __declspec(dllimport)
#define ZV_MDAPI_FUNCTION
#endif
// The callback interfaces: the program's own classes derive from them and nothing of theirs is
// taken from the DLL (their inline members and tables are the program's).
#define ZV_MDAPI_SPI
#else
#define ZV_MDAPI_EXPORT __attribute__((visibility("default")))
#define ZV_MDAPI_FUNCTION
#define ZV_MDAPI_SPI ZV_MDAPI_EXPORT
#endif

// ---------------------------------------------------------------------------------------------
// Boundary records
// ---------------------------------------------------------------------------------------------

// Result of every reply callback.
struct CMdReplyInfoField {
    int32_t ErrorCode;    // 0 success; else a server, transport or library code (1: library failure)
    char ErrorText[256];  // "正确" on success, else the text of the failure
};

// Argument of ReqUserLogin; copied whole into the login message.
struct CMdLoginRequestField {
    char Text1[9];         // logged only
    char BrokerId[11];     // broker
    char UserId[16];       // user (customer number)
    char Password[41];     // never logged in clear
    char ProductName[11];  // non-empty: product text "other#<ProductName>", else "other#ZVF"
    char Text2[11];        // logged only
    char Text3[11];        // logged only
    char MacAddress[41];   // empty: filled with the terminal's MAC address when the link opens
    char Text4[41];        // logged only
    char IpAddress[104];   // empty: filled with the terminal's IP address when the link opens
    char LoginText[512];   // free text carried in the login line
};

// Argument of OnRspUserLogin (null on failure).
struct CMdLoginReplyField {
    char TradingDay[9];
    char LoginTime[9];
    char BrokerId[11];  // left empty
    char UserId[16];
    char SystemName[41];
    int32_t ServerHash;  // 0 when the server parameters were not queried
    int32_t Reserved1;   // always 0
    char Text1[13];      // left empty
    char ShfeTime[9];
    char DceTime[9];
    char CzceTime[9];
    char CffexTime[9];
    char IneTime[9];
    char GfexTime[9];
};

// Argument of ReqUserLogout, handed back in OnRspUserLogout.
struct CMdLogoutField {
    char BrokerId[11];
    char UserId[16];
};

// Argument of RegisterUserInfo; used for front discovery through name servers.
struct CMdUserInfoField {
    char BrokerId[11];
    char UserId[16];
    char NameServiceOption;
};

// Argument of CZVYorMdApi::ReqZVEMailLogin.
struct CMdEMailLoginField {
    char BrokerId[11];
    char EMailAddress[101];
    char Password[41];  // never logged in clear
    char Text1[11];
    char Text2[11];
    char Text3[41];
    char Text4[68];
};

// Depth market data for OnRtnDepthMarketData.
struct SZVFMarketDataField {
    char TradingDay[9];
    char InstrumentID[81];
    char ExchangeID[9];
    char InstrumentCode[31];
    double Price1;
    double Price2;
    double Price3;
    double Price4;
    double Price5;
    double Price6;
    double Price7;
    int32_t Volume;
    double Turnover;
    double Quantity;  // an integer count carried as a double
    double Price8;
    double Price9;
    double Price10;
    double Price11;
    double Price12;
    double Price13;
    char UpdateTime[9];  // "HH:MM:SS"
    int32_t UpdateMillisec;
    double BidPrice1;
    int32_t BidVolume1;
    double AskPrice1;
    int32_t AskVolume1;
    double BidPrice2;
    int32_t BidVolume2;
    double AskPrice2;
    int32_t AskVolume2;
    double BidPrice3;
    int32_t BidVolume3;
    double AskPrice3;
    int32_t AskVolume3;
    double BidPrice4;
    int32_t BidVolume4;
    double AskPrice4;
    int32_t AskVolume4;
    double BidPrice5;
    int32_t BidVolume5;
    double AskPrice5;
    int32_t AskVolume5;
    double AveragePrice;
    int32_t FeedNumber;
};

// For-quote data for OnRtnQuoteData.
struct SZVFQuoteDataField {
    char TradingDay[9];
    char InstrumentID[81];  // without the leading '$' of the line
    char ForQuoteNumber[21];
    char ForQuoteTime[9];
    char SpareText[9];  // left empty
    char ExchangeID[9];
    int32_t FeedNumber;
};

static_assert(sizeof(CMdReplyInfoField) == 260, "CMdReplyInfoField layout");
static_assert(sizeof(CMdLoginRequestField) == 808, "CMdLoginRequestField layout");
static_assert(sizeof(CMdLoginReplyField) == 164, "CMdLoginReplyField layout");
static_assert(sizeof(CMdLogoutField) == 27, "CMdLogoutField layout");
static_assert(sizeof(CMdUserInfoField) == 28, "CMdUserInfoField layout");
static_assert(sizeof(CMdEMailLoginField) == 284, "CMdEMailLoginField layout");
static_assert(sizeof(SZVFMarketDataField) == 456, "SZVFMarketDataField layout");
static_assert(sizeof(SZVFQuoteDataField) == 144, "SZVFQuoteDataField layout");

namespace ZorvantaAPI {

// The boundary records are also reachable through the namespace.
using ::CMdEMailLoginField;
using ::CMdLoginReplyField;
using ::CMdLoginRequestField;
using ::CMdLogoutField;
using ::CMdReplyInfoField;
using ::CMdUserInfoField;
using ::SZVFMarketDataField;
using ::SZVFQuoteDataField;

// One instrument in the results of the subscription calls.
struct CMdSpecificInstrumentField {
    char InstrumentID[81];
};

// One instrument of the extension API's calls and results.
struct CZVSpecificInstrumentField {
    char InstrumentID[81];
    char ExchangeID[9];
};

static_assert(sizeof(CMdSpecificInstrumentField) == 81, "CMdSpecificInstrumentField layout");
static_assert(sizeof(CZVSpecificInstrumentField) == 90, "CZVSpecificInstrumentField layout");

// ---------------------------------------------------------------------------------------------
// Callback interfaces (implemented by the caller; the library never deletes them)
// ---------------------------------------------------------------------------------------------

// Callbacks of an API object; register with CMdApi::RegisterSpi. The slot order is fixed.
class ZV_MDAPI_SPI CMdEventSpi {
  public:
    // A front was selected; log in from here.
    virtual void OnFrontConnected() {}
    // 0x1001: the link was lost; 0x2004: a server notice forced a disconnect.
    virtual void OnFrontDisconnected(int reason) { (void)reason; }
    // Never called by the library.
    virtual void OnReservedNotice(int value) { (void)value; }
    // The reply record is null when the login failed.
    virtual void OnRspUserLogin(CMdLoginReplyField* reply, CMdReplyInfoField* info, int requestId,
                                bool isLast) {
        (void)reply, (void)info, (void)requestId, (void)isLast;
    }
    virtual void OnRspUserLogout(CMdLogoutField* logout, CMdReplyInfoField* info, int requestId,
                                 bool isLast) {
        (void)logout, (void)info, (void)requestId, (void)isLast;
    }
    virtual void OnRspError(CMdReplyInfoField* info, int requestId, bool isLast) {
        (void)info, (void)requestId, (void)isLast;
    }
    virtual void OnRspSubMarketData(CMdSpecificInstrumentField* instrument, CMdReplyInfoField* info,
                                    int requestId, bool isLast) {
        (void)instrument, (void)info, (void)requestId, (void)isLast;
    }
    virtual void OnRspUnSubMarketData(CMdSpecificInstrumentField* instrument, CMdReplyInfoField* info,
                                      int requestId, bool isLast) {
        (void)instrument, (void)info, (void)requestId, (void)isLast;
    }
    virtual void OnRspSubForQuoteRsp(CMdSpecificInstrumentField* instrument, CMdReplyInfoField* info,
                                     int requestId, bool isLast) {
        (void)instrument, (void)info, (void)requestId, (void)isLast;
    }
    virtual void OnRspUnSubForQuoteRsp(CMdSpecificInstrumentField* instrument, CMdReplyInfoField* info,
                                       int requestId, bool isLast) {
        (void)instrument, (void)info, (void)requestId, (void)isLast;
    }
    virtual void OnRtnDepthMarketData(SZVFMarketDataField* data) { (void)data; }
    virtual void OnRtnQuoteData(SZVFQuoteDataField* data) { (void)data; }

  protected:
    // Not virtual, so that the twelve slots above stay the whole table.
    ~CMdEventSpi() = default;
};

// Callbacks of the extension object; given to CMdApi::LoadExtMdApi. The slot order is fixed.
class ZV_MDAPI_SPI CMdExtEventSpi {
  public:
    virtual void OnRspSubMarketDataEx(CZVSpecificInstrumentField* instrument, CMdReplyInfoField* info,
                                      int requestId, bool isLast) {
        (void)instrument, (void)info, (void)requestId, (void)isLast;
    }
    virtual void OnRspUnSubMarketDataEx(CZVSpecificInstrumentField* instrument, CMdReplyInfoField* info,
                                        int requestId, bool isLast) {
        (void)instrument, (void)info, (void)requestId, (void)isLast;
    }
    virtual void OnRspSubForQuoteRspEx(CZVSpecificInstrumentField* instrument, CMdReplyInfoField* info,
                                       int requestId, bool isLast) {
        (void)instrument, (void)info, (void)requestId, (void)isLast;
    }
    virtual void OnRspUnSubForQuoteRspEx(CZVSpecificInstrumentField* instrument, CMdReplyInfoField* info,
                                         int requestId, bool isLast) {
        (void)instrument, (void)info, (void)requestId, (void)isLast;
    }

  protected:
    ~CMdExtEventSpi() = default;
};

// ---------------------------------------------------------------------------------------------
// Exported classes
// ---------------------------------------------------------------------------------------------

// Extension object: subscriptions with exchange codes. Obtained only from CMdApi::LoadExtMdApi;
// it belongs to its API object and ends with it.
class ZV_MDAPI_EXPORT CZVYorMdApi {
  public:
    // Sets the level of the API log (0 failures only ... 3 full trace; initially 3) and returns
    // 0. The level is read when the log is opened for the first live API object, so set it
    // before the first CreateMdApi (or after every object was released).
    static ZV_MDAPI_FUNCTION int SetLogLevel(int level);

    // Results: -1 not logged in, a null or malformed argument; 0 queued; 1 a queue was full.
    virtual int SubscribeMarketDataEx(CZVSpecificInstrumentField* records[], int count) = 0;
    virtual int UnSubscribeMarketDataEx(CZVSpecificInstrumentField* records[], int count) = 0;
    virtual int SubscribeForQuoteRspEx(CZVSpecificInstrumentField* records[], int count) = 0;
    virtual int UnSubscribeForQuoteRspEx(CZVSpecificInstrumentField* records[], int count) = 0;
    // Not supported by the servers: always -1, nothing is sent.
    virtual int ReqZVEMailLogin(CMdEMailLoginField* login, int requestId) = 0;

    CZVYorMdApi() = default;
    CZVYorMdApi(const CZVYorMdApi&) {}
    CZVYorMdApi& operator=(const CZVYorMdApi&) { return *this; }

  protected:
    ~CZVYorMdApi() = default;
};

// An API object. Obtained only from CreateMdApi; ended only by Release.
class ZV_MDAPI_EXPORT CMdApi {
  public:
    // Creates an API object whose API log (for the first live object) goes to flowPath (null or
    // empty: the current directory). The two flags are only logged. Returns null when no more
    // objects can be created (256 live at most) or the library cannot start.
    static ZV_MDAPI_FUNCTION CMdApi* CreateMdApi(const char* flowPath = "", bool flag1 = false,
                                                 bool flag2 = false);
    // The library version, "2.4.60627.0". The text stays valid for the life of the process.
    static ZV_MDAPI_FUNCTION const char* GetApiVersion();

    // Ends the object; its extension objects end with it. Not from a callback.
    virtual void Release() = 0;
    // Starts the object: 1 when the UDP feed of a registered "udp" front was started, else 0;
    // a negative transport code when the connection could not be started (e.g. a second Init).
    virtual int Init() = 0;
    // Returns 0 at once.
    virtual int Join() = 0;
    // The trading day once logged in, else "客户端还没有登录".
    virtual const char* GetTradingDay() = 0;
    // "tcp://host:port", proxy forms "socks4://", "socks5://", "http://", and "udp://host:port".
    virtual void RegisterFront(char* address) = 0;
    virtual void RegisterNameServer(char* address) = 0;
    virtual void RegisterUserInfo(CMdUserInfoField* userInfo) = 0;
    virtual void RegisterSpi(CMdEventSpi* spi) = 0;
    // Results of the request calls: -1 the login state forbids the call or an argument is null or
    // malformed (nothing queued); 0 every request line was queued; 1 a queue stayed full.
    virtual int SubscribeMarketData(char* instrumentIds[], int count) = 0;
    virtual int UnSubscribeMarketData(char* instrumentIds[], int count) = 0;
    virtual int SubscribeForQuoteRsp(char* instrumentIds[], int count) = 0;
    virtual int UnSubscribeForQuoteRsp(char* instrumentIds[], int count) = 0;
    virtual int ReqUserLogin(CMdLoginRequestField* login, int requestId) = 0;
    virtual int ReqUserLogout(CMdLogoutField* logout, int requestId) = 0;
    // A new extension object for this API object (owned by it), or null for a null spi or a
    // version other than 3.
    virtual CZVYorMdApi* LoadExtMdApi(CMdExtEventSpi* spi, int version) = 0;

    CMdApi() = default;
    CMdApi(const CMdApi&) {}
    CMdApi& operator=(const CMdApi&) { return *this; }

  protected:
    ~CMdApi() = default;
};

}  // namespace ZorvantaAPI
