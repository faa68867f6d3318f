/*
 * Sets, clears and tests presence bits in a header, with id >> 8 choosing the map byte and the low
 * byte the mask; a null head or an id outside the map yields false.
 */
#include "udp/pack_presence.h"

namespace {
bool InMap(int id) { return id >= 0 && (id >> 8) < kPresenceMapBytes; }
}  // namespace

bool setfieldbit(PackHead* head, int id) {
    if (head == nullptr || !InMap(id)) return false;
    head->presence.bytes[id >> 8] |= static_cast<uint8_t>(id & 0xFF);
    return true;
}

bool clearfieldbit(PackHead* head, int id) {
    if (head == nullptr || !InMap(id)) return false;
    head->presence.bytes[id >> 8] &= static_cast<uint8_t>(~(id & 0xFF));
    return true;
}

bool testfieldbit(const PackHead* head, int id) {
    if (head == nullptr || !InMap(id)) return false;
    return (head->presence.bytes[id >> 8] & (id & 0xFF)) != 0;
}
