/*
 * Folds partial quote records into the cache and writes the full state back over the same records.
 * For each record MergeQuote finds the quote by key, MergeFields takes over the fields whose
 * compact bits are set, and QuoteToRecord rebuilds the record from the result. Several record
 * fields mean one thing on the way in and another on the way out: LVOL4 arrives as the price for
 * DAMT20 and leaves as the volume of slot 11. So all reading of a record must be finished before
 * it is rewritten.
 */
#include "udp/quote_merge.h"

#include <charconv>
#include <cstring>

#include "udp/compact_decoder.h"
#include "udp/compact_layout.h"
#include "udp/pack_presence.h"

namespace {

// A compact bit of the datagram's map, by the pack field it carries.
struct CompactMap {
    const uint8_t* map;
    template <FieldId F>
    bool Has() const {
        constexpr uint16_t id = CompactIdOf(F);
        static_assert(id != 0, "a field the compact map carries");
        // The high byte of the id picks the map byte and the low byte is the mask: an id of 0x0204
        // would test bit 0x04 of map[2].
        return (map[id >> 8] & (id & 0xFF)) != 0;
    }
};

// The scale is a double, so the division keeps the decimals: 123400 becomes 12.34.
double Scaled(int32_t v) { return v / kPriceScale; }

// Copies at most n characters of a text field of width `width`, stopping at its NUL; terminates.
template <size_t N>
void TakeText(char (&dst)[N], const char* src, size_t width, size_t n) {
    static_assert(N > 0, "room for the NUL");
    size_t len = strnlen(src, width < n ? width : n);
    if (len > N - 1) len = N - 1;
    std::memcpy(dst, src, len);
    // Clearing the rest of the field leaves nothing of a longer text merged earlier.
    std::memset(dst + len, 0, N - len);
}

// Cuts to n characters or to N - 1, whichever is less, and writes one NUL. Bytes behind it are not
// cleared; QuoteToRecord has zeroed them before.
template <size_t N>
void PutText(char (&dst)[N], const char* src, size_t n) {
    size_t len = strnlen(src, n < N - 1 ? n : N - 1);
    std::memcpy(dst, src, len);
    dst[len] = '\0';
}

template <size_t N>
void PutDecimal(char (&dst)[N], int32_t v) {
    // The range ends one byte early because to_chars writes no NUL; that byte leaves room for it.
    auto r = std::to_chars(dst, dst + N - 1, v);
    *r.ptr = '\0';
}

// Reads slot k as a little-endian int32. The copy through raw avoids an unaligned access, and a
// big-endian host swaps the bytes first.
int32_t Slot(const PackRecord* rec, int k) {
    uint8_t raw[4];
    std::memcpy(raw, rec->USSET0 + SlotOffset(k), 4);
    if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) ReverseBytes(raw, 4);
    int32_t v;
    std::memcpy(&v, raw, 4);
    return v;
}

