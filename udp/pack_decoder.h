// Reading pack messages: one field, a header, a one-record or a multi-record message. Mirror of
// udp/pack_encoder.h. Every reader stops at the end of its input: no byte at or past buffer + size
// is read, a VS length is taken only from 0 to 256, a text is never trusted to hold its NUL, and no
// record is written past the room the caller names. No state; safe on any thread for buffers no
// other thread touches. Nothing allocates.
//
// err: the caller's text buffer of at least kPackErrSize bytes; it receives a terminated message
// on every failure (the messages of the size and array checks are the format's own).
#ifndef ZV_UDP_PACK_DECODER_H
#define ZV_UDP_PACK_DECODER_H

#include "udp/pack_layout.h"

constexpr int kPackErrSize = 42;

// Reads the wire form of field id at *cursor into rec and moves *cursor past it. Fixed kinds copy
// their full width; VS reads a signed 16-bit length L (0 to 256) and L bytes, zeroes the rest of
// the field and always terminates it. An id that names no field reads nothing: true, cursor kept.
// False, with cursor and record unchanged, when the field would pass end or L is out of range.
bool decodesingleitem(int id, PackRecord* rec, const unsigned char** cursor, const unsigned char* end);

// As decodesingleitem, and *consumed = the bytes read (0 for an id that names no field or on
// failure).
bool decodesingleitemex(int id, PackRecord* rec, const unsigned char** cursor, const unsigned char* end,
                        int* consumed);

// size below 130 (negative included): the size message, false, nothing copied. Else the 130 header
// bytes into head, true.
bool unpackhead(const unsigned char* buffer, int size, PackHead* head, char* err);

// Header check and copy as unpackhead; the pack's record zeroed, then its present fields decoded
// from buffer + 130. RECCOUNT is not looked at. False when the body ends before the fields do or a
// VS length is out of range.
bool unpacksingle(const unsigned char* buffer, int size, Pack* pack, char* err);

// Reads a whole message: record 0 into pack->record, record k >= 1 into packArray[k - 1].
// arrayRoom is the number of records packArray holds (0 when packArray is null). Every target
// record is zeroed before it is filled, so no earlier bytes survive in a record that was read; with
// RECCOUNT 0 nothing past the header is read and the pack's record is left exactly as it was (the
// caller has no record to look at). On success *count = RECCOUNT, true. Failures (false, err set):
//   size below 130; RECCOUNT above 1 with a null packArray ("多纪录解包要求packArray != NULL",
//   *count untouched); RECCOUNT negative or RECCOUNT - 1 above arrayRoom (*count untouched);
//   a truncated body or a bad VS length (*count = records fully decoded before the fault).
// Callers loop over *count records, never over RECCOUNT.
bool unpackmulti(const unsigned char* buffer, int size, Pack* pack, PackRecord* packArray, int arrayRoom,
                 int* count, char* err);

// As unpackmulti, and on success *consumed = 130 + every byte that the records took.
bool unpackmultiex(const unsigned char* buffer, int size, Pack* pack, PackRecord* packArray, int arrayRoom,
                   int* count, int* consumed, char* err);

#endif  // ZV_UDP_PACK_DECODER_H
