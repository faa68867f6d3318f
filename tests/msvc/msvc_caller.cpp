// A program in the Visual C++ ABI that drives zvmdapi.dll: compiled by clang for
// x86_64-pc-windows-msvc against the public header, linked by lld-link with zvmdapi.lib (the
// import library in Visual C++'s format). No C or C++ runtime: it calls kernel32 alone.
//   msvc_caller.exe tcp://127.0.0.1:<port>      (a simulated front; exit code 0: all passed)
//
// First it checks, in its own ABI, that the public header's classes have their virtual functions
// in the slots that the library's callers rely on (slot numbers typed below): a probe class per
// interface records which function a call through slot i reached. Then it implements both
// callback interfaces and calls every virtual function of CMdApi and CZVYorMdApi and the three
// static functions against the front: login from OnFrontConnected, subscriptions (also with
// exchange ids), depth and for-quote data, unsubscriptions, logout and Release. A callback that
// lands in another slot than the one the library meant, or a call that reaches another function,
// shows as a missing or wrong result.
#include "zvmdapi/mdapi.h"

using namespace ZorvantaAPI;

// ---- kernel32, declared here (no Windows headers in this ABI on the build machine) ----
extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) char* __stdcall GetCommandLineA();
__declspec(dllimport) void* __stdcall CreateEventA(void* security, int manual, int initial, const char* name);
__declspec(dllimport) int __stdcall SetEvent(void* event);
__declspec(dllimport) unsigned long __stdcall WaitForSingleObject(void* handle, unsigned long ms);
__declspec(dllimport) unsigned long __stdcall GetTickCount();
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

// What the compiler may call or refer to without a runtime (_purecall: the abstract classes'
// tables, which the probes below make the compiler emit).
int _fltused = 0;
int _purecall() { ExitProcess(3); }
void* memset(void* to, int value, unsigned long long size) {
    volatile unsigned char* p = static_cast<unsigned char*>(to);
    while (size-- > 0) *p++ = static_cast<unsigned char>(value);
    return to;
}
void* memcpy(void* to, const void* from, unsigned long long size) {
    volatile unsigned char* p = static_cast<unsigned char*>(to);
    const unsigned char* q = static_cast<const unsigned char*>(from);
    while (size-- > 0) *p++ = *q++;
    return to;
}
}

namespace {

void Print(const char* text) {
    unsigned long n = 0;
    while (text[n] != '\0') ++n;
    unsigned long written = 0;
    WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text, n, &written, nullptr);
}

