// CMdLog writers and LogFormatted (md_log.h).
//
// Every record text is written as "%.*s" with its length bounded by the field's size, so an
// unterminated field of a caller's record is never read past its end. The level is checked
// before any work, so a disabled writer costs one locked compare.
#include "mdapi/calllog/md_log.h"

#include <cstdarg>
#include <cstring>

#include "mdapi/data/address_parse.h"
#include "support/log/apilog.h"
#include "support/util/safe_string.h"

namespace {

// Turns the arguments of API calls and callbacks into single text lines and hands them to
// g_APILog, the one object the writers share. Writers with a common line shape pass their own name
// to a helper in the unnamed namespace; the others build the line themselves. A call's writer
// tests for a missing argument first, while a reply's writer tests the error code, then the
// record, and only then writes the values. Nothing is kept between calls, so the writers need no
// particular order. LogFormatted stands apart: it formats a caller's text and passes it to
// LogText.
constexpr int kLevelError = 0;
constexpr int kLevelMissing = 1;
constexpr int kLevelTrace = 3;

// Fixed text, so neither the content nor the length of a password shows in a line.
constexpr char kMaskedPasswordText[] = "******";

// Length of a fixed-size field's text, at most its size.
template <size_t N>
int Len(const char (&field)[N]) {
    // N comes from the array's type, so passing a plain pointer does not compile and the bound
    // cannot drift from the field's declared size. A full field without a terminator gives N;
    // "abc" in a char[9] gives 3. The cast is needed because the '*' in "%.*s" takes an int.
    return static_cast<int>(strnlen(field, N));
}

const char* BoolText(bool value) { return value ? "true" : "false"; }

// A flag is "true" only when its byte is exactly 1 (a caller may hand any byte).
const char* FlagText(bool flag) {
    // The byte is copied out because a compiler may assume that a bool holds only 0 or 1. A byte
    // of 2 therefore reads as "false", where a plain test of the flag could give "true".
    unsigned char byte = 0;
    std::memcpy(&byte, &flag, 1);
    return byte == 1 ? "true" : "false";
}

// A true result also guarantees that info is not null. Negative codes count as errors too.
bool IsError(const CMdReplyInfoField* info) { return info != nullptr && info->ErrorCode != 0; }

// The error form of the reply callbacks.
void WriteErrorLine(const char* name, const CMdReplyInfoField* info, int requestId, bool isLast) {
    // The null defaults serve OnRspError_Log; the other reply writers come here only after
    // IsError, which rules null out. The empty text with length 0 keeps the argument pair valid
    // for "%.*s".
    const int code = info != nullptr ? info->ErrorCode : 0;
    const char* text = info != nullptr ? info->ErrorText : "";
    const int textLen = info != nullptr ? Len(info->ErrorText) : 0;
    // With request 7, last reply, code 3 and text "bad", the part after the name reads
    // ":$7|true|3|bad|".
    g_APILog.WriteLog(kLevelError, "%s:$%d|%s|%d|%.*s|", name, requestId, BoolText(isLast), code, textLen,
                      text);
}

void WriteAddressLine(const char* name, const char* address) {
    // Tested before the trace level, because this line goes out at level 1 and must not depend on
    // tracing being on.
    if (address == nullptr) {
        g_APILog.WriteLog(kLevelMissing, "%s:$NULL|", name);
        return;
    }
    // WriteLog's own level check would come too late here: the address would already have been
    // masked.
    if (!g_APILog.IsLevelEnabled(kLevelTrace)) return;
    char masked[CAPILog::kLineSize];  // a written line is at most this long anyway
    MaskAddressPassword(address, masked, sizeof(masked));
    g_APILog.WriteLog(kLevelTrace, "%s:$%s|", name, masked);
}

void WriteIdLines(const char* name, char* const ids[], int count) {
    // Comes before the null test, so a null array with a count of 0 is not reported as a missing
    // argument.
    if (count <= 0) return;
    if (ids == nullptr) {
        g_APILog.WriteLog(kLevelMissing, "%s:NULL", name);
        return;
    }
    // Each line carries the whole count, not the position, and a null entry does not end the loop.
    // For {"a", null} with count 2 the lines end in "$a|2|" at level 3 and "$NULL|2|" at level 1.
    // Ids are bare pointers with no known size, so they must be terminated.
    for (int i = 0; i < count; ++i) {
        if (ids[i] == nullptr)
            g_APILog.WriteLog(kLevelMissing, "%s:$NULL|%d|", name, count);
        else
            g_APILog.WriteLog(kLevelTrace, "%s:$%s|%d|", name, ids[i], count);
    }
}

void WriteInstrumentReply(const char* name, const ZorvantaAPI::CMdSpecificInstrumentField* instrument,
                          const CMdReplyInfoField* info, int requestId, bool isLast) {
    // The error test comes first, so the instrument is ignored when the reply carries an error
    // code, whether or not it is null.
    if (IsError(info)) return WriteErrorLine(name, info, requestId, isLast);
    // A missing record in a reply is traced at level 3; these writers use level 1 only for missing
    // arguments of calls.
    if (instrument == nullptr) {
        g_APILog.WriteLog(kLevelTrace, "%s:$%d|%s|NULL|", name, requestId, BoolText(isLast));
        return;
    }
    g_APILog.WriteLog(kLevelTrace, "%s:$%d|%s|%.*s|", name, requestId, BoolText(isLast),
                      Len(instrument->InstrumentID), instrument->InstrumentID);
}

}  // namespace

