// The MarketDataLine: the text form of one depth or for-quote record that the fronts push
// ("B|||16001|..." after the transport's renaming) and the UDP receive thread rebuilds.
// docs/market-data-line.md describes it for a peer; this header names every field index and
// holds the readers that turn a line into the callback records.
//
// The readers work on an MdLineFields, the fields of the line found in place by one walk (no
// field is copied), read numbers straight from the line with the locale-independent parsers
// of text_fields.h (std::from_chars) and write only into the caller's record: nothing is
// allocated per line.
//
// Thread-safety: free functions over the caller's objects; an MdLineFields belongs to one
// thread; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zvmdapi/mdapi.h"

namespace mdline {

// Field indexes of a MarketDataLine (numbered from 0, each field followed by '|').
constexpr int kKind = 0;         // "B"
constexpr int kFunction = 3;     // "16001"
constexpr int kFeedNumber = 4;   // integer
constexpr int kMarketCode = 8;   // the front's market code of the exchange
constexpr int kInstrument = 10;  // instrument id; for-quote lines '$' and the id
constexpr int kPrice3 = 12;
constexpr int kPrice5 = 13;
constexpr int kPrice6 = 14;
constexpr int kPrice7 = 15;
constexpr int kPrice1 = 16;
constexpr int kVolume = 17;  // integer
constexpr int kTurnover = 18;
constexpr int kBidPrice1 = 20;
constexpr int kAskPrice1 = 21;
constexpr int kBidVolume1 = 22;  // integer
constexpr int kAskVolume1 = 23;  // integer
constexpr int kPrice10 = 24;
constexpr int kPrice11 = 25;
constexpr int kPrice2 = 26;
constexpr int kPrice9OrAverage = 27;  // Price9 or AveragePrice, see kMillisec
constexpr int kQuantity = 30;         // integer, stored as a double
// Levels 2 to 5: volume then price, bid side from 40, ask side from 48.
constexpr int kBidLevel2 = 40;
constexpr int kAskLevel2 = 48;
constexpr int kPrice8 = 56;
constexpr int kPrice4 = 57;
constexpr int kTradingDay = 58;  // 8 characters
constexpr int kUpdateTime = 59;  // "HH:MM:SS"
// Milliseconds, plus 1000 when field 27 carries Price9 (then the average is computed).
constexpr int kMillisec = 60;
constexpr int kPrice13 = 61;
constexpr int kPrice12 = 62;
constexpr int kForQuoteNumber = 63;  // for-quote lines only

constexpr int kDepthFieldCount = 63;     // a depth line carries at least fields 0..62
constexpr int kForQuoteFieldCount = 64;  // a for-quote line at least 0..63
constexpr char kForQuoteMark = '$';
constexpr int kPrice9Flag = 1000;
constexpr int kMaxMarketCodeChars = 8;

}  // namespace mdline

// The fields 0..63 of one unsplit line, found in place. A field reads as the string list's
// split of the line would give it: an empty or missing field is one blank, and a field keeps
// at most its first 4,096 characters. The fields point into the walked line: it must outlive
// their use and stay unchanged.
class MdLineFields {
  public:
    static constexpr int kMaxFields = mdline::kForQuoteFieldCount;  // the fields the readers read
    static constexpr size_t kMaxFieldChars = 4096;                  // as the string list keeps

    // Finds the fields of line (null reads as empty); stops at the 64th field.
    void Walk(const char* line);
    // The same over a buffer of room readable bytes that holds the line: the line ends at
    // its terminator or at the end of the room, and nothing past the room is read.
    void Walk(const char* line, size_t room);

    // Field index: its first character and one past its last (" " for an empty or missing
    // field, an index out of 0..63 included).
    const char* Begin(int index) const { return InRange(index) ? begin_[index] : kBlank; }
    const char* End(int index) const { return InRange(index) ? begin_[index] + length_[index] : kBlank + 1; }
    size_t Length(int index) const { return InRange(index) ? length_[index] : 1; }

    // Copies field index into dst as SafeCopy copies a text: at most maxChars characters, cut
    // at a GBK character boundary, always terminated (dst holds maxChars + 1 bytes).
    void CopyTo(int index, char* dst, size_t maxChars) const;

  private:
    static constexpr const char* kBlank = " ";
    bool InRange(int index) const { return index >= 0 && index < count_; }
    // Stores the field [begin, stop) as the next one; true when that was the last room.
    bool AddField(const char* begin, const char* stop);

    const char* begin_[kMaxFields];
    uint16_t length_[kMaxFields];
    int count_ = 0;
};

// The integer value of field index of an unsplit line (read as ParseInt reads a split field:
// 0 for an empty, blank, missing or non-numeric field; saturating beyond int), without
// splitting the line.
int MdLineFieldInt(const char* line, int index);

// True when field 10 of the line begins with '$'.
bool MdIsForQuoteLine(const MdLineFields& fields);

// Fills *out (zeroed first) from the depth line; exchangeId becomes ExchangeID and
// instrumentCode InstrumentCode (either may be null: left empty). Blank prices read as the
// largest double, blank integers as 0. With field 60 at 1000 or more Price9 is field 27 and
// AveragePrice is Turnover / Volume (the largest double when Volume is 0 or the turnover has
// no value); otherwise Price9 has no value and AveragePrice is field 27.
void MdReadDepthLine(const MdLineFields& fields, const char* exchangeId, const char* instrumentCode,
                     SZVFMarketDataField* out);

// Fills *out (zeroed first) from the for-quote line: the instrument id without its '$',
// the for-quote number (field 63), trading day, for-quote time, feed number and exchangeId.
void MdReadForQuoteLine(const MdLineFields& fields, const char* exchangeId, SZVFQuoteDataField* out);