void PrintNumber(long long v) {
    char buf[24];
    int i = 23;
    buf[i] = '\0';
    const bool negative = v < 0;
    unsigned long long u =
        negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        buf[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (negative) buf[--i] = '-';
    Print(buf + i);
}

bool Same(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return false;
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

void Copy(char* to, const char* from, int size) {
    int i = 0;
    for (; i + 1 < size && from[i] != '\0'; ++i) to[i] = from[i];
    to[i] = '\0';
}

int g_failures = 0;

void Check(bool ok, const char* what, long long value = 0) {
    Print(ok ? "ok    " : "FAIL  ");
    Print(what);
    if (!ok) {
        Print(" (");
        PrintNumber(value);
        Print(")");
        ++g_failures;
    }
    Print("\n");
}

// ---- slot checks of the header in this ABI ----

typedef void (*Slot)(void* self);

// Calls slot i of an object's table with only the object as argument; every probe function
// below ignores its other arguments, so any signature may be reached this way.
void CallSlot(void* object, int slot) { (*reinterpret_cast<Slot**>(object))[slot](object); }

int g_hit = -1;

class ApiProbe : public CMdApi {
  public:
    void Release() override { g_hit = 0; }
    int Init() override { return g_hit = 1; }
    int Join() override { return g_hit = 2; }
    const char* GetTradingDay() override { return g_hit = 3, nullptr; }
    void RegisterFront(char*) override { g_hit = 4; }
    void RegisterNameServer(char*) override { g_hit = 5; }
    void RegisterUserInfo(CMdUserInfoField*) override { g_hit = 6; }
    void RegisterSpi(CMdEventSpi*) override { g_hit = 7; }
    int SubscribeMarketData(char**, int) override { return g_hit = 8; }
    int UnSubscribeMarketData(char**, int) override { return g_hit = 9; }
    int SubscribeForQuoteRsp(char**, int) override { return g_hit = 10; }
    int UnSubscribeForQuoteRsp(char**, int) override { return g_hit = 11; }
    int ReqUserLogin(CMdLoginRequestField*, int) override { return g_hit = 12; }
    int ReqUserLogout(CMdLogoutField*, int) override { return g_hit = 13; }
    CZVYorMdApi* LoadExtMdApi(CMdExtEventSpi*, int) override { return g_hit = 14, nullptr; }
};

class ExtProbe : public CZVYorMdApi {
  public:
    int SubscribeMarketDataEx(CZVSpecificInstrumentField**, int) override { return g_hit = 0; }
    int UnSubscribeMarketDataEx(CZVSpecificInstrumentField**, int) override { return g_hit = 1; }
    int SubscribeForQuoteRspEx(CZVSpecificInstrumentField**, int) override { return g_hit = 2; }
    int UnSubscribeForQuoteRspEx(CZVSpecificInstrumentField**, int) override { return g_hit = 3; }
    int ReqZVEMailLogin(CMdEMailLoginField*, int) override { return g_hit = 4; }
};

class SpiProbe : public CMdEventSpi {
  public:
    void OnFrontConnected() override { g_hit = 0; }
    void OnFrontDisconnected(int) override { g_hit = 1; }
    void OnReservedNotice(int) override { g_hit = 2; }
    void OnRspUserLogin(CMdLoginReplyField*, CMdReplyInfoField*, int, bool) override { g_hit = 3; }
    void OnRspUserLogout(CMdLogoutField*, CMdReplyInfoField*, int, bool) override { g_hit = 4; }
    void OnRspError(CMdReplyInfoField*, int, bool) override { g_hit = 5; }
    void OnRspSubMarketData(CMdSpecificInstrumentField*, CMdReplyInfoField*, int, bool) override {
        g_hit = 6;
    }
    void OnRspUnSubMarketData(CMdSpecificInstrumentField*, CMdReplyInfoField*, int, bool) override {
        g_hit = 7;
    }
    void OnRspSubForQuoteRsp(CMdSpecificInstrumentField*, CMdReplyInfoField*, int, bool) override {
        g_hit = 8;
    }
    void OnRspUnSubForQuoteRsp(CMdSpecificInstrumentField*, CMdReplyInfoField*, int, bool) override {
        g_hit = 9;
    }
    void OnRtnDepthMarketData(SZVFMarketDataField*) override { g_hit = 10; }
    void OnRtnQuoteData(SZVFQuoteDataField*) override { g_hit = 11; }
};

class ExtSpiProbe : public CMdExtEventSpi {
  public:
    void OnRspSubMarketDataEx(CZVSpecificInstrumentField*, CMdReplyInfoField*, int, bool) override {
        g_hit = 0;
    }
    void OnRspUnSubMarketDataEx(CZVSpecificInstrumentField*, CMdReplyInfoField*, int, bool) override {
        g_hit = 1;
    }
    void OnRspSubForQuoteRspEx(CZVSpecificInstrumentField*, CMdReplyInfoField*, int, bool) override {
        g_hit = 2;
    }
    void OnRspUnSubForQuoteRspEx(CZVSpecificInstrumentField*, CMdReplyInfoField*, int, bool) override {
        g_hit = 3;
    }
};

// Calls slot 0 .. slots-1 of the object; each must reach the probe function of that number.
void CheckSlots(void* object, int slots, const char* what) {
    int wrong = -1;
    for (int i = 0; i < slots && wrong < 0; ++i) {
        g_hit = -1;
        CallSlot(object, i);
        if (g_hit != i) wrong = i * 100 + g_hit;
    }
    Check(wrong < 0, what, wrong);  // the failure's value: 100 * slot + the function reached
}

// ---- the run against the front ----

enum Event {
    kConnected,
    kLogin,
    kLogout,
    kSubMd,
    kUnSubMd,
    kSubQuote,
    kUnSubQuote,
    kDepth,
    kQuote,
    kSubMdEx,
    kUnSubMdEx,
    kSubQuoteEx,
    kUnSubQuoteEx,
    kUnexpected,  // OnReservedNotice, OnRspError or a failed result
    kEvents
};

const char* const kEventNames[kEvents] = {
    "OnFrontConnected",        "OnRspUserLogin",        "OnRspUserLogout",        "OnRspSubMarketData",
    "OnRspUnSubMarketData",    "OnRspSubForQuoteRsp",   "OnRspUnSubForQuoteRsp",  "OnRtnDepthMarketData",
    "OnRtnQuoteData",          "OnRspSubMarketDataEx",  "OnRspUnSubMarketDataEx", "OnRspSubForQuoteRspEx",
    "OnRspUnSubForQuoteRspEx", "an unexpected callback"};

const int kLoginRequest = 41;
const int kLogoutRequest = 42;
const char kInstrument[] = "cu2609";
const char kExtInstrument[] = "au2612";
const char kExchange[] = "SHFE";

struct Shared {
    void* signal = nullptr;
    unsigned counts[kEvents] = {};
    char tradingDay[9] = {};
    char loginUser[16] = {};
    CMdApi* api = nullptr;
    int loginResult = -100;

    void Seen(Event e) {
        __atomic_fetch_add(&counts[e], 1u, __ATOMIC_SEQ_CST);
        SetEvent(signal);
    }
    unsigned Count(Event e) { return __atomic_load_n(&counts[e], __ATOMIC_SEQ_CST); }
    // Waits (generously) until event e was seen at least n times.
    bool Wait(Event e, unsigned n = 1) {
        const unsigned long start = GetTickCount();
        while (Count(e) < n) {
            if (GetTickCount() - start > 60000) {
                Check(false, kEventNames[e], Count(e));
                return false;
            }
            WaitForSingleObject(signal, 1000);
        }
        return true;
    }
};

bool GoodInfo(CMdReplyInfoField* info) { return info != nullptr && info->ErrorCode == 0; }

class Spi : public CMdEventSpi {
  public:
    explicit Spi(Shared* s) : s_(s) {}
    void OnFrontConnected() override {
        CMdLoginRequestField login = {};
        Copy(login.BrokerId, "9999", sizeof login.BrokerId);
        Copy(login.UserId, "msvc", sizeof login.UserId);
        Copy(login.Password, "secret", sizeof login.Password);
        s_->loginResult = s_->api->ReqUserLogin(&login, kLoginRequest);  // slot 12, from a callback
        s_->Seen(kConnected);
    }
    void OnFrontDisconnected(int) override {}
    void OnReservedNotice(int) override { s_->Seen(kUnexpected); }
    void OnRspUserLogin(CMdLoginReplyField* reply, CMdReplyInfoField* info, int id, bool last) override {
        if (reply == nullptr || !GoodInfo(info) || id != kLoginRequest || !last) return s_->Seen(kUnexpected);
        Copy(s_->tradingDay, reply->TradingDay, sizeof s_->tradingDay);
        Copy(s_->loginUser, reply->UserId, sizeof s_->loginUser);
        s_->Seen(kLogin);
    }
    void OnRspUserLogout(CMdLogoutField* logout, CMdReplyInfoField* info, int id, bool) override {
        const bool ok =
            logout != nullptr && GoodInfo(info) && id == kLogoutRequest && Same(logout->UserId, "msvc");
        s_->Seen(ok ? kLogout : kUnexpected);
    }
    void OnRspError(CMdReplyInfoField*, int, bool) override { s_->Seen(kUnexpected); }
    void OnRspSubMarketData(CMdSpecificInstrumentField* i, CMdReplyInfoField* info, int, bool) override {
        Result(i, info, kSubMd);
    }
    void OnRspUnSubMarketData(CMdSpecificInstrumentField* i, CMdReplyInfoField* info, int, bool) override {
        Result(i, info, kUnSubMd);
    }
    void OnRspSubForQuoteRsp(CMdSpecificInstrumentField* i, CMdReplyInfoField* info, int, bool) override {
        Result(i, info, kSubQuote);
    }
    void OnRspUnSubForQuoteRsp(CMdSpecificInstrumentField* i, CMdReplyInfoField* info, int, bool) override {
        Result(i, info, kUnSubQuote);
    }
    void OnRtnDepthMarketData(SZVFMarketDataField* d) override {
        const bool ok = d != nullptr &&
                        (Same(d->InstrumentID, kInstrument) || Same(d->InstrumentID, kExtInstrument)) &&
                        Same(d->ExchangeID, kExchange) && d->UpdateTime[2] == ':' && d->BidPrice1 > 0;
        s_->Seen(ok ? kDepth : kUnexpected);
    }
    void OnRtnQuoteData(SZVFQuoteDataField* q) override {
        const bool ok = q != nullptr && Same(q->InstrumentID, kInstrument) && Same(q->ExchangeID, kExchange);
        s_->Seen(ok ? kQuote : kUnexpected);
    }

  private:
    void Result(CMdSpecificInstrumentField* i, CMdReplyInfoField* info, Event e) {
        s_->Seen(i != nullptr && GoodInfo(info) && Same(i->InstrumentID, kInstrument) ? e : kUnexpected);
    }
    Shared* s_;
};

class ExtSpi : public CMdExtEventSpi {
  public:
    explicit ExtSpi(Shared* s) : s_(s) {}
    void OnRspSubMarketDataEx(CZVSpecificInstrumentField* i, CMdReplyInfoField* info, int, bool) override {
        Result(i, info, kSubMdEx);
    }
    void OnRspUnSubMarketDataEx(CZVSpecificInstrumentField* i, CMdReplyInfoField* info, int, bool) override {
        Result(i, info, kUnSubMdEx);
    }
    void OnRspSubForQuoteRspEx(CZVSpecificInstrumentField* i, CMdReplyInfoField* info, int, bool) override {
        Result(i, info, kSubQuoteEx);
    }
    void OnRspUnSubForQuoteRspEx(CZVSpecificInstrumentField* i, CMdReplyInfoField* info, int, bool) override {
        Result(i, info, kUnSubQuoteEx);
    }

  private:
    void Result(CZVSpecificInstrumentField* i, CMdReplyInfoField* info, Event e) {
        const bool ok = i != nullptr && GoodInfo(info) && Same(i->InstrumentID, kExtInstrument) &&
                        Same(i->ExchangeID, kExchange);
        s_->Seen(ok ? e : kUnexpected);
    }
    Shared* s_;
};

// The last word of the command line: the front's address.
char* FrontArgument() {
    char* line = GetCommandLineA();
    char* last = line;
    for (char* p = line; *p != '\0'; ++p)
        if (*p == ' ' && p[1] != ' ' && p[1] != '\0') last = p + 1;
    return last;
}

void Run(char* front) {
    // "客户端还没有登录" in GBK: the trading day before login.
    const char kNotLoggedIn[] = "\xbf\xcd\xbb\xa7\xb6\xcb\xbb\xb9\xc3\xbb\xd3\xd0\xb5\xc7\xc2\xbc";
    const char* version = CMdApi::GetApiVersion();
    Check(version != nullptr && version[0] == '2' && version[1] == '.' && version[2] == '4', "GetApiVersion");
    Check(CZVYorMdApi::SetLogLevel(3) == 0, "SetLogLevel");
    Shared s;
    s.signal = CreateEventA(nullptr, 0, 0, nullptr);
    CMdApi* api = CMdApi::CreateMdApi("", false, true);
    if (api == nullptr) return Check(false, "CreateMdApi");
    s.api = api;
    Spi spi(&s);
    ExtSpi ext(&s);

    Check(api->Join() == 0, "Join");
    Check(Same(api->GetTradingDay(), kNotLoggedIn), "GetTradingDay before login");
    api->RegisterFront(front);
    api->RegisterNameServer(nullptr);
    CMdUserInfoField user = {};
    Copy(user.UserId, "msvc", sizeof user.UserId);
    api->RegisterUserInfo(&user);
    api->RegisterSpi(&spi);
    const int init = api->Init();
    Check(init == 0, "Init", init);
    const int again = api->Init();
    Check(again < 0, "a second Init is refused", again);
    if (!s.Wait(kConnected) || !s.Wait(kLogin)) return api->Release();
    Check(s.loginResult == 0, "ReqUserLogin from OnFrontConnected", s.loginResult);
    Check(Same(s.loginUser, "msvc"), "OnRspUserLogin's user");
    Check(Same(api->GetTradingDay(), s.tradingDay) && s.tradingDay[0] != '\0', "GetTradingDay after login");

    char id[sizeof kInstrument];
    Copy(id, kInstrument, sizeof id);
    char* ids[] = {id};
    Check(api->SubscribeMarketData(ids, 1) == 0, "SubscribeMarketData");
    Check(api->SubscribeForQuoteRsp(ids, 1) == 0, "SubscribeForQuoteRsp");
    s.Wait(kSubMd) && s.Wait(kSubQuote) && s.Wait(kDepth, 3) && s.Wait(kQuote, 2);

    Check(api->LoadExtMdApi(nullptr, 3) == nullptr, "LoadExtMdApi without a callback object");
    CZVYorMdApi* yor = api->LoadExtMdApi(&ext, 3);
    Check(yor != nullptr, "LoadExtMdApi");
    if (yor != nullptr) {
        CZVSpecificInstrumentField rec = {};
        Copy(rec.InstrumentID, kExtInstrument, sizeof rec.InstrumentID);
        Copy(rec.ExchangeID, kExchange, sizeof rec.ExchangeID);
        CZVSpecificInstrumentField* recs[] = {&rec};
        Check(yor->SubscribeMarketDataEx(recs, 1) == 0, "SubscribeMarketDataEx");
        s.Wait(kSubMdEx);
        Check(yor->UnSubscribeMarketDataEx(recs, 1) == 0, "UnSubscribeMarketDataEx");
        s.Wait(kUnSubMdEx);
        Check(yor->SubscribeForQuoteRspEx(recs, 1) == 0, "SubscribeForQuoteRspEx");
        s.Wait(kSubQuoteEx);
        Check(yor->UnSubscribeForQuoteRspEx(recs, 1) == 0, "UnSubscribeForQuoteRspEx");
        s.Wait(kUnSubQuoteEx);
        CMdEMailLoginField mail = {};
        Check(yor->ReqZVEMailLogin(&mail, 43) == -1, "ReqZVEMailLogin");
    }

    Check(api->UnSubscribeForQuoteRsp(ids, 1) == 0, "UnSubscribeForQuoteRsp");
    Check(api->UnSubscribeMarketData(ids, 1) == 0, "UnSubscribeMarketData");
    s.Wait(kUnSubQuote) && s.Wait(kUnSubMd);
    CMdLogoutField logout = {};
    Copy(logout.BrokerId, "9999", sizeof logout.BrokerId);
    Copy(logout.UserId, "msvc", sizeof logout.UserId);
    Check(api->ReqUserLogout(&logout, kLogoutRequest) == 0, "ReqUserLogout");
    s.Wait(kLogout);
    api->Release();
    Check(s.Count(kUnexpected) == 0, "no unexpected callback or result", s.Count(kUnexpected));
    Check(true, "Release");
}

}  // namespace

extern "C" void ZvMain() {
    // Slot numbers of the interfaces (the order existing callers are built against).
    ApiProbe api;
    ExtProbe ext;
    SpiProbe spi;
    ExtSpiProbe extSpi;
    CheckSlots(&api, 15, "CMdApi's slots in order");
    CheckSlots(&ext, 5, "CZVYorMdApi's slots in order");
    CheckSlots(&spi, 12, "CMdEventSpi's slots in order");
    CheckSlots(&extSpi, 4, "CMdExtEventSpi's slots in order");
    if (g_failures == 0) Run(FrontArgument());
    Print(g_failures == 0 ? "msvc_caller: passed\n" : "msvc_caller: FAILED\n");
    ExitProcess(g_failures == 0 ? 0 : 1);
}
