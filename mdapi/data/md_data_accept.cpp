// CMdDataMgr: the freshness check of market-data and for-quote records. A record
// reaches the caller only when it carries the current trading day and is newer
// than the last one delivered for its key; an accepted record becomes the
// stored one.
//
// Event thread only (the depth and for-quote tables are also cleared there);
// each check holds the table mutex across its lookup and its overwrite, costs
// one index lookup and allocates only for the first record of a key.
#include <cmath>
#include <cstring>

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/data/text_fields.h"

namespace {

// An incoming record this many hours "later" is a late one from before midnight;
// this many hours "earlier" is the first one after midnight.
constexpr int kMidnightWrapHours = 21;
constexpr double kPriceEpsilon = 1e-5;

enum class EOrder { kLater, kEarlier, kEqual };

// Compares two "hh:mm:ss" texts of fixed fields byte by byte and tells whether
// the hours jump across midnight.
template <size_t N>
EOrder CompareTimes(const char (&incoming)[N], const char (&stored)[N], bool* wrapped) {
    const int c = std::strncmp(incoming, stored, N);
    char in[N + 1], st[N + 1];
    std::memcpy(in, incoming, N);
    std::memcpy(st, stored, N);
    in[N] = st[N] = '\0';
    const int hr = ParseInt(in);
    const int hs = ParseInt(st);
    if (c > 0) {
        *wrapped = hr - hs >= kMidnightWrapHours;
        return EOrder::kLater;
    }
    if (c < 0) {
        *wrapped = hs - hr >= kMidnightWrapHours;
        return EOrder::kEarlier;
    }
    *wrapped = false;
    return EOrder::kEqual;
}

bool PriceDiffers(double a, double b) {
    if (a == b) return false;  // also two prices without a value
    return std::fabs(a - b) > kPriceEpsilon;
}

template <size_t N>
bool SameDay(const char (&day)[N], const char (&current)[9]) {
    static_assert(N == 9, "trading days are char[9]");
    return std::strncmp(day, current, N) == 0;
}

// The check both record kinds share, under the table mutex: a record of another
// trading day is refused; the first record of a key, or one from the same feed,
// is accepted; otherwise the time field decides (across midnight the other way
// round) and equalTime(stored) decides equal times. An accepted record becomes
// the stored one; one that cannot be stored (no memory for a new key) is still
// delivered.
template <class Table, class Rec, size_t N, class EqualTime>
bool AcceptNewer(Table& table, const Rec* r, const char (&day)[9], char (Rec::*time)[N], EqualTime equalTime) {
    CTableLock hold(table.Mutex());
    Rec* s = table.FindLocked(r);
    if (!SameDay(r->TradingDay, day)) return false;
    bool accept = false;
    if (s == nullptr || r->FeedNumber == s->FeedNumber) {
        accept = true;
    } else {
        bool wrapped = false;
        switch (CompareTimes(r->*time, s->*time, &wrapped)) {
            case EOrder::kLater:
                accept = !wrapped;
                break;
            case EOrder::kEarlier:
                accept = wrapped;
                break;
            case EOrder::kEqual:
                accept = equalTime(static_cast<const Rec*>(s));
                break;
        }
    }
    if (!accept) return false;
    if (s != nullptr)
        std::memcpy(static_cast<void*>(s), r, sizeof(*s));
    else
        table.Add(r);
    return true;
}

}  // namespace

bool CMdDataMgr::BookChanged(const SZVFMarketDataField* s, const SZVFMarketDataField* r) {
    if (s == nullptr || r == nullptr) return false;
    if (r->Volume != s->Volume) return false;
    const int32_t sv[10] = {s->BidVolume1, s->AskVolume1, s->BidVolume2, s->AskVolume2, s->BidVolume3,
                            s->AskVolume3, s->BidVolume4, s->AskVolume4, s->BidVolume5, s->AskVolume5};
    const int32_t rv[10] = {r->BidVolume1, r->AskVolume1, r->BidVolume2, r->AskVolume2, r->BidVolume3,
                            r->AskVolume3, r->BidVolume4, r->AskVolume4, r->BidVolume5, r->AskVolume5};
    const double sp[10] = {s->BidPrice1, s->AskPrice1, s->BidPrice2, s->AskPrice2, s->BidPrice3,
                           s->AskPrice3, s->BidPrice4, s->AskPrice4, s->BidPrice5, s->AskPrice5};
    const double rp[10] = {r->BidPrice1, r->AskPrice1, r->BidPrice2, r->AskPrice2, r->BidPrice3,
                           r->AskPrice3, r->BidPrice4, r->AskPrice4, r->BidPrice5, r->AskPrice5};
    for (int i = 0; i < 10; ++i) {
        if (sv[i] != rv[i] || PriceDiffers(sp[i], rp[i])) return true;
    }
    return false;
}

bool CMdDataMgr::AcceptDepthMarketData(const SZVFMarketDataField* r) {
    if (r == nullptr) return false;
    char day[9];
    GetTradingDay(day);
    return AcceptNewer(m_Depth, r, day, &SZVFMarketDataField::UpdateTime, [r](const SZVFMarketDataField* s) {
        if (r->UpdateMillisec > s->UpdateMillisec) return true;
        if (r->UpdateMillisec == 0 && s->UpdateMillisec == 0) return r->Volume > s->Volume || BookChanged(s, r);
        return false;
    });
}

bool CMdDataMgr::AcceptQuote(const SZVFQuoteDataField* r) {
    if (r == nullptr) return false;
    char day[9];
    GetTradingDay(day);
    return AcceptNewer(m_Quotes, r, day, &SZVFQuoteDataField::ForQuoteTime,
                       [](const SZVFQuoteDataField*) { return false; });
}