// A field whose bit is clear keeps its cached value, which is how a quote gathers its state over
// many partial records.
void MergeFields(QuoteRecord* q, const CompactMap& m, const uint8_t* slotMap, const PackRecord* r) {
    if (m.Has<FieldId::SSTATUS1>()) std::memcpy(q->status1, r->SSTATUS1, 2);
    if (m.Has<FieldId::LVOL2>()) q->LVOL2 = r->LVOL2;
    if (m.Has<FieldId::STIME0>()) TakeText(q->time, r->STIME0, sizeof r->STIME0, 8);
    if (m.Has<FieldId::SDATE0>()) TakeText(q->date, r->SDATE0, sizeof r->SDATE0, 8);
    if (m.Has<FieldId::SMARKET_CODE>()) TakeText(q->market, r->SMARKET_CODE, sizeof r->SMARKET_CODE, 5);
    if (m.Has<FieldId::LVOL4>()) q->price20 = Scaled(r->LVOL4);
    if (m.Has<FieldId::LCERT_CODE>()) q->price21 = Scaled(r->LCERT_CODE);
    if (m.Has<FieldId::LVOL9>()) q->LVOL9 = r->LVOL9;
    if (m.Has<FieldId::LVOL8>()) q->price22 = Scaled(r->LVOL8);
    if (m.Has<FieldId::LVOL10>()) q->LVOL10 = r->LVOL10;
    if (m.Has<FieldId::LSERIAL1>()) q->price23 = Scaled(r->LSERIAL1);
    if (m.Has<FieldId::LWITHDRAW_FLAG>()) q->price24 = Scaled(r->LWITHDRAW_FLAG);
    if (m.Has<FieldId::LSAFE_LEVEL2>()) q->price25 = Scaled(r->LSAFE_LEVEL2);
    if (m.Has<FieldId::LVOL11>()) q->LVOL11 = r->LVOL11;
    if (m.Has<FieldId::LSAFE_LEVEL>()) q->price26 = Scaled(r->LSAFE_LEVEL);
    if (m.Has<FieldId::LSERIAL0>()) q->price27 = Scaled(r->LSERIAL0);
    if (m.Has<FieldId::LVOL1>()) q->price28 = Scaled(r->LVOL1);
    if (m.Has<FieldId::LVOL7>()) q->price29 = Scaled(r->LVOL7);
    if (m.Has<FieldId::LVOL5>()) q->price30 = Scaled(r->LVOL5);
    if (m.Has<FieldId::LVOL12>()) q->LVOL12 = r->LVOL12;
    if (m.Has<FieldId::LBANK_ACC_TYPE>()) q->price32 = Scaled(r->LBANK_ACC_TYPE);
    if (m.Has<FieldId::LBANK_ACC_TYPE2>()) q->price31 = Scaled(r->LBANK_ACC_TYPE2);
    if (m.Has<FieldId::LVOL3>()) q->price33 = Scaled(r->LVOL3);
    if (m.Has<FieldId::DAMT17>()) q->DAMT17 = r->DAMT17;

    // Code rule. A carried status always replaces the kept one, so an instrument whose status
    // returns to '0' (or leaves 7) is not stuck with its old status and code.
    const char status = r->SSTATUS0[0];
    if (m.Has<FieldId::SSTATUS0>()) {
        q->status0[0] = status;
        q->status0[1] = '\0';
    }
    // Both branches store into the one code field of the quote. QuoteToRecord later uses the
    // cached status0 to choose the record field that the code goes back to.
    if (status != '0' && status != '\0') {
        if (m.Has<FieldId::SCUST_LIMIT>()) TakeText(q->code, r->SCUST_LIMIT, sizeof r->SCUST_LIMIT, 31);
    } else {
        if (m.Has<FieldId::SSTOCK_CODE>()) TakeText(q->code, r->SSTOCK_CODE, sizeof r->SSTOCK_CODE, 31);
        if (m.Has<FieldId::SDATE1>()) TakeText(q->date1, r->SDATE1, sizeof r->SDATE1, 8);
    }

    if (m.Has<FieldId::USSET0>()) {
        for (int k = 0; k < kSlotCount; ++k) {
            // A slot without its bit keeps the cached value, just like a field without its compact
            // bit.
            if (!TestCompactBit(slotMap, 3, kSlotBits[k])) continue;
            const int32_t v = Slot(r, k);
            // The slot number selects the array and the index in it: slot 9 is slotVolumes[1],
            // slot 17 is slotPrices16[1], slot 21 is slots19[2]. Only slots 0 to 7 and 16 to 18
            // are scaled as prices.
            if (k < 8) {
                q->slotPrices[k] = Scaled(v);
            } else if (k < 16) {
                q->slotVolumes[k - 8] = v;
            } else if (k < 19) {
                q->slotPrices16[k - 16] = Scaled(v);
            } else {
                q->slots19[k - 19] = v;
            }
        }
    }
}

}  // namespace

