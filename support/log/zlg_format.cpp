// ZLG layout: encoding, scrambling and checks shared by writer and reader.
#include "support/log/zlg_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zlg {
namespace {

// Hides the key field of every header; the same in every build and file.
constexpr char kFixedKey[kFixedKeyChars + 1] = "q7#Lz@9Kv";
static_assert(sizeof(kFixedKey) == kFixedKeyChars + 1, "nine characters");

// Writing byte by byte keeps the file little-endian on any host and needs no alignment: 560
// (0x0230) goes out as 30 02.
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Compares up to the first NUL or 12 bytes, so a field read without a NUL is not overrun, and
// bytes after the NUL are ignored.
bool FieldEquals(const char* field, const char* text) {
    return std::strncmp(field, text, kTextFieldSize) == 0;
}

}  // namespace

// The results are string literals and need no freeing. kHeaderShort comes from the callers that
// read the file; CheckHeader never returns it.
const char* HeaderFaultText(int fault) {
    switch (fault) {
        case kHeaderOk:
            return "header accepted";
        case kHeaderShort:
            return "file shorter than the 560-byte header";
        case kHeaderBadVersion:
            return "header does not unscramble to version 100";
        case kHeaderBadMagic:
            return "header magic is not \"Zorvanta\"";
        case kHeaderBadTitle:
            return "header title is not \"Log file\"";
        case kHeaderBadSize:
            return "header size field is not 560";
        case kHeaderBadKindCount:
            return "header kind count above 20";
        case kHeaderBadDataEnd:
            return "header data end below 560, above its high water or beyond the file";
        default:
            return "unknown header fault";
    }
}

void XorScramble(uint8_t* buf, size_t len, const char* key) {
    if (buf == nullptr || key == nullptr) return;
    const size_t keyLen = strnlen(key, kKeyChars);
    if (keyLen == 0) return;
    // The key repeated over a span of whole keys (plus a word), so that the text is XORed a
    // word at a time: at byte i the span's place p has i's place in the key. Every record of
    // the log passes here.
    constexpr size_t kWord = sizeof(uint64_t);
    constexpr size_t kSpan = 128;
    const size_t whole = keyLen * (kSpan / keyLen);
    uint8_t span[kSpan + kWord];
    std::memcpy(span, key, keyLen);
    for (size_t have = keyLen; have < whole + kWord;) {
        const size_t more = have < whole + kWord - have ? have : whole + kWord - have;
        std::memcpy(span + have, span, more);
        have += more;
    }
    size_t i = 0;
    size_t p = 0;
    for (; i + kWord <= len; i += kWord) {
        uint64_t text;
        uint64_t mask;
        std::memcpy(&text, buf + i, kWord);
        std::memcpy(&mask, span + p, kWord);
        text ^= mask;
        std::memcpy(buf + i, &text, kWord);
        p += kWord;
        if (p >= whole) p -= whole;
    }
    for (; i < len; ++i) {
        buf[i] ^= span[p];
        if (++p == whole) p = 0;
    }
}

void EncodeHeader(const Header& h, uint8_t out[kHeaderSize]) {
    std::memset(out, 0, kHeaderSize);
    PutU16(out + kOffVersion, h.version);
    PutU16(out + kOffKindCount, h.kindCount);
    std::memcpy(out + kOffMagic, h.magic, kTextFieldSize);
    std::memcpy(out + kOffTitle, h.title, kTextFieldSize);
    std::memcpy(out + kOffKey, h.key, kTextFieldSize);
    PutU32(out + kOffHeaderSize, h.headerSize);
    PutU32(out + kOffDataEnd, h.dataEnd);
    PutU32(out + kOffHighWater, h.highWater);
    PutU32(out + kOffRecordCount, h.recordCount);
    PutU32(out + kOffPackCount, h.packCount);
    for (int i = 0; i < kMaxKinds; ++i) {
        // Entry 2 starts at 60 + 2 * 25 = 110 and its enabled field at 133, an odd offset, hence
        // the bytewise helpers.
        uint8_t* e = out + kOffKinds + i * kKindEntrySize;
        PutU16(e + kKindOffId, h.kinds[i].id);
        std::memcpy(e + kKindOffName, h.kinds[i].name, kKindNameSize);
        PutU16(e + kKindOffEnabled, h.kinds[i].enabled);
    }
}

