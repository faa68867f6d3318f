// Text dumps of packs for diagnostics; nothing reads them back. Every dump writes at most outSize
// bytes including the NUL (a longer dump is cut) and returns the length written. Password fields
// (the *_PWD fields) are written as "********". No state; safe on any thread.
#ifndef ZV_UDP_PACK_DUMP_H
#define ZV_UDP_PACK_DUMP_H

#include "udp/pack_layout.h"

// "<HEAD>\n<REQUESTTYPE=..,...ADDR=[..]..>\n</HEAD>\n<PACK>\n<" then the present fields of record
// 0, the last comma replaced by ">\n</PACK>\n".
int dumppack(const Pack* pack, char* out, int outSize);
// "\n" then the dumpfield text of each field present in head's map, in ascending FieldId order.
int dumprecord(const PackHead* head, const PackRecord* rec, char* out, int outSize);
// One field: "NAME=text," (S, VS; never beyond the field's width), "NAME=%d," (L), "NAME=%f," (D),
// "NAME=" hex "," (USSET). An id that names no field writes nothing (returns 0).
int dumpfield(int id, const PackRecord* rec, char* out, int outSize);
// Each byte as "[%02x]"; terminated.
int dumphex(const unsigned char* bytes, int n, char* out, int outSize);

#endif  // ZV_UDP_PACK_DUMP_H
