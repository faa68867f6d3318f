// Readers of the MarketDataLine (see md_market_line.h).
#include "mdapi/threads/md_market_line.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "mdapi/data/text_fields.h"
#include "support/strings/gbk_cut.h"
#include "support/util/safe_string.h"

namespace {

template <size_t N>
void CopyText(char (&dst)[N], const char* src) {
    SafeCopy(dst, src, N - 1);
}

template <size_t N>
void CopyText(char (&dst)[N], const MdLineFields& f, int index) {
    f.CopyTo(index, dst, N - 1);
}

}  // namespace

void MdLineFields::Walk(const char* line) {
    // The length first (the C library's strlen is vectorised), so that the scan reads only
    // the line and its terminator.
    const char* p = line != nullptr ? line : "";
    Walk(p, std::strlen(p) + 1);
}

void MdLineFields::Walk(const char* line, size_t room) {
    count_ = 0;
    if (line == nullptr || room == 0) {
        line = "";
        room = 1;
    }
    const char* const limit = line + room;  // every load stays inside [line, limit)
    const char* start = line;               // first character of the field being found
    const char* q = line;
#if defined(__SSE2__)
    // 16 characters at a time: each '|' before the terminator closes a field.
    const __m128i bar = _mm_set1_epi8('|');
    const __m128i nul = _mm_setzero_si128();
    // A line written on another core comes over one cache line at a time as the scan reaches
    // it; asking for the next few at once lets their transfers overlap.
    for (size_t ahead = 64; ahead < 320 && ahead < room; ahead += 64) _mm_prefetch(line + ahead, _MM_HINT_T0);
    for (; limit - q >= 16; q += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        unsigned bars = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, bar)));
        const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, nul)));
        if (ends != 0) bars &= (1u << __builtin_ctz(ends)) - 1;  // the bars before the terminator
        for (; bars != 0; bars &= bars - 1) {
            const char* stop = q + __builtin_ctz(bars);
            if (AddField(start, stop)) return;
            start = stop + 1;
        }
        if (ends != 0) {
            AddField(start, q + __builtin_ctz(ends));
            return;
        }
    }
#endif
    // What is left (all of it without SSE2), one character at a time.
    for (; q < limit && *q != '\0'; ++q) {
        if (*q != '|') continue;
        if (AddField(start, q)) return;
        start = q + 1;
    }
    AddField(start, q);  // the last field runs to the terminator or the end of the room
}

bool MdLineFields::AddField(const char* begin, const char* stop) {
    size_t len = static_cast<size_t>(stop - begin);
    if (len == 0) {
        begin_[count_] = kBlank;  // an empty field is one blank
        len = 1;
    } else {
        begin_[count_] = begin;
        if (len > kMaxFieldChars) len = kMaxFieldChars;
    }
    length_[count_] = static_cast<uint16_t>(len);
    return ++count_ == kMaxFields;
}

void MdLineFields::CopyTo(int index, char* dst, size_t maxChars) const {
    const char* src = Begin(index);
    size_t len = Length(index);
    if (len >= maxChars) len = GbkCutLength(src, maxChars);
    if (len > 0) std::memcpy(dst, src, len);
    dst[len] = '\0';
}

int MdLineFieldInt(const char* line, int index) {
    if (line == nullptr || index < 0) return 0;
    const char* p = line;
    for (int i = 0; i < index; ++i) {
        p = std::strchr(p, '|');
        if (p == nullptr) return 0;  // the line has no such field
        ++p;
    }
    // The field's own range, so that the rest of the line is not measured: the '|' ending the
    // field would end the number anyway (ParseInt stops at the first character that is not a
    // digit).
    const char* end = p;
    while (*end != '|' && *end != '\0') ++end;
    return ParseInt(p, end);
}

bool MdIsForQuoteLine(const MdLineFields& fields) {
    return fields.Begin(mdline::kInstrument)[0] == mdline::kForQuoteMark;
}

