// Fuzz target of the event thread's MarketDataLine path: the line is walked as CMdRtnThread does,
// MdIsForQuoteLine picks the reader, MdReadDepthLine or MdReadForQuoteLine fills the callback
// record, and CMdDataMgr::AcceptDepthMarketData / AcceptQuote decide on it against the records of
// the earlier lines of the same input (the tables are cleared for every input).
//
// Input: byte 0: bit 0 the exchange id passed to the readers is null; bit 1 the current trading
// day is taken from field 58 of the first line (else "20240105"); bit 2 the instrument code is
// null. Then up to 16 lines separated by '\n', each cut to the room of a queued message
// (kMsgTextSize - 1 characters) and kept in a buffer of its own size.
//
// Properties checked: every text field of either record is terminated inside its size; the
// instrument id is field 10 (without the '$' of a for-quote line) cut to its field; the
// milliseconds are 0..999; Price9 has no value unless field 60 carries the Price9 flag; a record
// of another trading day is never accepted, and an accepted record offered again (same feed
// number) is accepted again.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "mdapi/data/md_data_mgr.h"
#include "mdapi/data/text_fields.h"
#include "mdapi/msg/msg_field.h"
#include "mdapi/threads/md_market_line.h"
#include "support/strings/gbk_cut.h"
#include "support/strings/slist.h"

namespace {

constexpr char kDefaultDay[] = "20240105";
constexpr char kExchange[] = "SHFE";

template <size_t N>
bool Terminated(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

// The expected copy of a field: the source when it fits, else its first N - 1 bytes cut back to a
// character boundary (a cut never ends in half a GBK character).
template <size_t N>
bool IsCutCopy(const char (&field)[N], const char* source) {
    const size_t len = std::strlen(source);
    const size_t kept = len < N - 1 ? len : GbkCutLength(source, N - 1);
    return std::strlen(field) == kept && std::strncmp(field, source, kept) == 0;
}

void CheckQuote(CSList& f, const SZVFQuoteDataField& q) {
    ZV_FUZZ_CHECK(Terminated(q.TradingDay) && Terminated(q.InstrumentID) && Terminated(q.ForQuoteNumber) &&
                  Terminated(q.ForQuoteTime) && Terminated(q.SpareText) && Terminated(q.ExchangeID));
    ZV_FUZZ_CHECK(IsCutCopy(q.InstrumentID, f.GetAt(mdline::kInstrument) + 1));
    ZV_FUZZ_CHECK(q.SpareText[0] == '\0');
}

void CheckDepth(CSList& f, const SZVFMarketDataField& d) {
    ZV_FUZZ_CHECK(Terminated(d.TradingDay) && Terminated(d.InstrumentID) && Terminated(d.ExchangeID) &&
                  Terminated(d.InstrumentCode) && Terminated(d.UpdateTime));
    ZV_FUZZ_CHECK(IsCutCopy(d.InstrumentID, f.GetAt(mdline::kInstrument)));
    ZV_FUZZ_CHECK(d.UpdateMillisec >= 0 && d.UpdateMillisec < mdline::kPrice9Flag);
    if (ParseInt(f.GetAt(mdline::kMillisec)) < mdline::kPrice9Flag) ZV_FUZZ_CHECK(d.Price9 == kNoPrice);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t control = in.Byte();
    const bool noExchange = (control & 1) != 0;
    const bool dayFromLine = (control & 2) != 0;
    const bool noCode = (control & 4) != 0;

    static CMdDataMgr* mgr = new CMdDataMgr(nullptr, SMdInstanceInfoField{});
    static CSList fields;  // the split line: the checks' independent view of the fields
    static MdLineFields line;
    mgr->ClearMarketTables();
    mgr->SetTradingDayAndLoginTime(kDefaultDay, "09:00:00");

    const char* p = reinterpret_cast<const char*>(in.data());
    const char* end = p + in.size();
    for (int n = 0; n < 16 && p < end; ++n) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        size_t len = static_cast<size_t>((nl != nullptr ? nl : end) - p);
        const char* next = nl != nullptr ? nl + 1 : end;
        if (len > static_cast<size_t>(kMsgTextSize - 1)) len = kMsgTextSize - 1;
        std::vector<char> text(p, p + len);
        text.push_back('\0');
        p = next;

        fields.Split(text.data(), '|');
        line.Walk(text.data());
        if (n == 0 && dayFromLine) mgr->SetTradingDayAndLoginTime(fields.GetAt(mdline::kTradingDay), "09:00:00");
        char day[9];
        mgr->GetTradingDay(day);
        ZV_FUZZ_CHECK(Terminated(day));
        const char* exchange = noExchange ? nullptr : kExchange;

        if (MdIsForQuoteLine(line)) {
            SZVFQuoteDataField quote;
            MdReadForQuoteLine(line, exchange, &quote);
            CheckQuote(fields, quote);
            const bool sameDay = std::strncmp(quote.TradingDay, day, sizeof day) == 0;
            // The lookup is by key alone, so a second accept of the same record (same feed) holds too.
            const bool accepted = mgr->AcceptQuote(&quote);
            if (!sameDay) ZV_FUZZ_CHECK(!accepted);
            if (accepted) ZV_FUZZ_CHECK(mgr->AcceptQuote(&quote));
            continue;
        }
        char code[sizeof(SZVFMarketDataField::InstrumentCode)];
        mgr->GetInstrumentCode(kExchange, fields.GetAt(mdline::kInstrument), code, sizeof code);
        ZV_FUZZ_CHECK(Terminated(code));
        SZVFMarketDataField depth;
        MdReadDepthLine(line, exchange, noCode ? nullptr : code, &depth);
        CheckDepth(fields, depth);
        const bool sameDay = std::strncmp(depth.TradingDay, day, sizeof day) == 0;
        const bool accepted = mgr->AcceptDepthMarketData(&depth);
        if (!sameDay) ZV_FUZZ_CHECK(!accepted);
        if (accepted) ZV_FUZZ_CHECK(mgr->AcceptDepthMarketData(&depth));
    }
    return 0;
}
