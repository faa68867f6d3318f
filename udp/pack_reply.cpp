/*
 * Builds replies in packs the caller owns, either around fields copied from a request or, for the
 * error packs, from a fully zeroed pack. The error builders keep a fixed order: copy or zero, then
 * ErrorHead, then StoreMessages, because ErrorHead wipes the presence map in which StoreMessages
 * sets its bits. Pointers are checked before the first write, so a false return leaves the reply
 * as it was.
 */
#include "udp/pack_reply.h"

#include <cstring>

#include "udp/pack_presence.h"

namespace {

// Zeroing first removes the rest of an older, longer text and supplies the NUL behind the copied
// bytes. A null text is stored as an empty one.
void StoreText(char (&field)[kVarTextSize], const char* text) {
    std::memset(field, 0, sizeof field);
    if (text != nullptr) std::memcpy(field, text, strnlen(text, kReplyTextMax));
}

void CopyRequestFields(const PackHead* request, PackHead* reply) {
    std::memcpy(reply->ADDR, request->ADDR, sizeof reply->ADDR);
    std::memcpy(reply->QUEUENAME, request->QUEUENAME, sizeof reply->QUEUENAME);
    reply->QUEUETYPE = request->QUEUETYPE;
    std::memcpy(reply->HOSTNAME, request->HOSTNAME, sizeof reply->HOSTNAME);
    reply->USERID = request->USERID;
}

void ErrorHead(PackHead* head, int code) {
    head->FIRSTFLAG = 1;
    head->NEXTFLAG = 0;
    head->RECCOUNT = 1;
    head->RETCODE = code;
    std::memset(&head->presence, 0, sizeof head->presence);
}

// The flag decides on the second text, not a null test: with two set, a null message2 still marks
// VSVARSTR0 as present, holding an empty text.
void StoreMessages(Pack* reply, const char* message, const char* message2, bool two) {
    StoreText(reply->record.VSMESS, message);
    setfieldbit(&reply->head, FieldId::VSMESS);
    if (two) {
        StoreText(reply->record.VSVARSTR0, message2);
        setfieldbit(&reply->head, FieldId::VSVARSTR0);
    }
}

}  // namespace

bool makeerrorreply(const PackHead* request, Pack* reply, const char* message, int code) {
    if (request == nullptr || reply == nullptr) return false;
    CopyRequestFields(request, &reply->head);
    ErrorHead(&reply->head, code);
    StoreMessages(reply, message, nullptr, false);
    return true;
}

bool makeerrorreply2(const PackHead* request, Pack* reply, const char* message, const char* message2,
                     int code) {
    if (request == nullptr || reply == nullptr) return false;
    CopyRequestFields(request, &reply->head);
    ErrorHead(&reply->head, code);
    StoreMessages(reply, message, message2, true);
    return true;
}

bool makeerrorpack(Pack* reply, const char* message, int code) {
    if (reply == nullptr) return false;
    std::memset(reply, 0, sizeof *reply);
    ErrorHead(&reply->head, code);
    StoreMessages(reply, message, nullptr, false);
    return true;
}

bool makeerrorpack2(Pack* reply, const char* message, const char* message2, int code) {
    if (reply == nullptr) return false;
    std::memset(reply, 0, sizeof *reply);
    ErrorHead(&reply->head, code);
    StoreMessages(reply, message, message2, true);
    return true;
}

bool makereplyhead(const PackHead* request, PackHead* reply, uint8_t nextFlag, int recCount) {
    if (request == nullptr || reply == nullptr) return false;
    CopyRequestFields(request, reply);
    reply->FIRSTFLAG = request->FIRSTFLAG;
    reply->NEXTFLAG = nextFlag;
    reply->RECCOUNT = recCount;
    reply->RETCODE = 0;
    // The map starts empty here, so the bits of record fields have to be set after this call.
    std::memset(&reply->presence, 0, sizeof reply->presence);
    return true;
}