void ReverseBytes(uint8_t* bytes, uint32_t count) {
    // j is one past the right-hand byte. For count 4 the swaps are 0 with 3 and 1 with 2; counts 0
    // and 1 change nothing, and a middle byte stays in place.
    for (uint32_t i = 0, j = count; i + 1 < j; ++i, --j) {
        uint8_t t = bytes[i];
        bytes[i] = bytes[j - 1];
        bytes[j - 1] = t;
    }
}

void QuoteToRecord(PackRecord* r, const QuoteRecord* q) {
    // Wipes the incoming values too, USSET0 included. Fields not assigned below therefore read as
    // zero or empty text.
    std::memset(r, 0, sizeof *r);
    r->LVOL6 = static_cast<int32_t>(q->key);
    std::memcpy(r->SSTATUS1, q->status1, 2);
    r->LVOL2 = q->LVOL2;
    PutText(r->STIME0, q->time, 8);
    PutText(r->SDATE0, q->date, 8);
    // Only the first character goes back, although the quote keeps up to five; the zeroed record
    // ends the text.
    r->SMARKET_CODE[0] = q->market[0];
    r->DAMT20 = q->price20;
    r->DAMT21 = q->price21;
    r->LVOL9 = q->LVOL9;
    r->DAMT22 = q->price22;
    r->LVOL10 = q->LVOL10;
    r->DAMT23 = q->price23;
    r->DAMT24 = q->price24;
    r->DAMT25 = q->price25;
    r->LVOL11 = q->LVOL11;
    r->DAMT26 = q->price26;
    r->DAMT27 = q->price27;
    r->DAMT28 = q->price28;
    r->DAMT29 = q->price29;
    r->DAMT30 = q->price30;
    r->LVOL12 = q->LVOL12;
    r->DAMT32 = q->price32;
    r->DAMT31 = q->price31;
    r->DAMT33 = q->price33;
    r->DAMT17 = q->DAMT17;
    r->DAMT0 = q->slotPrices[0];
    r->DAMT1 = q->slotPrices[1];
    r->DAMT2 = q->slotPrices[2];
    r->DAMT3 = q->slotPrices[3];
    r->DAMT4 = q->slotPrices[4];
    r->DAMT5 = q->slotPrices[5];
    r->DAMT6 = q->slotPrices[6];
    r->DAMT7 = q->slotPrices[7];
    // From here on, fields that carried prices in the datagram receive slot volumes. This works
    // because the prices were already moved into the quote.
    r->LVOL0 = q->slotVolumes[0];
    r->LVOL1 = q->slotVolumes[1];
    r->LVOL3 = q->slotVolumes[2];
    r->LVOL4 = q->slotVolumes[3];
    r->LVOL8 = q->slotVolumes[4];
    r->LBANK_ACC_TYPE = q->slotVolumes[5];
    r->LBANK_ACC_TYPE2 = q->slotVolumes[6];
    r->LSERIAL0 = q->slotVolumes[7];
    r->DAMT8 = q->slotPrices16[0];
    r->DAMT9 = q->slotPrices16[1];
    r->DAMT10 = q->slotPrices16[2];
    // Slots 21 and 22 are written for either status, while slots 19 and 20 go out only in the else
    // branch below.
    r->LVOL5 = q->slots19[2];
    r->LVOL7 = q->slots19[3];
    // Follows the status kept in the quote, so a record that carried no status is still written by
    // the last one known.
    if (q->status0[0] != '0' && q->status0[0] != '\0') {
        PutText(r->SCUST_LIMIT, q->code, 32);
        r->SSTATUS0[0] = q->status0[0];
    } else {
        // At most 8 characters of the code fit this form, against up to 31 in SCUST_LIMIT.
        PutText(r->SSTOCK_CODE, q->code, 8);
        PutText(r->SDATE1, q->date1, 8);
        PutDecimal(r->SSERIAL0, q->slots19[0]);
        PutDecimal(r->SSERIAL1, q->slots19[1]);
    }
}

