// Reply and error-reply builders of the pack format. Texts are NUL-terminated and cut to their
// first 250 bytes before they are stored in a VS field. No state; safe on any thread for packs no
// other thread touches. Every builder returns true (false only for a null pointer).
#ifndef ZV_UDP_PACK_REPLY_H
#define ZV_UDP_PACK_REPLY_H

#include "udp/pack_layout.h"

constexpr int kReplyTextMax = 250;

// ADDR, QUEUENAME, QUEUETYPE, HOSTNAME and USERID from the request; FIRSTFLAG 1, NEXTFLAG 0,
// RECCOUNT 1, RETCODE code; map cleared; message into VSMESS with its bit set. REQUESTTYPE,
// USERDATA and the other record fields keep what the reply held.
bool makeerrorreply(const PackHead* request, Pack* reply, const char* message, int code);
// As makeerrorreply, and message2 into VSVARSTR0 with its bit set.
bool makeerrorreply2(const PackHead* request, Pack* reply, const char* message, const char* message2,
                     int code);
// The whole reply zeroed; FIRSTFLAG 1, NEXTFLAG 0, RECCOUNT 1, RETCODE code, message into VSMESS.
bool makeerrorpack(Pack* reply, const char* message, int code);
// As makeerrorpack, and message2 into VSVARSTR0.
bool makeerrorpack2(Pack* reply, const char* message, const char* message2, int code);
// ADDR, QUEUENAME, QUEUETYPE, HOSTNAME, FIRSTFLAG and USERID from the request; NEXTFLAG nextFlag,
// RECCOUNT recCount, RETCODE 0, map cleared; REQUESTTYPE and USERDATA keep what the reply held.
bool makereplyhead(const PackHead* request, PackHead* reply, uint8_t nextFlag, int recCount);

#endif  // ZV_UDP_PACK_REPLY_H
