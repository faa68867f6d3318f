// The compact tables pinned to values typed from the feed's description, not from the code's own
// tables: the 31 bits of the CompactFieldMap with the pack field each carries and its place in a
// full record, and the 23 slots of USSET0 at their fixed bytes with where the merge puts them.
// Each row is checked against the code's table and driven through the receiver's own path
// (datagram bytes built by hand -> DecodeDatagram -> unpackmulti -> merge).
#include <gtest/gtest.h>

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "udp/compact_decoder.h"
#include "udp/compact_layout.h"
#include "udp/pack_catalogue.h"
#include "udp/pack_decoder.h"
#include "udp/quote_cache.h"
#include "udp/quote_merge.h"

namespace {

// One bit of the CompactFieldMap: its compact id ((map byte << 8) | bit), the pack field it
// carries, the field's bytes and its offset in a record that carries all 31 fields.
struct BitRow {
    uint16_t id;
    const char* name;
    size_t member;  // offsetof the field in PackRecord
    int bytes;
    int fullOffset;
};

#define ZV_ROW(id, f, bytes, at) \
    BitRow { id, #f, offsetof(PackRecord, f), bytes, at }
const BitRow kBits[] = {
    ZV_ROW(0x0001, SSTATUS1, 2, 141),        ZV_ROW(0x0002, SSTATUS2, 2, 143),
    ZV_ROW(0x0004, LVOL1, 4, 29),            ZV_ROW(0x0008, LVOL3, 4, 37),
    ZV_ROW(0x0010, LVOL4, 4, 41),            ZV_ROW(0x0020, LVOL5, 4, 45),
    ZV_ROW(0x0040, LVOL7, 4, 53),            ZV_ROW(0x0080, LVOL8, 4, 57),
    ZV_ROW(0x0101, LCERT_CODE, 4, 94),       ZV_ROW(0x0102, LSAFE_LEVEL, 4, 131),
    ZV_ROW(0x0104, LSAFE_LEVEL2, 4, 135),    ZV_ROW(0x0108, LWITHDRAW_FLAG, 4, 145),
    ZV_ROW(0x0110, LBANK_ACC_TYPE, 4, 249),  ZV_ROW(0x0120, LBANK_ACC_TYPE2, 4, 253),
    ZV_ROW(0x0140, LSERIAL0, 4, 257),        ZV_ROW(0x0180, LSERIAL1, 4, 261),
    ZV_ROW(0x0201, LVOL2, 4, 33),            ZV_ROW(0x0202, LVOL9, 4, 61),
    ZV_ROW(0x0204, LVOL10, 4, 65),           ZV_ROW(0x0208, LVOL12, 4, 73),
    ZV_ROW(0x0210, LVOL6, 4, 49),            ZV_ROW(0x0220, LVOL11, 4, 69),
    ZV_ROW(0x0240, DAMT17, 8, 77),           ZV_ROW(0x0280, SSTOCK_CODE, 9, 85),
    ZV_ROW(0x0301, SMARKET_CODE, 2, 0),      ZV_ROW(0x0302, SDATE1, 9, 11),
    ZV_ROW(0x0304, USSET0, 100, 149),        ZV_ROW(0x0308, SDATE0, 9, 2),
    ZV_ROW(0x0310, STIME0, 9, 20),           ZV_ROW(0x0320, SSTATUS0, 2, 139),
    ZV_ROW(0x0340, SCUST_LIMIT, 33, 98),
};
#undef ZV_ROW
static_assert(sizeof kBits / sizeof kBits[0] == 31, "31 compact bits");
constexpr int kFullRecordBytes = 265;

// Distinct bytes for field i (never 0, so a text is not cut short by a NUL).
std::vector<uint8_t> Pattern(int i, int bytes) {
    std::vector<uint8_t> p(static_cast<size_t>(bytes));
    for (int b = 0; b < bytes; ++b) p[static_cast<size_t>(b)] = static_cast<uint8_t>(0x21 + (i * 13 + b * 7) % 90);
    return p;
}

// A compact datagram of one record, head and body written byte by byte; then the receiver's
// decoding into rec. False when a step refuses it.
bool Receive(const uint8_t map[4], const std::vector<uint8_t>& body, PackRecord* rec) {
    uint8_t buffer[kUdpReceiveBuffer] = {1, 0, 0, 0, 's', 0, map[0], map[1], map[2], map[3]};
    if (!body.empty()) std::memcpy(buffer + 10, body.data(), body.size());
    int mode = 0, capacity = kUdpReceiveBuffer;
    uint8_t out[4];
    if (!DecodeDatagram(kUdpRequestType, &mode, out, buffer, static_cast<uint32_t>(10 + body.size()), &capacity,
                        nullptr, kUdpHostName))
        return false;
    static Pack pack;
    static PackRecord more[40];
    char err[256];
    int count = 0;
    if (!unpackmulti(buffer, capacity, &pack, more, 40, &count, err) || count != 1) return false;
    *rec = pack.record;
    return true;
}

TEST(CompactTables, EachBitCarriesItsField) {
    ASSERT_EQ(kCompactBitCount, 31);
    for (int i = 0; i < 31; ++i) {
        const BitRow& row = kBits[i];
        SCOPED_TRACE(row.name);
        // The code's table names the same field for the bit.
        const CompactBit* found = nullptr;
        for (const CompactBit& b : kCompactBits)
            if (b.compactId == row.id) found = &b;
        ASSERT_NE(found, nullptr);
        const FieldInfo* info = FindField(Fid(found->field));
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->name, row.name);
        // A datagram with only this bit carries the field's bytes into that field.
        const uint8_t map[4] = {0, 0, 0, 0};
        uint8_t m[4];
        std::memcpy(m, map, 4);
        m[row.id >> 8] = static_cast<uint8_t>(row.id & 0xFF);
        const std::vector<uint8_t> p = Pattern(i, row.bytes);
        PackRecord rec;
        ASSERT_TRUE(Receive(m, p, &rec));
        EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&rec) + row.member, p.data(), p.size()), 0);
    }
    // Bit 0x80 of map byte 3 carries nothing: the body stays empty.
    const uint8_t none[4] = {0, 0, 0, 0x80};
    PackRecord rec;
    EXPECT_TRUE(Receive(none, {}, &rec));
}

