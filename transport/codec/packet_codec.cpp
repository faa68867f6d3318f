// Packet codec: encoder and decoder over the layout of packet_layout.h.
#include "transport/codec/packet_codec.h"
#include "transport/codec/packet_layout.h"

#include <array>
#include <cstring>

namespace {

using namespace packet_layout;

// Slicing by eight: table 0 is the byte-at-a-time table of the reflected polynomial; table k
// gives the effect of a byte followed by k zero bytes, so eight bytes are folded per step.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t k = 1; k < t.size(); ++k)
        for (std::uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    return t;
}
constexpr CrcTables kCrc = MakeCrcTables();

std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The check value's first part covers the connection key, which stays the same for every
// packet of a connection: it is computed once per key and kept in a small per-thread cache
// (a thread may serve several connections).
struct KeyCrc {
    std::uint8_t key[kKeySize];
    std::uint32_t crc;
    bool used;
};
constexpr int kKeyCrcSlots = 4;

std::uint32_t KeyPartCrc(const std::uint8_t* key) {
    thread_local KeyCrc cache[kKeyCrcSlots] = {};
    thread_local int next = 0;
    for (KeyCrc& c : cache)
        if (c.used && std::memcmp(c.key, key, kKeySize) == 0) return c.crc;
    KeyCrc& c = cache[next];
    next = (next + 1) % kKeyCrcSlots;
    std::memcpy(c.key, key, kKeySize);
    c.crc = SQRX_Crc32(0, key, kKeySize);
    c.used = true;
    return c.crc;
}

void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Scrambles (or unscrambles: the operation is its own inverse) n bytes that sit at body offset start:
// byte i is XORed with key[(seq + start + i) mod 256], in runs up to the key's end that the compiler
// turns into wide XORs.
void Scramble(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, const std::uint8_t* key,
              std::uint32_t seq, std::size_t start) {
    std::size_t pos = (seq + start) & 0xFFu;
    while (n > 0) {
        const std::size_t run = n < kKeySize - pos ? n : kKeySize - pos;
        const std::uint8_t* k = key + pos;
        for (std::size_t i = 0; i < run; ++i) dst[i] = src[i] ^ k[i];
        dst += run;
        src += run;
        n -= run;
        pos = 0;
    }
}

}  // namespace

