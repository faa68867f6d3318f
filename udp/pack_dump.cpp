/*
 * Renders headers and records as text in the caller's buffer. Each entry point wraps that buffer
 * in a TextOut, appends to it and returns its size. dumppack and dumprecord let the header's
 * presence map choose the fields through PutFields, while dumpfield looks up a single id; these
 * paths meet in PutField, which holds the masking and the formatting by kind.
 */
#include "udp/pack_dump.h"

#include <cstring>

#include "udp/pack_catalogue.h"
#include "udp/text_out.h"

namespace {

void PutHex(TextOut& t, const uint8_t* bytes, int n) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < n; ++i) {
        // The cell has no NUL, so its length is passed along; byte 0x3a becomes "[3a]".
        const char cell[4] = {'[', kDigits[bytes[i] >> 4], kDigits[bytes[i] & 0xF], ']'};
        t.Put(cell, 4);
    }
}

void PutField(TextOut& t, const FieldInfo& f, const PackRecord* rec) {
    const uint8_t* p = FieldPtr(rec, f);
    t.Put(f.name);
    t.PutChar('=');
    // Tested before the kind, so a password's bytes are not formatted at all. The mask has a fixed
    // length and reveals neither the password's length nor whether it is empty.
    if (f.secret) {
        t.Put("********");
    } else {
        switch (f.kind) {
            case FieldKind::Text:
            case FieldKind::VarText:
                t.PutBounded(reinterpret_cast<const char*>(p), f.width);
                break;
            case FieldKind::Int: {
                int32_t v;
                // The record is packed, so a number may sit at an unaligned offset; memcpy reads
                // it without an aligned access.
                std::memcpy(&v, p, 4);
                t.PutInt(v);
                break;
            }
            case FieldKind::Double: {
                double v;
                std::memcpy(&v, p, 8);
                t.PutFixed6(v);
                break;
            }
            case FieldKind::Bytes:
                PutHex(t, p, f.width);
                break;
        }
    }
    t.PutChar(',');
}

void PutFields(TextOut& t, const PackHead* head, const PackRecord* rec) {
    const FieldInfo* plan[kFieldCount];
    const int n = PresentFields(head->presence, plan);
    for (int i = 0; i < n; ++i) PutField(t, *plan[i], rec);
}

// Unlike PutField, expects the '=' to be part of name. The long long parameter takes the header's
// signed and unsigned integers alike.
void PutNamed(TextOut& t, const char* name, long long v) {
    t.Put(name);
    t.PutInt(v);
    t.PutChar(',');
}

}  // namespace

int dumphex(const unsigned char* bytes, int n, char* out, int outSize) {
    // A negative outSize would become a huge size_t, so it counts as no room.
    TextOut t(out, outSize < 0 ? 0 : static_cast<size_t>(outSize));
    PutHex(t, bytes, n);
    return static_cast<int>(t.size());
}

int dumpfield(int id, const PackRecord* rec, char* out, int outSize) {
    TextOut t(out, outSize < 0 ? 0 : static_cast<size_t>(outSize));
    const FieldInfo* f = FindField(id);
    if (f != nullptr) PutField(t, *f, rec);
    return static_cast<int>(t.size());
}

int dumprecord(const PackHead* head, const PackRecord* rec, char* out, int outSize) {
    TextOut t(out, outSize < 0 ? 0 : static_cast<size_t>(outSize));
    t.PutChar('\n');
    PutFields(t, head, rec);
    return static_cast<int>(t.size());
}

int dumppack(const Pack* pack, char* out, int outSize) {
    TextOut t(out, outSize < 0 ? 0 : static_cast<size_t>(outSize));
    const PackHead& h = pack->head;
    t.Put("<HEAD>\n");
    // The cast prints the unsigned header words as signed: 4294967295 appears as -1.
    PutNamed(t, "<REQUESTTYPE=", static_cast<int32_t>(h.REQUESTTYPE));
    PutNamed(t, "FIRSTFLAG=", h.FIRSTFLAG);
    PutNamed(t, "NEXTFLAG=", h.NEXTFLAG);
    PutNamed(t, "RECCOUNT=", h.RECCOUNT);
    PutNamed(t, "RETCODE=", h.RETCODE);
    PutNamed(t, "USERDATA=", static_cast<int32_t>(h.USERDATA));
    PutNamed(t, "USERID=", static_cast<int32_t>(h.USERID));
    t.Put("HOSTNAME=");
    // Bounded by the array size because a sender may fill all 33 bytes without a NUL.
    t.PutBounded(h.HOSTNAME, sizeof h.HOSTNAME);
    t.Put(",QUEUENAME=");
    t.PutBounded(h.QUEUENAME, sizeof h.QUEUENAME);
    t.PutChar(',');
    PutNamed(t, "QUEUETYPE=", static_cast<int32_t>(h.QUEUETYPE));
    t.Put("ADDR=");
    PutHex(t, h.ADDR, sizeof h.ADDR);
    t.Put(">\n</HEAD>\n");
    t.Put("<PACK>\n<");
    PutFields(t, &h, &pack->record);
    t.DropLast();
    t.Put(">\n</PACK>\n");
    return static_cast<int>(t.size());
}