// Returns the same constant the two login writers print; it has static storage, so the caller must
// not free it.
const char* CMdLog::MaskedPassword() { return kMaskedPasswordText; }

// ---- calls -----------------------------------------------------------------------------------

void CMdLog::CreateMdApi_Log(const char* flowPath, bool flag1, bool flag2) {
    // The null path is replaced because printf rules leave "%s" with a null pointer undefined.
    g_APILog.WriteLog(kLevelTrace, "CMdLog::CreateMdApi_Log:$%s|%s|%s|", flowPath != nullptr ? flowPath : "NULL",
                      FlagText(flag1), FlagText(flag2));
}

// These writers pass the name itself as the format, so it must not contain '%'.
void CMdLog::Release_Log() { g_APILog.WriteLog(kLevelTrace, "CMdLog::Release_Log"); }
void CMdLog::Init_Log() { g_APILog.WriteLog(kLevelTrace, "CMdLog::Init_Log"); }
void CMdLog::Join_Log() { g_APILog.WriteLog(kLevelTrace, "CMdLog::Join_Log"); }
void CMdLog::GetTradingDay_Log() { g_APILog.WriteLog(kLevelTrace, "CMdLog::GetTradingDay_Log"); }

void CMdLog::RegisterFront_Log(const char* address) { WriteAddressLine("CMdLog::RegisterFront_Log", address); }

void CMdLog::RegisterNameServer_Log(const char* address) {
    WriteAddressLine("CMdLog::RegisterNameServer_Log", address);
}

// The record is not even read, so null is fine here; the cast only silences the unused-parameter
// warning.
void CMdLog::RegisterUserInfo_Log(const CMdUserInfoField* userInfo) { (void)userInfo; }

void CMdLog::RegisterSpi_Log(const ZorvantaAPI::CMdEventSpi* spi) {
    // The pointer is only compared, never followed, so the writer makes no demand on the object's
    // state.
    if (spi == nullptr)
        g_APILog.WriteLog(kLevelMissing, "CMdLog::RegisterSpi_Log:NULL");
    else
        g_APILog.WriteLog(kLevelTrace, "CMdLog::RegisterSpi_Log");
}

void CMdLog::SubscribeMarketData_Log(char* const ids[], int count) {
    WriteIdLines("CMdLog::SubscribeMarketData_Log", ids, count);
}
void CMdLog::UnSubscribeMarketData_Log(char* const ids[], int count) {
    WriteIdLines("CMdLog::UnSubscribeMarketData_Log", ids, count);
}
void CMdLog::SubscribeForQuoteRsp_Log(char* const ids[], int count) {
    WriteIdLines("CMdLog::SubscribeForQuoteRsp_Log", ids, count);
}
void CMdLog::UnSubscribeForQuoteRsp_Log(char* const ids[], int count) {
    WriteIdLines("CMdLog::UnSubscribeForQuoteRsp_Log", ids, count);
}

