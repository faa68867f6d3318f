/*
 * Turns a PackHead and PackRecords into message bytes. EncodeField does no bounds check, so
 * WireSize must be compared with the remaining room before each call, as EncodeRecord and
 * encodesingleitem do. EncodeRecord walks the presence map bit by bit, rather than through
 * PresentFields, so that it can report bits that name no field. packsingle joins encodehead and
 * encodebody, while packmulti runs one cursor through all its records.
 */
#include "udp/pack_encoder.h"

#include <cstdio>
#include <cstring>

#include "udp/pack_catalogue.h"
#include "udp/pack_decoder.h"

namespace {

void ReportUnknown(int id) { std::printf("encodesingleitem no this param =%d ......\n", id); }

// Wire size of one present field of rec.
int WireSize(const FieldInfo& f, const PackRecord* rec) {
    if (f.kind != FieldKind::VarText) return f.width;
    const char* text = reinterpret_cast<const char*>(FieldPtr(rec, f));
    // Length word, text and NUL: "abc" takes 2 + 3 + 1 = 6 bytes. This must match what EncodeField
    // writes.
    return 2 + static_cast<int>(strnlen(text, kVarTextSize - 1)) + 1;
}

void EncodeField(const FieldInfo& f, const PackRecord* rec, uint8_t*& cur) {
    const uint8_t* src = FieldPtr(rec, f);
    if (f.kind != FieldKind::VarText) {
        std::memcpy(cur, src, f.width);
        cur += f.width;
        return;
    }
    // Stopping at 255 leaves room for the NUL, so a field filled with 256 non-zero bytes loses its
    // last one.
    const size_t text = strnlen(reinterpret_cast<const char*>(src), kVarTextSize - 1);
    // Counts the NUL, so it runs from 1 for an empty text to 256, the most the decoder accepts.
    const int16_t len = static_cast<int16_t>(text + 1);
    std::memcpy(cur, &len, 2);
    std::memcpy(cur + 2, src, text);
    // Written explicitly, since the source may have no NUL where the text was cut.
    cur[2 + text] = 0;
    cur += 2 + len;
}

// Writes every set bit of map in ascending FieldId order; a bit that names no field is reported.
bool EncodeRecord(const PresenceMap& map, const PackRecord* rec, uint8_t*& cur, const uint8_t* end) {
    for (int byte = 0; byte < kPresenceMapBytes; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            if ((map.bytes[byte] & (1u << bit)) == 0) continue;
            // Rebuilds the FieldId from its position: byte 2, bit 3 gives 0x0208.
            const int id = (byte << 8) | (1 << bit);
            const FieldInfo* f = FindField(id);
            if (f == nullptr) {
                ReportUnknown(id);
                continue;
            }
            // Only this field is held back; earlier fields of the record are already in the output
            // when this returns false.
            if (end - cur < WireSize(*f, rec)) return false;
            EncodeField(*f, rec, cur);
        }
    }
    return true;
}

}  // namespace

bool encodesingleitem(int id, const PackRecord* rec, unsigned char** cursor, int* length,
                      const unsigned char* end) {
    const FieldInfo* f = FindField(id);
    if (f == nullptr) {
        ReportUnknown(id);
        return true;
    }
    const int size = WireSize(*f, rec);
    if (end - *cursor < size) return false;
    uint8_t* cur = *cursor;
    EncodeField(*f, rec, cur);
    *cursor = cur;
    // Adds to the caller's total, so *length must be initialised before the first call of a
    // series.
    if (length != nullptr) *length += size;
    return true;
}

bool getfieldvalue(int id, const PackRecord* rec, void* out, int outSize) {
    const FieldInfo* f = FindField(id);
    if (f == nullptr) {
        ReportUnknown(id);
        return false;
    }
    if (outSize < f->width) return false;
    // Copies raw bytes, so a text arrives without a NUL if the record holds none.
    std::memcpy(out, FieldPtr(rec, *f), f->width);
    return true;
}

bool encodehead(const PackHead* head, unsigned char* out, int outSize) {
    if (outSize < kPackHeadSize) return false;
    std::memcpy(out, head, kPackHeadSize);
    return true;
}

bool encodebody(const PackHead* head, const PackRecord* rec, unsigned char* out, int outSize, int* length) {
    uint8_t* cur = out;
    *length = 0;
    // The sign test comes first because out + outSize would otherwise point before the buffer.
    if (outSize < 0 || !EncodeRecord(head->presence, rec, cur, out + outSize)) return false;
    *length = static_cast<int>(cur - out);
    return true;
}

bool packsingle(const Pack* pack, unsigned char* out, int outSize, int* length) {
    if (!encodehead(&pack->head, out, outSize)) return false;
    int body = 0;
    // encodehead has already ensured outSize is at least 130, so the room passed on is not
    // negative.
    if (!encodebody(&pack->head, &pack->record, out + kPackHeadSize, outSize - kPackHeadSize, &body)) {
        return false;
    }
    *length = kPackHeadSize + body;
    return true;
}

bool packmulti(const Pack* pack, const PackRecord* pArray, int arrayCount, unsigned char* out, int outSize,
               int* length, char* err) {
    const int records = pack->head.RECCOUNT;
    if (records > 1 && pArray == nullptr) {
        std::snprintf(err, kPackErrSize, "%s", "多纪录压包要求pArray != NULL");
        return false;
    }
    const int room = pArray == nullptr || arrayCount < 0 ? 0 : arrayCount;
    // With RECCOUNT 3, an arrayCount of 2 suffices; 1 fails as "RECCOUNT 3 > records 2".
    if (records < 0 || records - 1 > room) {
        std::snprintf(err, kPackErrSize, "RECCOUNT %d > records %d", records, room + 1);
        return false;
    }
    // Comes after the count checks so that a refused count leaves out untouched.
    if (!encodehead(&pack->head, out, outSize)) return false;
    uint8_t* cur = out + kPackHeadSize;
    const uint8_t* end = out + outSize;
    for (int k = 0; k < records; ++k) {
        const PackRecord* src = k == 0 ? &pack->record : &pArray[k - 1];
        // Running out of room leaves err and *length as they were; only the count checks fill err.
        if (!EncodeRecord(pack->head.presence, src, cur, end)) return false;
    }
    *length = static_cast<int>(cur - out);
    return true;
}