bool MergeQuote(QuoteCache* cache, const uint8_t compactMap[4], const uint8_t slotMap[4],
                PackRecord* record) {
    const CompactMap m{compactMap};
    // A record without LVOL6 is merged into the quote of key 0.
    const uint32_t key = m.Has<FieldId::LVOL6>() ? static_cast<uint32_t>(record->LVOL6) : 0;
    QuoteRecord* q = cache->FindOrAdd(key);
    MergeFields(q, m, slotMap, record);
    // The quote keeps the maps of its latest record only; they replace the earlier ones and are
    // not combined with them.
    std::memcpy(q->compactMap, compactMap, 4);
    std::memcpy(q->slotMap, slotMap, 4);
    // Must come last, because it zeroes the record that MergeFields reads.
    QuoteToRecord(record, q);
    return true;
}

// The map is the same for every quote, so a set bit does not prove that a value ever arrived:
// SCUST_LIMIT and SSTOCK_CODE are both marked, though only one of them is filled.
void SetFullQuoteMap(PackHead* head) {
    static constexpr FieldId kFull[] = {
        FieldId::SSTATUS0,       FieldId::SSTATUS1,        FieldId::SSTATUS2,     FieldId::DAMT0,
        FieldId::DAMT1,          FieldId::DAMT2,           FieldId::DAMT3,        FieldId::DAMT4,
        FieldId::DAMT5,          FieldId::DAMT6,           FieldId::DAMT7,        FieldId::DAMT8,
        FieldId::DAMT9,          FieldId::DAMT10,          FieldId::DAMT17,       FieldId::DAMT20,
        FieldId::DAMT21,         FieldId::DAMT22,          FieldId::DAMT23,       FieldId::DAMT24,
        FieldId::DAMT25,         FieldId::DAMT26,          FieldId::DAMT27,       FieldId::DAMT28,
        FieldId::DAMT29,         FieldId::DAMT30,          FieldId::DAMT31,       FieldId::DAMT32,
        FieldId::DAMT33,         FieldId::SSTOCK_CODE,     FieldId::SMARKET_CODE, FieldId::SDATE0,
        FieldId::SDATE1,         FieldId::STIME0,          FieldId::LVOL0,        FieldId::LVOL1,
        FieldId::LVOL2,          FieldId::LVOL3,           FieldId::LVOL4,        FieldId::LVOL6,
        FieldId::LVOL8,          FieldId::LVOL9,           FieldId::LVOL10,       FieldId::LVOL11,
        FieldId::LVOL12,         FieldId::SCUST_LIMIT,     FieldId::SSERIAL0,     FieldId::SSERIAL1,
        FieldId::LBANK_ACC_TYPE, FieldId::LBANK_ACC_TYPE2, FieldId::LSERIAL0,
    };
    // Ties the list to its expected length; adding or removing a field means changing this number
    // as well.
    static_assert(sizeof kFull / sizeof kFull[0] == 51, "the full quote map has 51 fields");
    // Built once (thread-safe static initialisation), copied for every datagram.
    static const PresenceMap kFullMap = [] {
        PackHead h{};
        for (FieldId f : kFull) setfieldbit(&h, f);
        return h.presence;
    }();
    head->presence = kFullMap;
}

int MergeQuotes(QuoteCache* cache, Pack* pack, PackRecord* array, int count, const uint8_t compactMap[4]) {
    if (pack == nullptr || count <= 0) return 0;
    uint8_t slotMap[4];
    // Copied out first, because merging record 0 zeroes its USSET0 while the later records still
    // need the map.
    std::memcpy(slotMap, pack->record.USSET0, 4);
    int merged = MergeQuote(cache, compactMap, slotMap, &pack->record) ? 1 : 0;
    SetFullQuoteMap(&pack->head);
    if (array == nullptr) return merged;
    // With count 3 this merges array[0] and array[1], giving 3 in all. Records are taken in order,
    // so a key that occurs twice builds on its earlier record, and each record shows the state as
    // of its own merge.
    for (int k = 1; k < count; ++k) merged += MergeQuote(cache, compactMap, slotMap, &array[k - 1]) ? 1 : 0;
    return merged;
}
