// CMdLog: the trace lines of the API's calls and callbacks in the API log.
//
// One static writer per call of CMdApi and per callback of CMdEventSpi, so that
// the trace format lives in one place. A call's writer runs first thing in the
// call; a callback's writer runs right after the callback returns, on the
// thread that made it. The extension object's calls write no trace.
//
// Line form: the writer's full name ("CMdLog::OnRspUserLogin_Log"), ':', '$',
// then each value followed by '|'. Booleans are "true"/"false", a missing text
// is "NULL", numbers are decimal (the disconnect reason "0x%x"). The API log's
// split and join then turns an empty value into one blank and adds a final
// blank after the last '|'.
//
// Levels: 0 for a callback reporting an error (reply code not 0), 1 for a call
// made with a missing argument, 3 for everything else.
//
// Secrets: a login or e-mail password is written as "******" whatever it holds,
// and the proxy password of a registered address ("user:password@") as
// "user:******@" (MaskAddressPassword of the address parser).
//
// Record fields are read at most up to their size, so a caller's record whose
// texts are not terminated is traced without reading past it.
//
// Thread-safety: every writer may run on any thread at any time; they touch
// only their arguments and stack buffers, and g_APILog serialises the writes.
#pragma once

#include "zvmdapi/mdapi.h"

class CMdLog {
public:
    CMdLog() = delete;  // nothing creates an instance: all writers are static
    virtual ~CMdLog() = default;

    // The text written in place of a login or e-mail password.
    static const char* MaskedPassword();

    // ---- calls (first thing in the call; CreateMdApi_Log before the instance is made) ------
    // Level 3: "$<flow path or NULL>|<flag1>|<flag2>|"; a flag is "true" only when its byte
    // is exactly 1.
    static void CreateMdApi_Log(const char* flowPath, bool flag1, bool flag2);
    // Level 3, the name alone. GetTradingDay does not call its writer.
    static void Release_Log();
    static void Init_Log();
    static void Join_Log();
    static void GetTradingDay_Log();
    // Level 3: "$<address, proxy password masked>|"; a null address: level 1, "$NULL|".
    static void RegisterFront_Log(const char* address);
    static void RegisterNameServer_Log(const char* address);
    // Writes nothing.
    static void RegisterUserInfo_Log(const CMdUserInfoField* userInfo);
    // Level 3, the name alone; a null object: level 1, "<name>:NULL".
    static void RegisterSpi_Log(const ZorvantaAPI::CMdEventSpi* spi);
    // Level 3, one line per id in array order: "$<id>|<count>|"; nothing when count <= 0.
    // A null array (count > 0): level 1, "<name>:NULL"; a null entry: level 1, "$NULL|<count>|".
    static void SubscribeMarketData_Log(char* const ids[], int count);
    static void UnSubscribeMarketData_Log(char* const ids[], int count);
    static void SubscribeForQuoteRsp_Log(char* const ids[], int count);
    static void UnSubscribeForQuoteRsp_Log(char* const ids[], int count);
    // Level 3: "$<requestId>|<Text1>|<BrokerId>|<UserId>|******|<ProductName>|<Text2>|<Text3>|
    // <MacAddress>|<Text4>|<IpAddress>|"; a null record: level 1, "<name>:NULL".
    static void ReqUserLogin_Log(const CMdLoginRequestField* login, int requestId);
    // Level 3: "$<requestId>|<BrokerId>|<UserId>|"; a null record: level 1, "<name>:NULL".
    static void ReqUserLogout_Log(const CMdLogoutField* logout, int requestId);
    // Level 3: "LoadExtMdApi"; a null object: level 1, "LoadExtMdApi is NULL!". The version
    // is not written.
    static void LoadExtMdApi_Log(const ZorvantaAPI::CMdExtEventSpi* spi, int version);
    // Level 3: "$<requestId>|<BrokerId>|<EMailAddress>|******|<Text1>|<Text2>|<Text3>|<Text4>|";
    // a null record: level 1, "The input parameters of function ReqZVEMailLogin is NULL!".
    static void ReqZVEMailLogin_Log(const CMdEMailLoginField* login, int requestId);

    // ---- callbacks (right after the callback returns) -------------------------------------
    // The error form of the reply callbacks (info->ErrorCode != 0), level 0:
    //   "$<requestId>|<isLast>|<ErrorCode>|<ErrorText>|"
    // A null info is read as a success. In a success line a null record is written "NULL|".

    // Level 3, the name alone.
    static void OnFrontConnected_Log();
    // Level 3: "$0x<reason in hex>|".
    static void OnFrontDisconnected_Log(int reason);
    // Success, level 3: "$<requestId>|<isLast>|<TradingDay>|<LoginTime>|<BrokerId>|<UserId>|
    // <SystemName>|<ServerHash>|<Reserved1>|<Text1>|<ShfeTime>|<DceTime>|<CzceTime>|<CffexTime>|".
    static void OnRspUserLogin_Log(const CMdLoginReplyField* reply, const CMdReplyInfoField* info,
                                   int requestId, bool isLast);
    // Success, level 3: "$<requestId>|<isLast>|<BrokerId>|<UserId>|".
    static void OnRspUserLogout_Log(const CMdLogoutField* logout, const CMdReplyInfoField* info,
                                    int requestId, bool isLast);
    // Always the error form at level 0 (a null info writes code 0 and an empty text).
    static void OnRspError_Log(const CMdReplyInfoField* info, int requestId, bool isLast);
    // Success, level 3: "$<requestId>|<isLast>|<InstrumentID>|".
    static void OnRspSubMarketData_Log(const ZorvantaAPI::CMdSpecificInstrumentField* instrument,
                                       const CMdReplyInfoField* info, int requestId, bool isLast);
    static void OnRspUnSubMarketData_Log(const ZorvantaAPI::CMdSpecificInstrumentField* instrument,
                                         const CMdReplyInfoField* info, int requestId, bool isLast);
    static void OnRspSubForQuoteRsp_Log(const ZorvantaAPI::CMdSpecificInstrumentField* instrument,
                                        const CMdReplyInfoField* info, int requestId, bool isLast);
    static void OnRspUnSubForQuoteRsp_Log(const ZorvantaAPI::CMdSpecificInstrumentField* instrument,
                                          const CMdReplyInfoField* info, int requestId, bool isLast);
    // Level 3: "$<InstrumentID>|<ExchangeID>|<TradingDay>|"; a null record writes nothing.
    static void OnRtnDepthMarketData_Log(const SZVFMarketDataField* data);
};

// Formats (printf rules) into a 10,240-byte buffer, cut to 10,239 characters and always
// terminated, and writes the text through LogText (level 1; the API log then cuts the line to
// 1,023 characters). A null format writes nothing.
void LogFormatted(const char* format, ...) __attribute__((format(ZV_PRINTF, 1, 2)));
