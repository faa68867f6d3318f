// Request lines that the API calls build for the request thread (login, logout, subscription
// lines), and the checks of caller texts that would change those lines.
//
// The request thread sends at most kMdMaxSendLine characters of a line, so every builder here
// keeps its lines within that limit instead of letting the send cut them.
// Thread-safety: free functions over the caller's buffers; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zvmdapi/mdapi.h"

// Longest line the request thread sends; longer lines would lose their tail.
constexpr int kMdMaxSendLine = 1023;
// At most this many instruments go into one subscription line.
constexpr int kMdIdsPerLine = 20;
// Longest instrument id kept as a set key (the records hold 80 characters).
constexpr int kMdMaxInstrumentId = 80;

// ---- character checks --------------------------------------------------------------------

// False when `ch` occurs in `text`; the second byte of a double-byte character (a byte of 0x80
// or more starts one) is skipped, so it never matches. A null text holds nothing (true).
bool NoChar(const char* text, char ch);
// a != b.
bool CharDiffers(char a, char b);
// True when the field of `size` bytes holds its terminator (a field without one would be read
// past its end).
bool IsTerminatedField(const char* field, size_t size);
// True when the eleven text fields of the login record (Text1 .. IpAddress and LoginText, which
// all reach the login line or the log) are terminated and hold no '|'.
bool CheckLoginRequestChars(const CMdLoginRequestField* rec);
// The same for BrokerId and UserId of a logout record.
bool CheckLogoutChars(const CMdLogoutField* rec);
// True when an instrument id is not empty and holds none of the bytes '|', ',' and ';' (they
// separate fields and items of a subscription line). The lines are split by bytes, so these
// checks (and the two record checks above) refuse such a byte also where NoChar would skip it
// as the second byte of a double-byte character.
bool CheckInstrumentIdChars(const char* id);

// ---- login and logout ----------------------------------------------------------------------

// Product text of a login: "other#<ProductName>" (at most 32 characters) or "other#ZVF" for an
// empty product name. out holds at least 33 bytes.
void BuildProductText(const CMdLoginRequestField* rec, char* out, int size);
// The login line "R|mac|requestId|6011|broker|product|user|password|ip||1|||2.4.60627.0|...|3||||
// loginText|" into out. Returns its length, or -1 when it does not fit kMdMaxSendLine characters
// (the caller refuses the request).
int BuildLoginLine(const CMdLoginRequestField* rec, int requestId, const char* productText, char* out,
                   int size);
// The logout line "R||requestId|6061|broker|product|user|password|" of the logout record's broker
// and user and the saved product text and password. Returns its length or -1 (too long).
int BuildLogoutLine(const CMdLogoutField* rec, int requestId, const char* productText, const char* password,
                    char* out, int size);

// ---- subscription lines -------------------------------------------------------------------

// What distinguishes the subscription calls.
struct SMdSubscribeKind {
    int32_t MsgType;        // 54591 .. 54598
    const char* Separator;  // "," (market data) or ",$" (for-quote data)
    int TailCode;           // -2 subscribe, -3 unsubscribe
};

// One item of a line: the market code (may be empty) and the instrument id.
struct SMdLineItem {
    const char* MarketCode;
    const char* InstrumentId;
};

// Builds the subscription lines of one call of `count` items into `text` (at least
// kMdMaxSendLine + 1 bytes) and hands each to emit(text, isLast), which returns false when it
// could not queue the line. A line holds at most kMdIdsPerLine items and at most kMdMaxSendLine
// characters: a new line starts when the next item would make it longer. Every line carries the
// total count; the line with the last item has last flag 1. A count of 0 gives one line
// without items, marked last. itemAt(i) returns SMdLineItem for item i.
// Returns 0 when every line was emitted, 1 when emit failed (later lines are not built), -1
// when an item cannot fit one line at all (nothing is emitted: CheckSubscribeLines first).
template <class ItemAt, class Emit>
int BuildSubscribeLines(const SMdSubscribeKind& kind, int count, const char* credential, ItemAt itemAt,
                        Emit emit, char* text);

// Length of the header "R||count|5459|credential|" and of one item; the tail has 14 characters.
int SubscribeHeaderLength(int count, const char* credential);
int SubscribeItemLength(const SMdSubscribeKind& kind, const SMdLineItem& item);
constexpr int kMdSubscribeTailLength = 14;
// Starts a line (the header) at text (kMdMaxSendLine + 1 bytes); returns its length, or -1 when
// it does not fit (text then holds the header cut to kMdMaxSendLine characters).
int StartSubscribeLine(int count, const char* credential, char* text);
// Appends one item at text + len; returns the new length.
int AppendSubscribeItem(const SMdSubscribeKind& kind, const SMdLineItem& item, char* text, int len);
// Appends the tail with the last flag, never past text[kMdMaxSendLine]; returns the new length,
// or -1 when the tail does not fit.
int FinishSubscribeLine(const SMdSubscribeKind& kind, bool last, char* text, int len);

template <class ItemAt, class Emit>
int BuildSubscribeLines(const SMdSubscribeKind& kind, int count, const char* credential, ItemAt itemAt,
                        Emit emit, char* text) {
    const int header = SubscribeHeaderLength(count, credential);
    for (int i = 0; i < count; ++i) {
        if (header + SubscribeItemLength(kind, itemAt(i)) + kMdSubscribeTailLength > kMdMaxSendLine)
            return -1;
    }
    int next = 0;
    do {
        int len = StartSubscribeLine(count, credential, text);
        int inLine = 0;
        while (next < count && inLine < kMdIdsPerLine) {
            const SMdLineItem item = itemAt(next);
            if (inLine > 0 && len + SubscribeItemLength(kind, item) + kMdSubscribeTailLength > kMdMaxSendLine)
                break;
            len = AppendSubscribeItem(kind, item, text, len);
            ++inLine;
            ++next;
        }
        const bool last = next >= count;
        FinishSubscribeLine(kind, last, text, len);
        if (!emit(static_cast<const char*>(text), last)) return 1;
    } while (next < count);
    return 0;
}
