// Reading compact UDP datagrams: classify a datagram, expand an LZO-compressed body, and rebuild
// the datagram in the caller's buffer as an ordinary pack message (udp/pack_decoder.h reads it).
// Mirror of udp/compact_encoder.h. No state; safe on any thread for buffers no other thread
// touches. Nothing allocates: the work frame lives on the caller's stack (about 10 KB).
#ifndef ZV_UDP_COMPACT_DECODER_H
#define ZV_UDP_COMPACT_DECODER_H

#include <cstdint>

#include "udp/compact_layout.h"
#include "udp/pack_layout.h"

// Kind of a received datagram.
enum PackMode : int { kPackModeInvalid = -1, kPackModeWhole = 1, kPackModeCompact = 2 };

// A compact datagram copied out of the receive buffer, its body expanded when it was compressed.
struct CompactFrame {
    uint8_t bytes[kCompactMaxDatagram];  // the 10-byte head, then the (expanded) body
    int bodyLength;
};

// length below 10: -1; byte 4 below 2: 1 (a whole pack); byte 4 's': 2; anything else: -1.
PackMode ClassifyDatagram(const uint8_t* buffer, uint32_t length);

// Classifies buffer (*packMode) and, for a compact datagram, copies its map to compactMap, expands
// a compressed body and rewrites buffer as a pack message: *capacity is the room of buffer on entry
// and the length of the pack message on success. A whole pack (mode 1): *capacity = length, true,
// buffer unchanged. False, buffer unchanged, for: mode -1; a datagram longer than 8010 bytes; a
// compressed body that is corrupt, expands past 2048 bytes or leaves input unread; a pack that would
// not fit *capacity. unused is not read.
bool DecodeDatagram(uint32_t requestType, int* packMode, uint8_t compactMap[4], uint8_t* buffer,
                    uint32_t length, int* capacity, void* unused, const char* hostName);

// The 130-byte head from frame, then the body, into buffer; false (buffer untouched) when *capacity
// is below body length + 130, else *capacity = body length + 130.
bool CompactToPack(uint32_t requestType, uint8_t* buffer, int* capacity, const CompactFrame* frame,
                   const char* hostName);

// head zeroed; FillCompactHead with the frame's map; RECCOUNT := the datagram's record count (taken
// as an int32: a count above 2^31 - 1 reads negative and the pack decoder refuses it);
// REQUESTTYPE := requestType.
void MakeCompactHead(uint32_t requestType, PackHead* head, const CompactFrame* frame, const char* hostName);

// FIRSTFLAG 1, NEXTFLAG 0, RETCODE 0, RECCOUNT 1, HOSTNAME := hostName (at most 32 bytes),
// QUEUENAME := "6.8.2008.520", PresenceMap from compactMap. False for a null head or map.
bool FillCompactHead(const uint8_t* compactMap, PackHead* head, const char* hostName);

// Clears head's PresenceMap and sets the pack field of every one of the 31 compact bits set in
// compactMap.
void MapCompactFields(const uint8_t* compactMap, PackHead* head);

// True when byte (id >> 8) of map has a bit of (id & 0xFF) set; a byte index not below mapBytes
// gives false.
bool TestCompactBit(const uint8_t* map, uint32_t mapBytes, uint16_t id);

#endif  // ZV_UDP_COMPACT_DECODER_H