void CMdLog::ReqUserLogin_Log(const CMdLoginRequestField* login, int requestId) {
    if (login == nullptr) {
        g_APILog.WriteLog(kLevelMissing, "CMdLog::ReqUserLogin_Log:NULL");
        return;
    }
    // A reference, not a copy, so the password is not duplicated on the stack.
    const CMdLoginRequestField& r = *login;
    // Each "%.*s" consumes a length and then a pointer, so a field added or moved must change in
    // the format and in both arguments together. The mask fills the plain "%s" after UserId, and
    // the password field is never read.
    g_APILog.WriteLog(kLevelTrace, "CMdLog::ReqUserLogin_Log:$%d|%.*s|%.*s|%.*s|%s|%.*s|%.*s|%.*s|%.*s|%.*s|%.*s|",
                      requestId, Len(r.Text1), r.Text1, Len(r.BrokerId), r.BrokerId, Len(r.UserId), r.UserId,
                      kMaskedPasswordText, Len(r.ProductName), r.ProductName, Len(r.Text2), r.Text2, Len(r.Text3),
                      r.Text3, Len(r.MacAddress), r.MacAddress, Len(r.Text4), r.Text4, Len(r.IpAddress),
                      r.IpAddress);
}

void CMdLog::ReqUserLogout_Log(const CMdLogoutField* logout, int requestId) {
    if (logout == nullptr) {
        g_APILog.WriteLog(kLevelMissing, "CMdLog::ReqUserLogout_Log:NULL");
        return;
    }
    g_APILog.WriteLog(kLevelTrace, "CMdLog::ReqUserLogout_Log:$%d|%.*s|%.*s|", requestId, Len(logout->BrokerId),
                      logout->BrokerId, Len(logout->UserId), logout->UserId);
}

void CMdLog::LoadExtMdApi_Log(const ZorvantaAPI::CMdExtEventSpi* spi, int version) {
    (void)version;
    // Both texts lack the usual "CMdLog::" start and the '$', so a search for the writer's name
    // does not find them.
    if (spi == nullptr)
        g_APILog.WriteLog(kLevelMissing, "LoadExtMdApi is NULL!");
    else
        g_APILog.WriteLog(kLevelTrace, "LoadExtMdApi");
}

void CMdLog::ReqZVEMailLogin_Log(const CMdEMailLoginField* login, int requestId) {
    if (login == nullptr) {
        g_APILog.WriteLog(kLevelMissing, "The input parameters of function ReqZVEMailLogin is NULL!");
        return;
    }
    const CMdEMailLoginField& r = *login;
    // Here the mask follows EMailAddress, and the "%s" must stay at that position to match its
    // argument, which has no length before it.
    g_APILog.WriteLog(kLevelTrace, "CMdLog::ReqZVEMailLogin_Log:$%d|%.*s|%.*s|%s|%.*s|%.*s|%.*s|%.*s|", requestId,
                      Len(r.BrokerId), r.BrokerId, Len(r.EMailAddress), r.EMailAddress, kMaskedPasswordText,
                      Len(r.Text1), r.Text1, Len(r.Text2), r.Text2, Len(r.Text3), r.Text3, Len(r.Text4), r.Text4);
}

// ---- callbacks -------------------------------------------------------------------------------

void CMdLog::OnFrontConnected_Log() { g_APILog.WriteLog(kLevelTrace, "CMdLog::OnFrontConnected_Log"); }

void CMdLog::OnFrontDisconnected_Log(int reason) {
    // "%x" expects an unsigned value, hence the cast. A reason of 4097 prints as "0x1001", and -1
    // as "0xffffffff" with a 32-bit int.
    g_APILog.WriteLog(kLevelTrace, "CMdLog::OnFrontDisconnected_Log:$0x%x|", static_cast<unsigned>(reason));
}

void CMdLog::OnRspUserLogin_Log(const CMdLoginReplyField* reply, const CMdReplyInfoField* info, int requestId,
                                bool isLast) {
    static const char kName[] = "CMdLog::OnRspUserLogin_Log";
    // An error reply is written without looking at the login record, so its fields are lost from
    // the trace even when the record is present.
    if (IsError(info)) return WriteErrorLine(kName, info, requestId, isLast);
    if (reply == nullptr) {
        g_APILog.WriteLog(kLevelTrace, "%s:$%d|%s|NULL|", kName, requestId, BoolText(isLast));
        return;
    }
    const CMdLoginReplyField& r = *reply;
    // ServerHash and Reserved1 are the two "%d" between the text fields; they take one argument
    // each, without a length.
    g_APILog.WriteLog(kLevelTrace, "%s:$%d|%s|%.*s|%.*s|%.*s|%.*s|%.*s|%d|%d|%.*s|%.*s|%.*s|%.*s|%.*s|", kName,
                      requestId, BoolText(isLast), Len(r.TradingDay), r.TradingDay, Len(r.LoginTime), r.LoginTime,
                      Len(r.BrokerId), r.BrokerId, Len(r.UserId), r.UserId, Len(r.SystemName), r.SystemName,
                      r.ServerHash, r.Reserved1, Len(r.Text1), r.Text1, Len(r.ShfeTime), r.ShfeTime,
                      Len(r.DceTime), r.DceTime, Len(r.CzceTime), r.CzceTime, Len(r.CffexTime), r.CffexTime);
}