TEST(CompactTables, FullRecordLayout) {
    std::vector<uint8_t> body(kFullRecordBytes, 0);
    int covered = 0;
    for (int i = 0; i < 31; ++i) {
        const std::vector<uint8_t> p = Pattern(i, kBits[i].bytes);
        std::memcpy(body.data() + kBits[i].fullOffset, p.data(), p.size());
        covered += kBits[i].bytes;
    }
    ASSERT_EQ(covered, kFullRecordBytes);
    ASSERT_EQ(kCompactFullRecord, kFullRecordBytes);
    const uint8_t all[4] = {0xFF, 0xFF, 0xFF, 0x7F};
    PackRecord rec;
    ASSERT_TRUE(Receive(all, body, &rec));
    for (int i = 0; i < 31; ++i) {
        const std::vector<uint8_t> p = Pattern(i, kBits[i].bytes);
        EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&rec) + kBits[i].member, p.data(), p.size()), 0)
            << kBits[i].name << " at " << kBits[i].fullOffset;
    }
}

// One slot of USSET0: its SlotMap bit, the first of its four bytes in USSET0 and where the merge
// writes it (a price divided by 10^4, a volume as it came, or a decimal text).
enum class Dest { Price, Volume, Text };
struct SlotRow {
    uint16_t bit;
    int byte;
    const char* name;
    size_t member;
    Dest dest;
};