void DecodeHeader(const uint8_t in[kHeaderSize], Header* h) {
    h->version = GetU16(in + kOffVersion);
    h->kindCount = GetU16(in + kOffKindCount);
    std::memcpy(h->magic, in + kOffMagic, kTextFieldSize);
    std::memcpy(h->title, in + kOffTitle, kTextFieldSize);
    std::memcpy(h->key, in + kOffKey, kTextFieldSize);
    h->headerSize = GetU32(in + kOffHeaderSize);
    h->dataEnd = GetU32(in + kOffDataEnd);
    h->highWater = GetU32(in + kOffHighWater);
    h->recordCount = GetU32(in + kOffRecordCount);
    h->packCount = GetU32(in + kOffPackCount);
    for (int i = 0; i < kMaxKinds; ++i) {
        const uint8_t* e = in + kOffKinds + i * kKindEntrySize;
        h->kinds[i].id = GetU16(e + kKindOffId);
        std::memcpy(h->kinds[i].name, e + kKindOffName, kKindNameSize);
        // The name comes from the file and may fill all 21 bytes; the forced NUL lets it be used
        // as a C string.
        h->kinds[i].name[kKindNameSize - 1] = '\0';
        h->kinds[i].enabled = GetU16(e + kKindOffEnabled);
    }
}

void ScrambleHeader(const Header& h, uint8_t out[kHeaderSize]) {
    char key[kTextFieldSize];
    std::memcpy(key, h.key, kTextFieldSize);
    key[kKeyChars] = '\0';
    EncodeHeader(h, out);
    XorScramble(out, kHeaderSize, key);
    // Must follow XorScramble, which has just scrambled this field with the key itself. Under the
    // fixed constant the reader can recover the key first; the constant repeats after nine
    // characters, so byte 9 uses its character 0 again.
    for (size_t j = 0; j < kTextFieldSize; ++j)
        out[kOffKey + j] = static_cast<uint8_t>(key[j] ^ kFixedKey[j % kFixedKeyChars]);
}

bool UnscrambleHeader(const uint8_t in[kHeaderSize], Header* h) {
    char key[kTextFieldSize];
    for (size_t j = 0; j < kTextFieldSize; ++j)
        key[j] = static_cast<char>(in[kOffKey + j] ^ kFixedKey[j % kFixedKeyChars]);
    key[kKeyChars] = '\0';  // a damaged field must not make the key run on
    uint8_t plain[kHeaderSize];
    std::memcpy(plain, in, kHeaderSize);
    XorScramble(plain, kHeaderSize, key);
    // Tested before DecodeHeader so that a refused header leaves *h untouched. It covers just the
    // first two bytes; CheckHeader judges the other fields.
    if (GetU16(plain + kOffVersion) != kVersion) return false;
    DecodeHeader(plain, h);
    // The key field in plain was XORed with the key instead of the fixed constant, so the decoded
    // copy is useless and the recovered key replaces it.
    std::memcpy(h->key, key, kTextFieldSize);
    return true;
}

bool IsHeaderStart(const uint8_t* raw, size_t n) {
    if (n >= kHeaderSize || (raw == nullptr && n > 0)) return false;
    // The clear bytes that every header has, up to the key field: -1 where the value varies.
    int clear[kOffKey];
    for (int& c : clear) c = 0;
    clear[kOffVersion] = kVersion & 0xFF;
    clear[kOffVersion + 1] = kVersion >> 8;
    clear[kOffKindCount] = -1;
    for (size_t i = 0; i < kTextFieldSize; ++i) {
        clear[kOffMagic + i] = i < sizeof(kMagic) ? static_cast<uint8_t>(kMagic[i]) : 0;
        clear[kOffTitle + i] = i < sizeof(kTitle) ? static_cast<uint8_t>(kTitle[i]) : 0;
    }
    int key[kKeyChars];
    for (int& k : key) k = -1;
    // The key field itself, as far as it is there.
    for (size_t j = 0; j < kKeyChars && kOffKey + j < n; ++j)
        key[j] = raw[kOffKey + j] ^ static_cast<uint8_t>(kFixedKey[j % kFixedKeyChars]);
    if (kOffKey + kKeyChars < n && (raw[kOffKey + kKeyChars] ^ kFixedKey[kKeyChars % kFixedKeyChars]) != 0)
        return false;
    for (size_t i = 0; i < kOffKey && i < n; ++i) {
        if (clear[i] < 0) continue;
        const int k = raw[i] ^ clear[i];
        int& known = key[i % kKeyChars];
        if (k < 32 || k > 121 || (known >= 0 && known != k)) return false;
        known = k;
    }
    for (int k : key)
        if (k >= 0 && (k < 32 || k > 121)) return false;
    return true;
}