std::uint32_t SQRX_Crc32(std::uint32_t crc, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    crc = ~crc;
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t lo = crc ^ GetU32(p);
        const std::uint32_t hi = GetU32(p + 4);
        crc = kCrc[7][lo & 0xFFu] ^ kCrc[6][(lo >> 8) & 0xFFu] ^ kCrc[5][(lo >> 16) & 0xFFu] ^ kCrc[4][lo >> 24] ^
              kCrc[3][hi & 0xFFu] ^ kCrc[2][(hi >> 8) & 0xFFu] ^ kCrc[1][(hi >> 16) & 0xFFu] ^ kCrc[0][hi >> 24];
    }
    for (; n > 0; --n, ++p) crc = kCrc[0][(crc ^ *p) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

int SQRX_Initialise(const ZVIInitParam* /*param*/) { return 0; }

int SQRX_Release() { return 0; }

int SQRX_EncodeBuffer(std::uint32_t protocol, std::uint32_t seq, std::uint8_t type, const std::uint8_t* key,
                      const char* text, std::size_t textLen, const std::uint8_t* newKey, std::uint8_t* out,
                      std::size_t outSize) {
    if (key == nullptr || out == nullptr || protocol > 0xFFFFu || (text == nullptr && textLen != 0))
        return kSqrxBadArgument;
    if (newKey != nullptr && type != kTypeConnectAnswer) return kSqrxBadArgument;
    if (textLen > kMaxTextLen) return kSqrxTooLong;
    const std::size_t keyLen = newKey != nullptr ? kKeySize : 0;
    const std::size_t bodyLen = keyLen + textLen;
    if (outSize < kHeaderSize + bodyLen) return kSqrxBadArgument;

    out[kOffMagic] = kMagic0;
    out[kOffMagic + 1] = kMagic1;
    out[kOffFlags] = newKey != nullptr ? kFlagKeyBlock : 0;
    out[kOffType] = type;
    PutU32(out + kOffSeq, seq);
    PutU16(out + kOffProtocol, static_cast<std::uint16_t>(protocol));
    PutU16(out + kOffBodyLen, static_cast<std::uint16_t>(bodyLen));

    std::uint32_t crc = KeyPartCrc(key);
    crc = SQRX_Crc32(crc, out, kCheckedHeaderBytes);
    if (keyLen != 0) crc = SQRX_Crc32(crc, newKey, keyLen);
    if (textLen != 0) crc = SQRX_Crc32(crc, text, textLen);
    PutU32(out + kOffCheck, crc);

    std::uint8_t* body = out + kHeaderSize;
    if (keyLen != 0) Scramble(body, newKey, keyLen, key, seq, 0);
    if (textLen != 0)
        Scramble(body + keyLen, reinterpret_cast<const std::uint8_t*>(text), textLen, key, seq, keyLen);
    return static_cast<int>(kHeaderSize + bodyLen);
}

int SQRX_Encode(std::uint32_t protocol, std::uint32_t seq, std::uint8_t type, const std::uint8_t* key,
                std::uint8_t* out, const char* text) {
    // Measure at most one byte past the limit, so an unterminated giant text is not walked to its end.
    std::size_t textLen = 0;
    if (text != nullptr) {
        const void* nul = std::memchr(text, 0, kMaxTextLen + 1);
        textLen =
            nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : kMaxTextLen + 1;
    }
    return SQRX_EncodeBuffer(protocol, seq, type, key, text, textLen, nullptr, out, kOutBufferSize);
}

int SQRX_DecodeBuffer(int* protocol, std::uint32_t* seq, std::uint8_t* type, std::uint8_t* key, char* text,
                      std::size_t textSize, const std::uint8_t* in, std::uint32_t* length) {
    if (protocol == nullptr || seq == nullptr || type == nullptr || key == nullptr || text == nullptr ||
        textSize == 0 || length == nullptr || (in == nullptr && *length != 0))
        return kSqrxBadArgument;
    const std::uint32_t avail = *length;
    if (avail < kHeaderSize) {
        // Refuse a wrong start as early as its bytes are there, so garbage is not waited on.
        if ((avail >= 1 && in[kOffMagic] != kMagic0) || (avail >= 2 && in[kOffMagic + 1] != kMagic1))
            return kSqrxBadHeader;
        return kSqrxIncompleteHeader;
    }
    if (in[kOffMagic] != kMagic0 || in[kOffMagic + 1] != kMagic1) return kSqrxBadHeader;
    const std::uint8_t flags = in[kOffFlags];
    const std::uint8_t pktType = in[kOffType];
    if ((flags & ~kKnownFlags) != 0) return kSqrxBadHeader;
    const bool hasKeyBlock = (flags & kFlagKeyBlock) != 0;
    if (hasKeyBlock && pktType != kTypeConnectAnswer) return kSqrxBadHeader;

    const std::size_t bodyLen = GetU16(in + kOffBodyLen);
    const std::size_t keyLen = hasKeyBlock ? kKeySize : 0;
    if (bodyLen < keyLen) return kSqrxBadHeader;
    const std::size_t textLen = bodyLen - keyLen;
    if (textLen > kMaxTextLen || textLen + 1 > textSize) return kSqrxTooLong;
    if (avail < kHeaderSize + bodyLen) return kSqrxIncompleteBody;

    const std::uint32_t pktSeq = GetU32(in + kOffSeq);
    const std::uint8_t* body = in + kHeaderSize;

    // Unscramble the text straight into the caller's buffer (it fits: checked above); the key block
    // goes to a local copy and reaches the caller's key only after the check value has passed.
    std::uint8_t newKey[kKeySize];
    if (keyLen != 0) Scramble(newKey, body, keyLen, key, pktSeq, 0);
    auto* out = reinterpret_cast<std::uint8_t*>(text);
    Scramble(out, body + keyLen, textLen, key, pktSeq, keyLen);

    std::uint32_t crc = KeyPartCrc(key);
    crc = SQRX_Crc32(crc, in, kCheckedHeaderBytes);
    if (keyLen != 0) crc = SQRX_Crc32(crc, newKey, keyLen);
    crc = SQRX_Crc32(crc, out, textLen);
    if (crc != GetU32(in + kOffCheck)) {
        text[0] = '\0';  // do not leave unverified bytes behind as if they were a text
        return kSqrxBadCheck;
    }

    text[textLen] = '\0';
    if (keyLen != 0) std::memcpy(key, newKey, kKeySize);
    *protocol = GetU16(in + kOffProtocol);
    *seq = pktSeq;
    *type = pktType;
    *length = static_cast<std::uint32_t>(kHeaderSize + bodyLen);
    return static_cast<int>(textLen);
}

int SQRX_Decode(int* protocol, std::uint32_t* seq, std::uint8_t* type, std::uint8_t* key, char* text,
                const std::uint8_t* in, std::uint32_t* length) {
    return SQRX_DecodeBuffer(protocol, seq, type, key, text, kTextBufferSize, in, length);
}
