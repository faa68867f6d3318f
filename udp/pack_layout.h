// Layout of the pack format: the 130-byte PackHead, its 256-bit PresenceMap, the FieldId of every
// record field and the 4579-byte PackRecord. This header is the single description of the bytes,
// shared by the pack decoder, the pack encoder, the compact-datagram codec and the quote merge;
// docs/pack-format.md describes the same bytes for a peer.
//
// Everything is little-endian and packed (no padding), in memory exactly as on the wire for the
// header; a record travels as the concatenation of its present fields only (see pack_decoder.h).
// Plain data: no state, safe on any thread.
#ifndef ZV_UDP_PACK_LAYOUT_H
#define ZV_UDP_PACK_LAYOUT_H

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the pack format is little-endian and copied as it stands; this build assumes a "
              "little-endian host");

// Map byte index << 8 | bit mask of one record field.
enum class FieldId : uint16_t {
#define ZV_PACK_FIELD(name, id, kind, bytes, offset) name = id,
#include "udp/pack_fields.def"
#undef ZV_PACK_FIELD
};

// The codec functions take a FieldId as a 32-bit integer; this keeps call sites short.
constexpr int Fid(FieldId id) { return static_cast<int>(id); }

constexpr int kPresenceMapBytes = 32;

#pragma pack(push, 1)

// Bit b of byte i set: the field with FieldId (i << 8) | (1 << b) is in every record of the message.
struct PresenceMap {
    uint8_t bytes[kPresenceMapBytes];
};

struct PackHead {
    uint32_t REQUESTTYPE;  // function number; packs rebuilt from UDP datagrams carry 854077
    uint8_t FIRSTFLAG;     // first-message flag
    uint8_t NEXTFLAG;      // more-to-follow flag
    int32_t RECCOUNT;      // records that follow the header; a reader refuses a negative count
    int32_t RETCODE;       // 0, or the error code of an error reply
    uint8_t ADDR[6];       // opaque, carried from a request into its reply
    uint32_t USERID;
    char HOSTNAME[33];  // at most 32 bytes and a NUL (a sender may omit the NUL)
    char QUEUENAME[33];
    uint32_t QUEUETYPE;
    uint32_t USERDATA;     // the sender's own value
    PresenceMap presence;  // the "PresenceMap" of the header
};

// The 163 fields in ascending FieldId order. Text fields hold at most n - 1 bytes and a NUL when a
// well-behaved sender wrote them; readers never rely on the NUL (quote_merge.cpp,
// market_line.cpp and pack_dump.cpp bound every text by its width).
struct PackRecord {
#define ZV_FIELD_S(name, bytes) char name[bytes];
#define ZV_FIELD_L(name, bytes) int32_t name;
#define ZV_FIELD_D(name, bytes) double name;
#define ZV_FIELD_USSET(name, bytes) uint8_t name[bytes];
#define ZV_FIELD_VS(name, bytes) char name[bytes];
#define ZV_PACK_FIELD(name, id, kind, bytes, offset) ZV_FIELD_##kind(name, bytes)
#include "udp/pack_fields.def"
#undef ZV_PACK_FIELD
#undef ZV_FIELD_S
#undef ZV_FIELD_L
#undef ZV_FIELD_D
#undef ZV_FIELD_USSET
#undef ZV_FIELD_VS
};

// A header and its first record: a whole one-record message, or the start of a multi-record one.
struct Pack {
    PackHead head;
    PackRecord record;
};

#pragma pack(pop)

constexpr int kPackHeadSize = 130;
constexpr int kPackRecordSize = 4579;
constexpr int kPackSize = 4709;
constexpr int kVarTextSize = 256;     // in-memory width of a VS field
constexpr int kVarTextMaxWire = 256;  // largest VS length word a reader takes
constexpr int kMaxRecordWire = 4589;  // all 163 fields, every VS text 255 bytes
constexpr int kFieldCount = 163;

static_assert(sizeof(PresenceMap) == 32, "PresenceMap is 32 bytes");
static_assert(sizeof(PackHead) == kPackHeadSize, "PackHead is 130 bytes");
static_assert(sizeof(PackRecord) == kPackRecordSize, "PackRecord is 4579 bytes");
static_assert(sizeof(Pack) == kPackSize, "Pack is 4709 bytes");
static_assert(offsetof(PackHead, REQUESTTYPE) == 0 && offsetof(PackHead, FIRSTFLAG) == 4 &&
                  offsetof(PackHead, NEXTFLAG) == 5 && offsetof(PackHead, RECCOUNT) == 6 &&
                  offsetof(PackHead, RETCODE) == 10 && offsetof(PackHead, ADDR) == 14 &&
                  offsetof(PackHead, USERID) == 20 && offsetof(PackHead, HOSTNAME) == 24 &&
                  offsetof(PackHead, QUEUENAME) == 57 && offsetof(PackHead, QUEUETYPE) == 90 &&
                  offsetof(PackHead, USERDATA) == 94 && offsetof(PackHead, presence) == 98,
              "PackHead offsets");

// Every field sits at the offset and has the width the catalogue gives it.
#define ZV_PACK_FIELD(name, id, kind, bytes, offset)                                                   \
    static_assert(offsetof(PackRecord, name) == (offset), "offset of " #name);                         \
    static_assert(sizeof(PackRecord::name) == (bytes), "width of " #name);                             \
    static_assert(                                                                                     \
        ((id)&0xFF) != 0 && (((id)&0xFF) & (((id)&0xFF) - 1)) == 0 && ((id) >> 8) < kPresenceMapBytes, \
        "one bit per FieldId of " #name);
#include "udp/pack_fields.def"
#undef ZV_PACK_FIELD

#endif  // ZV_UDP_PACK_LAYOUT_H
