// The catalogue table and its index by map byte and bit.
#include "udp/pack_catalogue.h"

#include <cstring>

namespace {

// The kind token of pack_fields.def: S, L, D, USSET or VS.
constexpr FieldKind KindOf(char c0) {
    // The first letter is enough because the five tokens start differently; S has no test of its
    // own and falls through to Text.
    return c0 == 'V'   ? FieldKind::VarText
           : c0 == 'U' ? FieldKind::Bytes
           : c0 == 'L' ? FieldKind::Int
           : c0 == 'D' ? FieldKind::Double
                       : FieldKind::Text;
}

// Finds "_PWD" anywhere in the name, not just at its end. The && chain stops at the first
// mismatch, so it never reads past the NUL.
constexpr bool IsSecret(const char* name) {
    for (const char* p = name; p[0] != '\0'; ++p) {
        if (p[0] == '_' && p[1] == 'P' && p[2] == 'W' && p[3] == 'D') return true;
    }
    return false;
}

#define ZV_PACK_FIELD(name, id, kind, bytes, offset) \
    {id, KindOf(#kind[0]), IsSecret(#name), bytes, offset, #name},
constexpr FieldInfo kCatalogue[kFieldCount] = {
#include "udp/pack_fields.def"
};
#undef ZV_PACK_FIELD

static_assert(kCatalogue[kFieldCount - 1].offset + kCatalogue[kFieldCount - 1].width == kPackRecordSize,
              "the catalogue covers the whole record");

// Catalogue index + 1 of (byte << 3 | bit), 0 for a bit that names no field.
struct BitIndex {
    // A byte is wide enough: the largest stored value is kFieldCount, 163.
    uint8_t slot[kPresenceMapBytes * 8];
};

// Needs a mask with a bit set, or the loop finds no end; 0x10 gives 4.
constexpr int BitOf(uint16_t mask) {
    int b = 0;
    while ((mask >> b) != 1) ++b;
    return b;
}

constexpr BitIndex MakeIndex() {
    BitIndex ix{};
    for (int i = 0; i < kFieldCount; ++i) {
        int byte = kCatalogue[i].id >> 8;
        // Id 0x0310 lands in slot 3 * 8 + 4 = 28. Storing i + 1 keeps 0 free to mean "no field".
        ix.slot[byte * 8 + BitOf(kCatalogue[i].id & 0xFF)] = static_cast<uint8_t>(i + 1);
    }
    return ix;
}

constexpr BitIndex kIndex = MakeIndex();

}  // namespace

const FieldInfo* FindField(int id) {
    if (id < 0 || (id >> 8) >= kPresenceMapBytes) return nullptr;
    unsigned mask = static_cast<unsigned>(id) & 0xFF;
    // mask & (mask - 1) clears the lowest set bit, so a remainder means several bits. Refusing 0
    // here also matters because __builtin_ctz is undefined for it.
    if (mask == 0 || (mask & (mask - 1)) != 0) return nullptr;
    int slot = kIndex.slot[(id >> 8) * 8 + __builtin_ctz(mask)];
    return slot == 0 ? nullptr : &kCatalogue[slot - 1];
}

const FieldInfo& FieldAt(int i) { return kCatalogue[i]; }

int PresentFields(const PresenceMap& map, const FieldInfo** out) {
    int n = 0;
    for (int byte = 0; byte < kPresenceMapBytes; ++byte) {
        unsigned bits = map.bytes[byte];
        while (bits != 0) {
            int bit = __builtin_ctz(bits);
            // Drops the bit just handled; taking the lowest bit first within rising bytes yields
            // ascending FieldId order.
            bits &= bits - 1;
            int slot = kIndex.slot[byte * 8 + bit];
            if (slot != 0) out[n++] = &kCatalogue[slot - 1];
        }
    }
    return n;
}
