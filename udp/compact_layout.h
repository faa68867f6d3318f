// Layout of the compact UDP market-data datagram: its 10-byte head, the 31 bits of its
// CompactFieldMap and the pack field each stands for, the limits, and the numbered 32-bit slots
// that travel inside USSET0 under a SlotMap. Shared by the datagram decoder
// (udp/compact_decoder.h), the datagram encoder (udp/compact_encoder.h) and the quote merge;
// docs/pack-format.md describes the same bytes for a peer. Plain data; safe on any thread.
#ifndef ZV_UDP_COMPACT_LAYOUT_H
#define ZV_UDP_COMPACT_LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "udp/pack_layout.h"

#pragma pack(push, 1)
struct CompactHead {
    uint32_t recordCount;  // records in the body; becomes RECCOUNT of the rebuilt pack
    uint8_t marker;        // 's' compact; below 2: a whole pack message (FIRSTFLAG of a PackHead)
    uint8_t compression;   // 'c': the body is LZO1X-compressed; anything else: plain
    uint8_t fieldMap[4];   // CompactFieldMap
};
#pragma pack(pop)

static_assert(sizeof(CompactHead) == 10, "CompactHead is 10 bytes");
static_assert(offsetof(CompactHead, recordCount) == 0 && offsetof(CompactHead, marker) == 4 &&
                  offsetof(CompactHead, compression) == 5 && offsetof(CompactHead, fieldMap) == 6,
              "CompactHead offsets");

constexpr int kCompactHeadSize = 10;
constexpr uint8_t kCompactMarker = 's';
constexpr uint8_t kCompressedBody = 'c';
constexpr int kCompactMapBytes = 4;
constexpr int kCompactMaxDatagram = 8010;  // longest datagram taken (the receiver reads 8000)
constexpr int kCompactMaxExpanded = 2048;  // a compressed body expands to at most this
constexpr int kUdpReceiveBuffer = 8000;    // room of the receiver's buffer for the rebuilt pack
constexpr uint32_t kUdpRequestType = 854077;
constexpr const char* kUdpHostName = "6.5.2007.606";
constexpr const char* kCompactQueueName = "6.8.2008.520";

// One bit of the CompactFieldMap: compact id (byte << 8) | mask, and the pack field it carries.
struct CompactBit {
    uint16_t compactId;
    FieldId field;
};

constexpr int kCompactBitCount = 31;
constexpr CompactBit kCompactBits[kCompactBitCount] = {
    {0x0001, FieldId::SSTATUS1},       {0x0002, FieldId::SSTATUS2},        {0x0004, FieldId::LVOL1},
    {0x0008, FieldId::LVOL3},          {0x0010, FieldId::LVOL4},           {0x0020, FieldId::LVOL5},
    {0x0040, FieldId::LVOL7},          {0x0080, FieldId::LVOL8},           {0x0101, FieldId::LCERT_CODE},
    {0x0102, FieldId::LSAFE_LEVEL},    {0x0104, FieldId::LSAFE_LEVEL2},    {0x0108, FieldId::LWITHDRAW_FLAG},
    {0x0110, FieldId::LBANK_ACC_TYPE}, {0x0120, FieldId::LBANK_ACC_TYPE2}, {0x0140, FieldId::LSERIAL0},
    {0x0180, FieldId::LSERIAL1},       {0x0201, FieldId::LVOL2},           {0x0202, FieldId::LVOL9},
    {0x0204, FieldId::LVOL10},         {0x0208, FieldId::LVOL12},          {0x0210, FieldId::LVOL6},
    {0x0220, FieldId::LVOL11},         {0x0240, FieldId::DAMT17},          {0x0280, FieldId::SSTOCK_CODE},
    {0x0301, FieldId::SMARKET_CODE},   {0x0302, FieldId::SDATE1},          {0x0304, FieldId::USSET0},
    {0x0308, FieldId::SDATE0},         {0x0310, FieldId::STIME0},          {0x0320, FieldId::SSTATUS0},
    {0x0340, FieldId::SCUST_LIMIT},
};

// Compact id of a pack field that the compact map can carry (0 when it cannot).
constexpr uint16_t CompactIdOf(FieldId field) {
    for (const CompactBit& b : kCompactBits) {
        if (b.field == field) return b.compactId;
    }
    return 0;
}

constexpr int kCompactFullRecord = 265;  // wire bytes of a record with all 31 fields

// The SlotMap: the first 4 bytes of USSET0 of a datagram's first record; its bytes 0 to 2 name 23
// slots. Slot k is the little-endian int32 at USSET0 bytes 3 + 4k to 6 + 4k, whatever other bits
// are set (slot 0 shares its first byte with map byte 3).
constexpr int kSlotCount = 23;
constexpr uint16_t kSlotBits[kSlotCount] = {
    0x001, 0x002, 0x004, 0x008, 0x010, 0x020, 0x040, 0x080,  // slots 0 to 7: prices
    0x101, 0x102, 0x104, 0x108, 0x110, 0x120, 0x140, 0x180,  // slots 8 to 15: volumes
    0x201, 0x202, 0x204, 0x208, 0x210, 0x240, 0x280,         // slots 16 to 22; 0x220 is no slot
};
constexpr int SlotOffset(int k) { return 3 + 4 * k; }
static_assert(SlotOffset(kSlotCount - 1) + 4 <= 100, "every slot lies inside USSET0");

#endif  // ZV_UDP_COMPACT_LAYOUT_H
