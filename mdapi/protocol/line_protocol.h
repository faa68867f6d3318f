// The server line protocol: framing, field numbers, answer flags, length limits
// and the catalogue of function numbers that the API core speaks with its
// front servers. docs/line-protocol.md describes the same for a peer.
//
// A line is a sequence of '|'-terminated text fields numbered from 0. Field 0
// is the kind ("R" request, "A" answer, "B" pushed by the server). Readers split
// a line with CSList, so an empty or missing field reads as one blank.
//
// Every function number and field index that the API core reads or writes is
// named here (or, for the rows of the synchronisation answers, in
// sync_fields.h); no other file writes them as bare numbers.
//
// Thread-safety: constants only.
#pragma once

#include <cstdint>

namespace mdproto {

// ---- kinds (field 0) ------------------------------------------------------------------------
constexpr char kKindRequest = 'R';
constexpr char kKindAnswer = 'A';
constexpr char kKindPush = 'B';

// ---- request fields -------------------------------------------------------------------------
constexpr int kFieldKind = 0;
constexpr int kFieldTag1 = 1;       // empty except the login line's terminal MAC
constexpr int kFieldTag2 = 2;       // request number, item count, or 0
constexpr int kFieldFunction = 3;   // function number; "0" for a continuation
constexpr int kFieldBroker = 4;     // fields 4..7: the credential text
constexpr int kFieldOrderType = 5;  // rewritten by the transport for functions below 9000
constexpr int kFieldUser = 6;       // user id = customer number (the request gate checks it)
constexpr int kFieldPassword = 7;   // logged masked
constexpr int kLoginFieldTerminalMac = 1;  // login line: filled in by the binding when blank
constexpr int kLoginFieldTerminalIp = 8;   // login line: filled in by the binding when blank
constexpr int kOrderTypeFunctionLimit = 9000;

// ---- answer fields --------------------------------------------------------------------------
constexpr int kFieldAnswerFlag = 3;  // "Y" accepted, "N" refused
constexpr int kFieldRowCount = 4;    // after "Y": rows that follow
constexpr int kFieldErrorCode = 4;   // after "N": error number (may be negative)
constexpr int kFieldErrorText = 5;   // after "N": error text (GBK)
constexpr int kFieldRowData = 3;     // a row answer's first data field
constexpr int kMaxErrorTextChars = 255;

constexpr const char* kAnswerYes = "Y";
constexpr const char* kAnswerNo = "N";

// Login answer fields read by the request and reply threads.
constexpr int kLoginFieldTradingDay = 8;
constexpr int kLoginFieldSystemName = 23;
constexpr int kLoginFieldAnswerText = 43;
constexpr int kLoginFieldLoginTime = 44;

// ---- pushed lines ---------------------------------------------------------------------------
constexpr int kFieldPushFunction = 3;
// The transport renames the server's 15xxx functions to 16xxx.
constexpr int kServerPushBase = 15000;
constexpr int kClientPushBase = 16000;

// ---- function numbers -----------------------------------------------------------------------
enum EFunction : int32_t {
    kFuncContinuation = 0,  // fetch the next row of the last "Y" answer
    kFuncLogin = 6011,
    kFuncLogout = 6061,
    kFuncSubscribe = 5459,  // subscribe / unsubscribe, at most 20 items a line
    kFuncSubscribeList = 5450,
    kFuncLatestPrice = 5128,
    kFuncFrontQuery = 6250,  // login parameters and exchanges with clock offsets
    kFuncServerParams = 9901,
    kFuncExchangeList = 6038,
    kFuncTradingTimes = 6030,
    kFuncExchangeClocks = 6037,
    kFuncFuturesList = 6168,
    kFuncSecondList = 6105,
    kFuncOptionsList = 6018,
    kFuncPushMarketData = 16001,  // as the API core sees pushed lines
    kFuncPushNotice = 16006,
    kFuncPushCloseLink = 16007,
};

// Tail items of a subscription line.
constexpr const char* kSubscribeTail = "-2";
constexpr const char* kUnsubscribeTail = "-3";

// ---- length limits (bytes including the terminator unless named Chars) ---------------------
constexpr int kMaxSendLineChars = 1023;  // request thread: a message line is cut to this
constexpr int kContinuationLineSize = 1024;
constexpr int kFrontQueryBufferSize = 2049;  // 6250 line and answer buffers
constexpr int kQueryBufferSize = 1024;       // every other synchronisation query
constexpr int kJoinBufferSize = 8192;        // the request gate joins into this
constexpr int kMaxFieldChars = 4096;         // a split field keeps at most this
constexpr int kTransportAnswerSize = 8192;   // the transport delivers at most 8191 characters
constexpr int kMaxPushTextBytes = 8186;
constexpr int kPushReadSize = 8192;
constexpr int kMaxLoggedChars = 1023;

// Upper bounds on a row count announced by the server. Each row costs a round trip and a
// table row, so a count beyond these is capped (and logged) instead of trusted.
constexpr int kMaxExchangeRows = 1000;        // 6250, 6038, 6037
constexpr int kMaxInstrumentRows = 200000;    // 6168, 6105, 6018
constexpr int kMaxSubscriptionRows = 100000;  // 5459 answers

}  // namespace mdproto
