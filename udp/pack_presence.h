// Presence bits of a PackHead: set, clear and test the bits of a FieldId in the header's map.
// The byte index is id >> 8 and the whole low byte is the mask, so an id with several bits acts on
// all of them. No state; safe on any thread for heads no other thread touches.
#ifndef ZV_UDP_PACK_PRESENCE_H
#define ZV_UDP_PACK_PRESENCE_H

#include "udp/pack_layout.h"

// False (map unchanged) when the byte index is above 31 or id is negative; else sets, true.
bool setfieldbit(PackHead* head, int id);
// False (map unchanged) when the byte index is above 31 or id is negative; else clears, true.
bool clearfieldbit(PackHead* head, int id);
// True exactly when the byte index is at most 31 and map byte & mask is not zero.
bool testfieldbit(const PackHead* head, int id);

inline bool setfieldbit(PackHead* head, FieldId id) { return setfieldbit(head, Fid(id)); }
inline bool clearfieldbit(PackHead* head, FieldId id) { return clearfieldbit(head, Fid(id)); }
inline bool testfieldbit(const PackHead* head, FieldId id) { return testfieldbit(head, Fid(id)); }

#endif  // ZV_UDP_PACK_PRESENCE_H
