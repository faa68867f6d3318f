// CSV lines of the depth records (see csv_row.h).
#include "csv_row.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

// Builds CSV text from one table, kColumns, which holds the name, kind, offset and size of each
// field. Header joins the names and Row walks the same table over the record's raw bytes, so names
// and cells keep the same order and number. Text cells go through Text, which converts them into
// the member buffer scratch_ and quotes them where needed; numbers are appended directly by
// AppendDouble and AppendInt.
constexpr double kNoPrice = std::numeric_limits<double>::max();

// The fields of SZVFMarketDataField in record order, with how each is written.
enum EKind { kText, kPrice, kInt, kCount };
struct SColumn {
    const char* name;
    EKind kind;
    size_t offset;
    size_t size;
};
// The field's own identifier becomes the column name, so renaming a struct member also renames its
// column in the header.
#define ZV_COL(field, kind) \
    { #field, kind, offsetof(SZVFMarketDataField, field), sizeof(SZVFMarketDataField::field) }
const SColumn kColumns[] = {
    ZV_COL(TradingDay, kText),     ZV_COL(InstrumentID, kText), ZV_COL(ExchangeID, kText),
    ZV_COL(InstrumentCode, kText), ZV_COL(Price1, kPrice),      ZV_COL(Price2, kPrice),
    ZV_COL(Price3, kPrice),        ZV_COL(Price4, kPrice),      ZV_COL(Price5, kPrice),
    ZV_COL(Price6, kPrice),        ZV_COL(Price7, kPrice),      ZV_COL(Volume, kInt),
    ZV_COL(Turnover, kPrice),      ZV_COL(Quantity, kCount),    ZV_COL(Price8, kPrice),
    ZV_COL(Price9, kPrice),        ZV_COL(Price10, kPrice),     ZV_COL(Price11, kPrice),
    ZV_COL(Price12, kPrice),       ZV_COL(Price13, kPrice),     ZV_COL(UpdateTime, kText),
    ZV_COL(UpdateMillisec, kInt),  ZV_COL(BidPrice1, kPrice),   ZV_COL(BidVolume1, kInt),
    ZV_COL(AskPrice1, kPrice),     ZV_COL(AskVolume1, kInt),    ZV_COL(BidPrice2, kPrice),
    ZV_COL(BidVolume2, kInt),      ZV_COL(AskPrice2, kPrice),   ZV_COL(AskVolume2, kInt),
    ZV_COL(BidPrice3, kPrice),     ZV_COL(BidVolume3, kInt),    ZV_COL(AskPrice3, kPrice),
    ZV_COL(AskVolume3, kInt),      ZV_COL(BidPrice4, kPrice),   ZV_COL(BidVolume4, kInt),
    ZV_COL(AskPrice4, kPrice),     ZV_COL(AskVolume4, kInt),    ZV_COL(BidPrice5, kPrice),
    ZV_COL(BidVolume5, kInt),      ZV_COL(AskPrice5, kPrice),   ZV_COL(AskVolume5, kInt),
    ZV_COL(AveragePrice, kPrice),  ZV_COL(FeedNumber, kInt),
};
#undef ZV_COL

void AppendDouble(double v, std::string* out) {
    // The shortest form of a double takes at most 24 characters, so the result's error code needs
    // no check. That form may be scientific: 100000.0 is written as 1e+05, while 0.1 stays 0.1.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof(buf), v);
    out->append(buf, res.ptr);
}

void AppendInt(long long v, std::string* out) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof(buf), v);
    out->append(buf, res.ptr);
}

}  // namespace

std::string CCsvWriter::Header() {
    std::string line;
    for (const SColumn& c : kColumns) {
        if (!line.empty()) line.push_back(',');
        line += c.name;
    }
    line.push_back('\n');
    return line;
}

void CCsvWriter::Text(const char* text, size_t size, std::string* out) {
    // The buffer is reused for every text cell and Append adds to its end; without the clear the
    // previous cell's text would run into this one.
    scratch_.clear();
    gbk_.Append(text, size, &scratch_);
    if (scratch_.find_first_of(",\"\r\n") == std::string::npos) {
        out->append(scratch_);
        return;
    }
    out->push_back('"');
    for (char c : scratch_) {
        // A quote inside a quoted cell is doubled: a"b becomes "a""b".
        if (c == '"') out->push_back('"');
        out->push_back(c);
    }
    out->push_back('"');
}

void CCsvWriter::Row(const SZVFMarketDataField& r, std::string* out) {
    out->clear();
    const char* base = reinterpret_cast<const char*>(&r);
    // A flag, not out->empty() as in Header: if the first cell is empty text, the line is still
    // empty at the second cell and its comma would be lost.
    bool first = true;
    for (const SColumn& c : kColumns) {
        if (!first) out->push_back(',');
        first = false;
        const char* p = base + c.offset;
        switch (c.kind) {
            case kText:
                Text(p, c.size, out);
                break;
            case kPrice: {
                double v;
                // Copies sizeof(v) bytes whatever c.size says, so a column may be marked kPrice or
                // kCount only if its field is a double, and kInt only if it is a 32-bit integer.
                std::memcpy(&v, p, sizeof(v));
                if (v != kNoPrice) AppendDouble(v, out);  // no value: empty cell
                break;
            }
            // Unlike kPrice, the number is written whatever it is; kNoPrice gets no empty cell
            // here.
            case kCount: {
                double v;
                std::memcpy(&v, p, sizeof(v));
                AppendDouble(v, out);
                break;
            }
            case kInt: {
                int32_t v;
                std::memcpy(&v, p, sizeof(v));
                AppendInt(v, out);
                break;
            }
        }
    }
    out->push_back('\n');
}
