#include "udp/pack_decoder.h"

#include <cstdio>
#include <cstring>

#include "udp/pack_catalogue.h"

namespace {

// Reads one present field; false (nothing changed) when it would pass end or its length is bad.
// bad_length tells the caller which of the two it was.
bool DecodeField(const FieldInfo& f, PackRecord* rec, const uint8_t*& cur, const uint8_t* end,
                 bool* bad_length) {
    uint8_t* dst = FieldPtr(rec, f);
    if (f.kind != FieldKind::VarText) {
        // Comparing the remaining distance avoids forming a pointer beyond the buffer, which cur +
        // width could do.
        if (end - cur < f.width) return false;
        std::memcpy(dst, cur, f.width);
        cur += f.width;
        return true;
    }
    if (end - cur < 2) return false;
    int16_t len;
    std::memcpy(&len, cur, 2);
    // The length word is signed, so negatives are refused before the casts to size_t below would
    // make them huge. The upper limit equals the field's 256 bytes, so the copy cannot overrun it.
    if (len < 0 || len > kVarTextMaxWire) {
        *bad_length = true;
        return false;
    }
    // Checked before the first write, so a failed field leaves both record and cursor as they
    // were. A length word of 4 needs 6 bytes in all: 4 are copied, 252 zeroed, and the cursor
    // moves by 6.
    if (end - cur - 2 < len) return false;
    std::memcpy(dst, cur + 2, static_cast<size_t>(len));
    std::memset(dst + len, 0, static_cast<size_t>(kVarTextSize - len));
    dst[kVarTextSize - 1] = 0;  // a 256-byte text from the wire has no room left for its NUL
    cur += 2 + len;
    return true;
}

// Decodes one record with the fields of plan; on failure writes err naming the record.
bool DecodeRecord(const FieldInfo* const* plan, int n, PackRecord* rec, const uint8_t*& cur,
                  const uint8_t* end, int record, char* err) {
    // Fields missing from the plan thus read as 0 or empty text instead of keeping values from an
    // earlier message.
    std::memset(rec, 0, sizeof(PackRecord));
    for (int i = 0; i < n; ++i) {
        bool bad_length = false;
        if (!DecodeField(*plan[i], rec, cur, end, &bad_length)) {
            if (bad_length) {
                std::snprintf(err, kPackErrSize, "bad VS length, record %d", record);
            } else {
                std::snprintf(err, kPackErrSize, "body ends inside record %d", record);
            }
            // The fields decoded before the fault stay in rec, so a record is complete only when
            // this function returns true.
            return false;
        }
    }
    return true;
}

bool CheckSize(int size, char* err) {
    if (size >= kPackHeadSize) return true;
    std::snprintf(err, kPackErrSize, "包大小小于包头的大小。[%d][%d]\n", size, kPackHeadSize);
    return false;
}

}  // namespace

bool decodesingleitemex(int id, PackRecord* rec, const unsigned char** cursor, const unsigned char* end,
                        int* consumed) {
    // Set first, so that both an unknown id and a failed read report 0.
    if (consumed != nullptr) *consumed = 0;
    const FieldInfo* f = FindField(id);
    if (f == nullptr) return true;
    // Works on a copy; the caller's cursor is moved only after the field has decoded.
    const uint8_t* cur = *cursor;
    bool bad_length = false;
    if (!DecodeField(*f, rec, cur, end, &bad_length)) return false;
    if (consumed != nullptr) *consumed = static_cast<int>(cur - *cursor);
    *cursor = cur;
    return true;
}

bool decodesingleitem(int id, PackRecord* rec, const unsigned char** cursor, const unsigned char* end) {
    return decodesingleitemex(id, rec, cursor, end, nullptr);
}

bool unpackhead(const unsigned char* buffer, int size, PackHead* head, char* err) {
    if (!CheckSize(size, err)) return false;
    std::memcpy(head, buffer, kPackHeadSize);
    return true;
}

bool unpacksingle(const unsigned char* buffer, int size, Pack* pack, char* err) {
    if (!CheckSize(size, err)) return false;
    std::memcpy(&pack->head, buffer, kPackHeadSize);
    const FieldInfo* plan[kFieldCount];
    int n = PresentFields(pack->head.presence, plan);
    const uint8_t* cur = buffer + kPackHeadSize;
    return DecodeRecord(plan, n, &pack->record, cur, buffer + size, 0, err);
}

bool unpackmultiex(const unsigned char* buffer, int size, Pack* pack, PackRecord* packArray, int arrayRoom,
                   int* count, int* consumed, char* err) {
    if (!CheckSize(size, err)) return false;
    std::memcpy(&pack->head, buffer, kPackHeadSize);
    const int records = pack->head.RECCOUNT;
    if (records > 1 && packArray == nullptr) {
        std::snprintf(err, kPackErrSize, "%s", "多纪录解包要求packArray != NULL");
        return false;
    }
    const int room = packArray == nullptr || arrayRoom < 0 ? 0 : arrayRoom;
    if (records < 0 || records - 1 > room) {
        std::snprintf(err, kPackErrSize, "RECCOUNT %d > room %d", records, room + 1);
        return false;
    }
    const FieldInfo* plan[kFieldCount];
    const int n = PresentFields(pack->head.presence, plan);
    const uint8_t* cur = buffer + kPackHeadSize;
    const uint8_t* end = buffer + size;
    for (int k = 0; k < records; ++k) {
        PackRecord* target = k == 0 ? &pack->record : &packArray[k - 1];
        if (!DecodeRecord(plan, n, target, cur, end, k, err)) {
            *count = k;
            return false;
        }
    }
    *count = records;
    if (consumed != nullptr) *consumed = static_cast<int>(cur - buffer);
    return true;
}

bool unpackmulti(const unsigned char* buffer, int size, Pack* pack, PackRecord* packArray, int arrayRoom,
                 int* count, char* err) {
    return unpackmultiex(buffer, size, pack, packArray, arrayRoom, count, nullptr, err);
}