int CheckHeader(const Header& h, uint64_t fileSize) {
    if (h.version != kVersion) return kHeaderBadVersion;
    if (!FieldEquals(h.magic, kMagic)) return kHeaderBadMagic;
    if (!FieldEquals(h.title, kTitle)) return kHeaderBadTitle;
    if (h.headerSize != kHeaderSize) return kHeaderBadSize;
    if (h.kindCount > kMaxKinds) return kHeaderBadKindCount;
    // A file longer than dataEnd passes, since records are written before the header that counts
    // them: dataEnd 1000 is accepted in a file of 1200 bytes but not in one of 900.
    if (h.dataEnd < kHeaderSize || h.highWater < h.dataEnd || h.dataEnd > fileSize) return kHeaderBadDataEnd;
    return kHeaderOk;
}

void InitHeader(Header* h, const char key[kTextFieldSize]) {
    // The zeros also supply the NUL padding after magic and title, and the zero kind and record
    // counts.
    std::memset(h, 0, sizeof(*h));
    h->version = kVersion;
    std::memcpy(h->magic, kMagic, sizeof(kMagic));
    std::memcpy(h->title, kTitle, sizeof(kTitle));
    std::memcpy(h->key, key, kTextFieldSize);
    h->key[kKeyChars] = '\0';
    h->headerSize = kHeaderSize;
    h->dataEnd = kHeaderSize;
    h->highWater = kHeaderSize;
}

size_t EncodeRecord(uint8_t* out, uint16_t kind, const char* stamp, const void* data, size_t len,
                    const char* key) {
    if (len == 0 || len > kMaxDataSize || data == nullptr) return 0;
    // Five data bytes give a length field of 25 and a record of 27 bytes; the longest data gives
    // 10238, which still fits a u16.
    PutU16(out + kRecOffLength, static_cast<uint16_t>(len + kLengthExcess));
    PutU16(out + kRecOffKind, kind);
    std::memset(out + kRecOffStamp, 0, kStampSize);
    std::memcpy(out + kRecOffStamp, stamp, strnlen(stamp, kStampSize - 1));
    std::memcpy(out + kRecOffData, data, len);
    // The length stays clear because a reader needs it before it can unscramble the rest. The key
    // restarts with each record, so one can be decoded without those before it.
    XorScramble(out + kRecOffKind, len + kLengthExcess, key);
    return len + kRecordOverhead;
}

void FormatStamp(char out[kStampSize], uint64_t tickMs, int hour, int minute, int second) {
    // Keeps the last eight digits, so the count wraps after about 27.8 hours: 123456789 becomes
    // 23456789.
    uint32_t ms = static_cast<uint32_t>(tickMs % 100000000u);
    for (int i = 7; i >= 0; --i, ms /= 10) out[i] = static_cast<char>('0' + ms % 10);
    const int parts[3] = {hour, minute, second};
    for (int p = 0; p < 3; ++p) {
        // Negative parts become 0 and larger ones keep two digits, so the stamp is always 17
        // characters.
        unsigned v = static_cast<unsigned>(parts[p] < 0 ? 0 : parts[p]) % 100u;
        out[8 + 3 * p] = p == 0 ? ' ' : ':';
        out[9 + 3 * p] = static_cast<char>('0' + v / 10);
        out[10 + 3 * p] = static_cast<char>('0' + v % 10);
    }
    out[kStampSize - 1] = '\0';
}

}  // namespace zlg