void CMdLog::OnRspUserLogout_Log(const CMdLogoutField* logout, const CMdReplyInfoField* info, int requestId,
                                 bool isLast) {
    static const char kName[] = "CMdLog::OnRspUserLogout_Log";
    if (IsError(info)) return WriteErrorLine(kName, info, requestId, isLast);
    if (logout == nullptr) {
        g_APILog.WriteLog(kLevelTrace, "%s:$%d|%s|NULL|", kName, requestId, BoolText(isLast));
        return;
    }
    g_APILog.WriteLog(kLevelTrace, "%s:$%d|%s|%.*s|%.*s|", kName, requestId, BoolText(isLast),
                      Len(logout->BrokerId), logout->BrokerId, Len(logout->UserId), logout->UserId);
}

void CMdLog::OnRspError_Log(const CMdReplyInfoField* info, int requestId, bool isLast) {
    // IsError is not consulted, so even an info with code 0 is written at level 0.
    WriteErrorLine("CMdLog::OnRspError_Log", info, requestId, isLast);
}

void CMdLog::OnRspSubMarketData_Log(const ZorvantaAPI::CMdSpecificInstrumentField* instrument,
                                    const CMdReplyInfoField* info, int requestId, bool isLast) {
    WriteInstrumentReply("CMdLog::OnRspSubMarketData_Log", instrument, info, requestId, isLast);
}
void CMdLog::OnRspUnSubMarketData_Log(const ZorvantaAPI::CMdSpecificInstrumentField* instrument,
                                      const CMdReplyInfoField* info, int requestId, bool isLast) {
    WriteInstrumentReply("CMdLog::OnRspUnSubMarketData_Log", instrument, info, requestId, isLast);
}
void CMdLog::OnRspSubForQuoteRsp_Log(const ZorvantaAPI::CMdSpecificInstrumentField* instrument,
                                     const CMdReplyInfoField* info, int requestId, bool isLast) {
    WriteInstrumentReply("CMdLog::OnRspSubForQuoteRsp_Log", instrument, info, requestId, isLast);
}
void CMdLog::OnRspUnSubForQuoteRsp_Log(const ZorvantaAPI::CMdSpecificInstrumentField* instrument,
                                       const CMdReplyInfoField* info, int requestId, bool isLast) {
    WriteInstrumentReply("CMdLog::OnRspUnSubForQuoteRsp_Log", instrument, info, requestId, isLast);
}

void CMdLog::OnRtnDepthMarketData_Log(const SZVFMarketDataField* data) {
    if (data == nullptr) return;
    // Arguments are evaluated before WriteLog checks the level, so anything costlier than Len
    // added here would run on each update even with tracing off.
    g_APILog.WriteLog(kLevelTrace, "CMdLog::OnRtnDepthMarketData_Log:$%.*s|%.*s|%.*s|", Len(data->InstrumentID),
                      data->InstrumentID, Len(data->ExchangeID), data->ExchangeID, Len(data->TradingDay),
                      data->TradingDay);
}

// ---- formatted text --------------------------------------------------------------------------

void LogFormatted(const char* format, ...) {
    if (format == nullptr) return;
    // Local to the call, so concurrent callers do not share it, but each needs over 10 KB of free
    // stack.
    char text[CAPILog::kFormatSize];
    va_list ap;
    va_start(ap, format);
    // The result alone does not decide whether to drop the text: a negative value can also mean a
    // cut text, which is still worth writing, so the buffer is checked as well.
    const int n = SafeVsnprintf(text, sizeof(text), format, ap);
    // Placed before the early return below, so both ways out have ended the argument list.
    va_end(ap);
    // SafeVsnprintf leaves the text cut and terminated when it is too long; only a format the
    // C library refuses leaves it empty, and an empty text is not worth a line.
    if (n < 0 && text[0] == '\0') return;
    LogText(text);
}
