// The field catalogue of the pack format as data: for every FieldId its name, kind, width and
// position in PackRecord, and the walk over the fields a PresenceMap names in wire order.
// The table is immutable; every function is safe on any thread.
#ifndef ZV_UDP_PACK_CATALOGUE_H
#define ZV_UDP_PACK_CATALOGUE_H

#include <cstdint>

#include "udp/pack_layout.h"

enum class FieldKind : uint8_t { Text, Int, Double, Bytes, VarText };

struct FieldInfo {
    uint16_t id;  // FieldId
    FieldKind kind;
    bool secret;      // a password: dumps mask it
    uint16_t width;   // in-memory width (and wire width of the fixed kinds)
    uint16_t offset;  // position in PackRecord
    const char* name;
};

// The catalogue entry of id, or null when id names no field (a bit that is not in the catalogue,
// an id with no bit or several bits in its low byte, a byte index above 31).
const FieldInfo* FindField(int id);

// The i-th field of the catalogue in ascending FieldId order, i from 0 to kFieldCount - 1.
const FieldInfo& FieldAt(int i);

// Fills out (room for kFieldCount entries) with the fields present in map, in ascending FieldId
// order, skipping set bits that name no field; returns how many were written.
int PresentFields(const PresenceMap& map, const FieldInfo** out);

inline uint8_t* FieldPtr(PackRecord* rec, const FieldInfo& f) {
    return reinterpret_cast<uint8_t*>(rec) + f.offset;
}
inline const uint8_t* FieldPtr(const PackRecord* rec, const FieldInfo& f) {
    return reinterpret_cast<const uint8_t*>(rec) + f.offset;
}

#endif  // ZV_UDP_PACK_CATALOGUE_H