void MdReadDepthLine(const MdLineFields& f, const char* exchangeId, const char* instrumentCode,
                     SZVFMarketDataField* out) {
    using namespace mdline;
    std::memset(out, 0, sizeof(*out));
    auto price = [&f](int index) { return ParsePrice(f.Begin(index), f.End(index)); };
    auto integer = [&f](int index) { return ParseInt(f.Begin(index), f.End(index)); };

    out->FeedNumber = integer(kFeedNumber);
    CopyText(out->InstrumentID, f, kInstrument);
    if (exchangeId != nullptr) CopyText(out->ExchangeID, exchangeId);
    if (instrumentCode != nullptr) CopyText(out->InstrumentCode, instrumentCode);
    out->Price3 = price(kPrice3);
    out->Price5 = price(kPrice5);
    out->Price6 = price(kPrice6);
    out->Price7 = price(kPrice7);
    out->Price1 = price(kPrice1);
    out->Volume = integer(kVolume);
    out->Turnover = price(kTurnover);
    out->BidPrice1 = price(kBidPrice1);
    out->AskPrice1 = price(kAskPrice1);
    out->BidVolume1 = integer(kBidVolume1);
    out->AskVolume1 = integer(kAskVolume1);
    out->Price10 = price(kPrice10);
    out->Price11 = price(kPrice11);
    out->Price2 = price(kPrice2);
    out->Quantity = static_cast<double>(integer(kQuantity));

    // Levels 2..5: each level is a volume field followed by its price field.
    int32_t* bidVolumes[4] = {&out->BidVolume2, &out->BidVolume3, &out->BidVolume4, &out->BidVolume5};
    double* bidPrices[4] = {&out->BidPrice2, &out->BidPrice3, &out->BidPrice4, &out->BidPrice5};
    int32_t* askVolumes[4] = {&out->AskVolume2, &out->AskVolume3, &out->AskVolume4, &out->AskVolume5};
    double* askPrices[4] = {&out->AskPrice2, &out->AskPrice3, &out->AskPrice4, &out->AskPrice5};
    for (int level = 0; level < 4; ++level) {
        *bidVolumes[level] = integer(kBidLevel2 + 2 * level);
        *bidPrices[level] = price(kBidLevel2 + 2 * level + 1);
        *askVolumes[level] = integer(kAskLevel2 + 2 * level);
        *askPrices[level] = price(kAskLevel2 + 2 * level + 1);
    }

    out->Price8 = price(kPrice8);
    out->Price4 = price(kPrice4);
    CopyText(out->TradingDay, f, kTradingDay);
    CopyText(out->UpdateTime, f, kUpdateTime);
    const int millis = integer(kMillisec);
    // A negative value (bad input) must not give a negative remainder.
    out->UpdateMillisec = millis >= 0 ? millis % kPrice9Flag : 0;
    if (millis >= kPrice9Flag) {
        out->Price9 = price(kPrice9OrAverage);
        // A turnover without a value gives no average (not the largest double / volume).
        out->AveragePrice = (out->Volume == 0 || out->Turnover == kNoPrice)
                                ? kNoPrice
                                : out->Turnover / static_cast<double>(out->Volume);
    } else {
        out->Price9 = kNoPrice;
        out->AveragePrice = price(kPrice9OrAverage);
    }
    out->Price13 = price(kPrice13);
    out->Price12 = price(kPrice12);
}

void MdReadForQuoteLine(const MdLineFields& f, const char* exchangeId, SZVFQuoteDataField* out) {
    using namespace mdline;
    std::memset(out, 0, sizeof(*out));
    out->FeedNumber = ParseInt(f.Begin(kFeedNumber), f.End(kFeedNumber));
    // The id without its '$' ("$" alone leaves it empty).
    const char* id = f.Begin(kInstrument);
    size_t idLen = f.Length(kInstrument);
    if (id[0] == kForQuoteMark) {
        ++id;
        --idLen;
    }
    const size_t maxId = sizeof(out->InstrumentID) - 1;
    if (idLen >= maxId) idLen = GbkCutLength(id, maxId);
    std::memcpy(out->InstrumentID, id, idLen);
    out->InstrumentID[idLen] = '\0';
    if (exchangeId != nullptr) CopyText(out->ExchangeID, exchangeId);
    CopyText(out->ForQuoteNumber, f, kForQuoteNumber);
    CopyText(out->TradingDay, f, kTradingDay);
    CopyText(out->ForQuoteTime, f, kUpdateTime);
}
