// CMdDataMgr::QueryInstruments: the three instrument lists after a login
// (6168 futures, 6105 the second list, 6018 options) into the instrument table.
//
// Runs on the request thread; the instrument table locks itself.
#include <cstring>

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/data/sync_query.h"
#include "mdapi/data/text_fields.h"
#include "mdapi/protocol/sync_fields.h"
#include "support/log/apilog.h"

namespace {

namespace fi = mdproto::instruments;

// Instrument classes and fixed flags of the lists.
constexpr char kClassFuture = '1';
constexpr char kClassOption = '2';
constexpr char kClassSecond = '3';
constexpr char kClassIndexOption = '6';
constexpr char kClassStockOption = '9';
constexpr char kOptionMark = '1';  // first character of f22 for an option
// Copied into each 6018 row, including the rows classed as futures.
constexpr char kOptionFlags[3] = {'1', '2', '1'};
constexpr int kSecondNumber7 = 1;

// Delivery texts of the futures exchanges' options: "YYMM" between these bounds.
constexpr const char* kDeliveryLow = "0000";
// Both bounds are exclusive and compared as text, so they let through some values that are no
// month, such as "2413"; kMonthHigh then checks the last two characters on their own.
constexpr const char* kDeliveryHigh = "9913";
constexpr const char* kMonthHigh = "13";
constexpr const char* kCentury = "20";
constexpr size_t kStockDeliveryChars = 6;  // "YYYYMM" of the stock exchanges

// atof of a field: 0 for a blank or a text that is no number.
double Number(const char* text) { return IsBlank(text) ? 0.0 : ParsePrice(text); }

bool IsStockExchange(const char* id) { return std::strcmp(id, "SSE") == 0 || std::strcmp(id, "SZSE") == 0; }

// The number of count characters of text from pos (fewer when it ends first).
int NumberOf(const char* text, size_t pos, size_t count) {
    // Zero-filled, and the loop copies at most seven characters, so the text stays terminated.
    // Position 4 and count 2 of "202412" pick "12".
    char part[8] = {0};
    const size_t len = std::strlen(text);
    for (size_t i = 0; i < count && i < sizeof(part) - 1 && pos + i < len; ++i) part[i] = text[pos + i];
    return ParseInt(part);
}

// Class, delivery and underlying of a 6018 row.
void FillOptionRules(CSList& f, SZVFInstrInfoField* r) {
    // The class is decided in order: without the mark the row is a future whatever its exchange
    // is, and only marked rows are split by exchange. ExchangeID must therefore be set before this
    // call.
    const bool option = f.GetAt(fi::kOptClass)[0] == kOptionMark;
    if (!option) {
        r->InstrClass = kClassFuture;
    } else if (std::strcmp(r->ExchangeID, "CFFEX") == 0) {
        r->InstrClass = kClassIndexOption;
    } else if (IsStockExchange(r->ExchangeID)) {
        r->InstrClass = kClassStockOption;
    } else {
        r->InstrClass = kClassOption;
    }

    const char* d = f.GetAt(fi::kOptDelivery);
    // The two stock exchanges take the underlying from its own field and leave early, so neither
    // the dash rule nor the four-character delivery rule below reaches their rows.
    if (IsStockExchange(r->ExchangeID)) {
        CopyCut(r->UnderlyingCode, f.GetAt(fi::kOptUnderlying));
        // "202412" gives year 2024 and month 12. A shorter text leaves both at the zero the caller
        // cleared them to.
        if (std::strlen(d) >= kStockDeliveryChars) {
            r->DeliveryYear = NumberOf(d, 0, 4);
            r->DeliveryMonth = NumberOf(d, 4, 2);
        }
        return;
    }
    // The underlying is the part of the id before its first dash: "IO2412-C-4000" gives "IO2412",
    // and an id without a dash is taken whole. The copy adds no terminator; it relies on the
    // cleared row and leaves the last byte of the field alone. Futures keep an empty underlying
    // here.
    if (r->InstrClass != kClassFuture) {
        const char* dash = std::strchr(r->InstrumentID, '-');
        const size_t n =
            dash != nullptr ? static_cast<size_t>(dash - r->InstrumentID) : std::strlen(r->InstrumentID);
        std::memcpy(r->UnderlyingCode, r->InstrumentID,
                    n < sizeof(r->UnderlyingCode) ? n : sizeof(r->UnderlyingCode) - 1);
    }
    // "2412" passes both checks and gives year 2024, month 12. "2413" passes this one but fails
    // the month check, so the year becomes 2024 and the month stays 0. "0000" fails here and
    // leaves both at 0.
    if (std::strcmp(d, kDeliveryLow) > 0 && std::strcmp(d, kDeliveryHigh) < 0) {
        char year[8] = {0};
        std::strcpy(year, kCentury);
        std::strncat(year, d, 2);
        r->DeliveryYear = ParseInt(year);
        // A text shorter than two characters has no month part, and d + 2 would point beyond its
        // terminator.
        const char* rest = std::strlen(d) >= 2 ? d + 2 : "";
        if (std::strcmp(rest, kMonthHigh) < 0) r->DeliveryMonth = ParseInt(rest);
    }
}

// Selects the column layout that FillRow reads; each entry of kLists in QueryInstruments names
// one.
enum class EList { kFutures, kSecond, kOptions };

// Fills the fields of the list's column; the exchange id is set already.
void FillRow(EList list, CSList& f, SZVFInstrInfoField* r) {
    switch (list) {
        case EList::kFutures:
            CopyCut(r->InstrumentID, f.GetAt(fi::kFutId));
            CopyCut(r->InstrumentName, f.GetAt(fi::kFutName));
            CopyCut(r->ExchInstrCode, f.GetAt(fi::kFutId));
            r->Number7 = ParseInt(f.GetAt(fi::kFutNumber7));
            r->PriceValue = Number(f.GetAt(fi::kFutPrice));
            return;
        case EList::kSecond:
            CopyCut(r->InstrumentID, f.GetAt(fi::kSecId));
            CopyCut(r->InstrumentName, f.GetAt(fi::kSecName));
            r->InstrClass = kClassSecond;
            r->Number7 = kSecondNumber7;
            r->PriceValue = Number(f.GetAt(fi::kSecPrice));
            return;
        case EList::kOptions:
            break;
    }
    CopyCut(r->InstrumentID, f.GetAt(fi::kOptId));
    CopyCut(r->InstrumentName, f.GetAt(fi::kOptName));
    CopyCut(r->Text29, f.GetAt(fi::kOptText29));
    // Needs the InstrumentID copied above, for the underlying, and sets the InstrClass that the
    // next condition tests, so it has to stay between the two.
    FillOptionRules(f, r);
    // Only CZCE futures get their exchange code through DropFirstDigit; CZCE options and the rows
    // of other exchanges use the id unchanged. InstrumentID keeps the full text in both cases.
    if (std::strcmp(r->ExchangeID, "CZCE") == 0 && r->InstrClass == kClassFuture)
        CopyCut(r->ExchInstrCode, CMdDataMgr::DropFirstDigit(f.GetAt(fi::kOptId)).c_str());
    else
        CopyCut(r->ExchInstrCode, f.GetAt(fi::kOptId));
    r->Numbers[0] = ParseInt(f.GetAt(fi::kOptNumber33));
    r->Numbers[1] = ParseInt(f.GetAt(fi::kOptNumber34));
    r->Numbers[2] = ParseInt(f.GetAt(fi::kOptNumber11));
    r->Numbers[3] = ParseInt(f.GetAt(fi::kOptNumber32));
    r->Number7 = ParseInt(f.GetAt(fi::kOptNumber7));
    r->PriceValue = Number(f.GetAt(fi::kOptPrice));
    CopyCut(r->Dates[0], f.GetAt(fi::kOptDate27));
    CopyCut(r->Dates[1], f.GetAt(fi::kOptDate28));
    CopyCut(r->MoreDates[0], f.GetAt(fi::kOptDate35));
    CopyCut(r->MoreDates[1], f.GetAt(fi::kOptDate36));
    std::memcpy(r->Flags, kOptionFlags, sizeof(r->Flags));
    r->Flag21 = f.GetAt(fi::kOptFlag21)[0];
    r->Values[0] = Number(f.GetAt(fi::kOptValue25));
    r->Values[1] = Number(f.GetAt(fi::kOptValue46));
    r->Value26 = Number(f.GetAt(fi::kOptValue26));
}

}  // namespace