#define ZV_SLOT(bit, byte, f, dest) \
    SlotRow { bit, byte, #f, offsetof(PackRecord, f), Dest::dest }
const SlotRow kSlots[] = {
    ZV_SLOT(0x001, 3, DAMT0, Price),           ZV_SLOT(0x002, 7, DAMT1, Price),
    ZV_SLOT(0x004, 11, DAMT2, Price),          ZV_SLOT(0x008, 15, DAMT3, Price),
    ZV_SLOT(0x010, 19, DAMT4, Price),          ZV_SLOT(0x020, 23, DAMT5, Price),
    ZV_SLOT(0x040, 27, DAMT6, Price),          ZV_SLOT(0x080, 31, DAMT7, Price),
    ZV_SLOT(0x101, 35, LVOL0, Volume),         ZV_SLOT(0x102, 39, LVOL1, Volume),
    ZV_SLOT(0x104, 43, LVOL3, Volume),         ZV_SLOT(0x108, 47, LVOL4, Volume),
    ZV_SLOT(0x110, 51, LVOL8, Volume),         ZV_SLOT(0x120, 55, LBANK_ACC_TYPE, Volume),
    ZV_SLOT(0x140, 59, LBANK_ACC_TYPE2, Volume), ZV_SLOT(0x180, 63, LSERIAL0, Volume),
    ZV_SLOT(0x201, 67, DAMT8, Price),          ZV_SLOT(0x202, 71, DAMT9, Price),
    ZV_SLOT(0x204, 75, DAMT10, Price),         ZV_SLOT(0x208, 79, SSERIAL0, Text),
    ZV_SLOT(0x210, 83, SSERIAL1, Text),        ZV_SLOT(0x240, 87, LVOL5, Volume),
    ZV_SLOT(0x280, 91, LVOL7, Volume),
};
#undef ZV_SLOT
static_assert(sizeof kSlots / sizeof kSlots[0] == 23, "23 slots");

TEST(CompactTables, SlotsAtTheirFixedBytes) {
    ASSERT_EQ(kSlotCount, 23);
    // The map bit of LVOL6 and USSET0, typed: the key and the slots.
    const uint8_t map[4] = {0, 0, 0x10, 0x04};
    for (int k = 0; k < 23; ++k) {
        const SlotRow& row = kSlots[k];
        SCOPED_TRACE(std::string("slot ") + std::to_string(k) + " -> " + row.name);
        EXPECT_EQ(kSlotBits[k], row.bit);
        EXPECT_EQ(SlotOffset(k), row.byte);
        // Every other byte of USSET0 is filled too, so a slot read one byte off reads another value.
        PackRecord rec;
        std::memset(&rec, 0, sizeof rec);
        rec.LVOL6 = 500 + k;
        for (int b = 3; b < 100; ++b) rec.USSET0[b] = static_cast<uint8_t>(0x40 + b);
        rec.USSET0[row.bit >> 8] = static_cast<uint8_t>(row.bit & 0xFF);
        const int32_t v = 1234567 + k;
        std::memcpy(rec.USSET0 + row.byte, &v, 4);  // little-endian on the wire and here
        QuoteCache cache;
        uint8_t slotMap[4];
        std::memcpy(slotMap, rec.USSET0, 4);
        ASSERT_TRUE(MergeQuote(&cache, map, slotMap, &rec));
        const uint8_t* at = reinterpret_cast<const uint8_t*>(&rec) + row.member;
        switch (row.dest) {
            case Dest::Price: {
                double d;
                std::memcpy(&d, at, 8);
                EXPECT_DOUBLE_EQ(d, v / 10000.0);
                break;
            }
            case Dest::Volume: {
                int32_t n;
                std::memcpy(&n, at, 4);
                EXPECT_EQ(n, v);
                break;
            }
            case Dest::Text:
                EXPECT_STREQ(reinterpret_cast<const char*>(at), std::to_string(v).c_str());
                break;
        }
    }
}

// After the merge the pack's head names the 51 fields a rewritten record can carry.
TEST(CompactTables, FullQuoteMap) {
    const std::vector<std::string> want = {
        "SSTATUS0", "SSTATUS1", "SSTATUS2", "DAMT0", "DAMT1", "DAMT2", "DAMT3", "DAMT4", "DAMT5",
        "DAMT6", "DAMT7", "DAMT8", "DAMT9", "DAMT10", "DAMT17", "DAMT20", "DAMT21", "DAMT22",
        "DAMT23", "DAMT24", "DAMT25", "DAMT26", "DAMT27", "DAMT28", "DAMT29", "DAMT30", "DAMT31",
        "DAMT32", "DAMT33", "SSTOCK_CODE", "SMARKET_CODE", "SDATE0", "SDATE1", "STIME0", "LVOL0",
        "LVOL1", "LVOL2", "LVOL3", "LVOL4", "LVOL6", "LVOL8", "LVOL9", "LVOL10", "LVOL11", "LVOL12",
        "SCUST_LIMIT", "SSERIAL0", "SSERIAL1", "LBANK_ACC_TYPE", "LBANK_ACC_TYPE2", "LSERIAL0"};
    ASSERT_EQ(want.size(), 51u);
    for (int round = 0; round < 2; ++round) {  // the same map every time
        PackHead h{};
        std::memset(h.presence.bytes, 0xFF, sizeof h.presence.bytes);
        SetFullQuoteMap(&h);
        const FieldInfo* present[kFieldCount];
        const int n = PresentFields(h.presence, present);
        std::vector<std::string> got;
        for (int i = 0; i < n; ++i) got.push_back(present[i]->name);
        int bits = 0;
        for (uint8_t b : h.presence.bytes) bits += __builtin_popcount(b);
        EXPECT_EQ(bits, 51);
        std::vector<std::string> sorted = want;
        std::sort(sorted.begin(), sorted.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, sorted);
    }
}

}  // namespace
