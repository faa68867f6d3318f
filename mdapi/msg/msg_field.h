// The message record that every message queue of the API core carries, and its message types.
//
// A message is copied by value into and out of the queues. Producers build it from a zeroed
// record (SZVFMsgField msg{} or ZeroMsg), so the fields they do not fill are zero.
// Plain data, no locking of its own: one thread owns a copy at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zvmdapi/mdapi.h"

// Room of the line text: at most 2048 characters plus the terminator.
constexpr int kMsgTextSize = 2049;
// Room of the raw copy of the caller's request record.
constexpr int kMsgRecordSize = 1224;

struct SZVFMsgField {
    uint32_t Serial;          // serial of the API instance (0 names none)
    int32_t MsgType;          // one of the kMsg* types below (or a pushed line's function number)
    int32_t RequestId;        // caller's request number for login and logout, else 0
    uint8_t IsLast;           // the message completes its request (last line of a subscription)
    uint8_t IsContinued;      // the request thread started fetching answer rows for it
    char Text[kMsgTextSize];  // one '|'-separated line, always terminated
    // Raw copy of the caller's record: CMdLoginRequestField (login), CMdLogoutField (logout),
    // CMdEMailLoginField (e-mail login). 8-aligned so that any record may be copied out of it.
    alignas(8) unsigned char Record[kMsgRecordSize];
    CMdReplyInfoField RspInfo;  // result for the reply callbacks
};

static_assert(offsetof(SZVFMsgField, Text) == 14, "SZVFMsgField layout");
static_assert(offsetof(SZVFMsgField, Record) == 2064, "SZVFMsgField layout");
static_assert(offsetof(SZVFMsgField, RspInfo) == 3288, "SZVFMsgField layout");
static_assert(sizeof(SZVFMsgField) == 3552, "SZVFMsgField layout");
static_assert(sizeof(CMdLoginRequestField) <= kMsgRecordSize, "login record fits the record area");
static_assert(sizeof(CMdEMailLoginField) <= kMsgRecordSize, "e-mail record fits the record area");

// Message types (SZVFMsgField::MsgType).
constexpr int32_t kMsgConnect = 0;           // select a front (ReqConnQueue)
constexpr int32_t kMsgError = 1000;          // error report for OnRspError (nothing produces it)
constexpr int32_t kMsgLogin = 6011;          // login (ReqTradeQueue, then RspTradeQueue)
constexpr int32_t kMsgLogout = 6061;         // logout
constexpr int32_t kMsgMarketLine = 16001;    // market-data or for-quote line (RtnQueue)
constexpr int32_t kMsgServerNotice = 16006;  // server notice (RtnQueue)
constexpr int32_t kMsgLinkLost = 16007;      // link lost (RtnQueue)
// IsLast of a kMsgLinkLost that the request thread queues after a login whose front did not
// answer: it has already moved the state to "link lost" (pushed lines and the transport's
// events leave IsLast zero).
constexpr uint8_t kMsgLinkLostMarked = 1;
constexpr int32_t kMsgSubMarket = 54591;    // subscribe market data
constexpr int32_t kMsgUnSubMarket = 54592;  // unsubscribe market data
constexpr int32_t kMsgSubQuote = 54593;     // subscribe for-quote data
constexpr int32_t kMsgUnSubQuote = 54594;   // unsubscribe for-quote data
constexpr int32_t kMsgSubMarketEx = 54595;  // the same four with exchange codes (extension API)
constexpr int32_t kMsgUnSubMarketEx = 54596;
constexpr int32_t kMsgSubQuoteEx = 54597;
constexpr int32_t kMsgUnSubQuoteEx = 54598;
constexpr int32_t kMsgEMailLogin = 60112;  // e-mail login: built, never queued

// Resets a message to all zeroes.
inline void ZeroMsg(SZVFMsgField* msg) { std::memset(msg, 0, sizeof(*msg)); }

// True for the eight subscription types (kMsgSubMarket .. kMsgUnSubQuoteEx).
inline bool IsSubscriptionMsg(int32_t type) { return type >= kMsgSubMarket && type <= kMsgUnSubQuoteEx; }