int CMdDataMgr::QueryInstruments() {
    struct SListQuery {
        int function;
        const char* tail;
        EList list;
        bool refusalFails;  // a futures list the front refuses is no failure
    };
    static constexpr SListQuery kLists[] = {
        {mdproto::kFuncFuturesList, mdproto::kFuturesListTail, EList::kFutures, false},
        {mdproto::kFuncSecondList, mdproto::kSecondListTail, EList::kSecond, true},
        {mdproto::kFuncOptionsList, mdproto::kOptionsListTail, EList::kOptions, true},
    };
    CSyncQuery q(*this, mdproto::kQueryBufferSize);
    for (const SListQuery& l : kLists) {
        int rc = q.SendHead(l.function, l.tail);
        if (rc != 0) return rc;
        if (!q.Accepted()) {
            if (l.refusalFails) return q.RefusedResult();
            continue;
        }
        const int rows = q.RowCount(mdproto::kMaxInstrumentRows);
        rc = q.FetchRows(rows, [&](CSList& f) {
            SZVFExchangeInfoField exQuery;
            std::memset(&exQuery, 0, sizeof(exQuery));
            CopyCut(exQuery.MarketCode, f.GetAt(fi::kMarketCode));
            SZVFExchangeInfoField ex;
            // Only an exchange that this synchronisation listed (login_sync.h) counts.
            if (!m_Exchanges.FindRefreshedCopy(&exQuery, &ex)) return;  // no exchange of that market
            SZVFInstrInfoField r;
            std::memset(&r, 0, sizeof(r));
            CopyCut(r.MarketCode, exQuery.MarketCode);
            CopyCut(r.ExchangeID, ex.ExchangeID);
            FillRow(l.list, f, &r);
            if (!m_Instruments.Add(&r))
                g_APILog.WriteLog(0, "[%d]instrument %s not stored", q.Conn(), r.InstrumentID);
        });
        if (rc != 0) return rc;
    }
    return 0;
}
