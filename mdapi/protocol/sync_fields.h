// Field numbers of the answers to the synchronisation queries after a login
// (functions 6250, 9901, 6038, 6030, 6037, 6168, 6105, 6018) and the tails of
// their request lines. A head answer's fields count from the start of the
// answer line; a row answer's data start at field 3 (mdproto::kFieldRowData),
// and the numbers below are those of the whole row line.
//
// Thread-safety: constants only.
#pragma once

namespace mdproto {

// Request tails after the credential text (each ends the line with '|').
constexpr const char* kFuturesListTail = "|a|";       // "R||0|6168|<cred>||a|"
constexpr const char* kSecondListTail = "|||a|";      // "R||0|6105|<cred>||||a|"
constexpr const char* kOptionsListTail = "|||a||||";  // "R||0|6018|<cred>||||a||||"

// 6250 head and rows.
namespace front {
constexpr int kHeadParams = 7;  // "PA5457=YES" when announced
constexpr int kServerExchCode = 3;
constexpr int kMarketCode = 4;
constexpr int kAltCode = 5;
constexpr int kClockOffset = 6;  // seconds from the login time
}  // namespace front

// 9901 head (no rows).
namespace params {
constexpr int kHashText = 8;
constexpr int kKeyValues = 9;  // KEY=VALUE items separated by ','
constexpr char kItemSeparator = ',';
constexpr char kKeySeparator = '=';
constexpr const char* kPA5457Key = "PA5457";
constexpr const char* kPA5457Yes = "YES";
constexpr const char* kPA5457Announced = "PA5457=YES";  // the 6250 head form
}  // namespace params

// 6038 rows.
namespace exchanges {
constexpr int kMarketCode = 3;
constexpr int kName = 4;
constexpr int kServerExchCode = 5;
constexpr int kAltCode = 6;
constexpr int kListed = 7;  // 1: the exchange counts
constexpr int kListedValue = 1;
}  // namespace exchanges

// 6030 head (no rows) and 6037 rows.
namespace times {
constexpr int kTradingDay = 4;
constexpr int kLoginTime = 9;
constexpr int kClockAltCode = 3;
constexpr int kClockOffset = 5;
}  // namespace times

// Instrument list rows (6168, 6105, 6018).
namespace instruments {
constexpr int kMarketCode = 3;
// 6168
constexpr int kFutId = 5;
constexpr int kFutName = 6;
constexpr int kFutNumber7 = 7;
constexpr int kFutPrice = 20;
// 6105
constexpr int kSecId = 6;
constexpr int kSecName = 7;
constexpr int kSecPrice = 14;
// 6018
constexpr int kOptId = 5;
constexpr int kOptName = 6;
constexpr int kOptNumber7 = 7;
constexpr int kOptDelivery = 10;
constexpr int kOptNumber11 = 11;
constexpr int kOptUnderlying = 13;  // SSE / SZSE rows
constexpr int kOptPrice = 15;
constexpr int kOptFlag21 = 21;
constexpr int kOptClass = 22;  // begins with '1': an option
constexpr int kOptValue25 = 25;
constexpr int kOptValue26 = 26;
constexpr int kOptDate27 = 27;
constexpr int kOptDate28 = 28;
constexpr int kOptText29 = 29;
constexpr int kOptNumber32 = 32;
constexpr int kOptNumber33 = 33;
constexpr int kOptNumber34 = 34;
constexpr int kOptDate35 = 35;
constexpr int kOptDate36 = 36;
constexpr int kOptValue46 = 46;
}  // namespace instruments

}  // namespace mdproto
