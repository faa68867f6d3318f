// Writing pack messages: one field, a header, a record body, a one-record or multi-record message.
// Mirror of udp/pack_decoder.h. Every writer takes the room of its output and writes nothing past
// it; a VS text is taken up to its NUL and never beyond 255 bytes (length word 1 to 256). No state;
// safe on any thread for buffers no other thread touches. Nothing allocates.
#ifndef ZV_UDP_PACK_ENCODER_H
#define ZV_UDP_PACK_ENCODER_H

#include "udp/pack_layout.h"

// Largest wire size of a message of n records.
constexpr long PackWireMax(int records) {
    return kPackHeadSize + static_cast<long>(kMaxRecordWire) * records;
}

// Writes field id's wire form at *cursor, moves *cursor past it and adds its size to *length.
// An id that names no field prints "encodesingleitem no this param =%d ......\n" on standard output,
// writes and adds nothing, and returns true. False (nothing written) when the field does not fit
// before end.
bool encodesingleitem(int id, const PackRecord* rec, unsigned char** cursor, int* length,
                      const unsigned char* end);

// Copies the field's full in-memory width (a VS field: 256 bytes) to out. An id that names no field
// prints the encodesingleitem message and copies nothing (false); outSize below the width: false.
bool getfieldvalue(int id, const PackRecord* rec, void* out, int outSize);

// The 130 header bytes to out; false when outSize is below 130.
bool encodehead(const PackHead* head, unsigned char* out, int outSize);

// The fields of rec present in head's map, in ascending FieldId order, from out on;
// *length = bytes written. False when they do not fit in outSize (*length = 0).
bool encodebody(const PackHead* head, const PackRecord* rec, unsigned char* out, int outSize, int* length);

// Header, then the pack's record as encodebody; *length = 130 + the record's bytes. False when the
// message does not fit in outSize.
bool packsingle(const Pack* pack, unsigned char* out, int outSize, int* length);

// Header, then record 0 from pack and record k >= 1 from pArray[k - 1] for k below RECCOUNT.
// arrayCount: records in pArray. False with err (kPackErrSize bytes) and nothing written when
// RECCOUNT is above 1 with a null pArray ("多纪录压包要求pArray != NULL"), negative, or beyond
// 1 + arrayCount; false when the message does not fit in outSize. RECCOUNT 0 writes the header alone.
bool packmulti(const Pack* pack, const PackRecord* pArray, int arrayCount, unsigned char* out, int outSize,
               int* length, char* err);

#endif  // ZV_UDP_PACK_ENCODER_H
