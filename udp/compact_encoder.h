// Writing compact UDP datagrams: the 10-byte head, then the records with exactly the fields of a
// CompactFieldMap in pack wire form, optionally LZO1X-1 compressed. Mirror of
// udp/compact_decoder.h; the library itself only receives, so senders, tests and benchmarks use
// this. Safe on any thread (the compressor serialises its own work memory); allocates nothing.
#ifndef ZV_UDP_COMPACT_ENCODER_H
#define ZV_UDP_COMPACT_ENCODER_H

#include <cstdint>

#include "udp/pack_layout.h"

// Writes a compact datagram of count records (records[0..count-1]) carrying the fields named by
// fieldMap into out (outSize bytes). compress: the body is LZO1X-compressed and byte 5 is 'c'; a
// compressed body must expand to at most 2048 bytes for a receiver to take it. Returns the datagram
// length, or -1 when count is negative, the plain body exceeds 8000 bytes, or it does not fit outSize.
int EncodeCompactDatagram(const uint8_t fieldMap[4], const PackRecord* records, int count, bool compress,
                          uint8_t* out, int outSize);

#endif  // ZV_UDP_COMPACT_ENCODER_H
