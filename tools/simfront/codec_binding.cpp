// Binds the simulated front to the transport's packet codec (its encoding
// functions only; the server's protocol logic is its own).
#include <cstring>

#include "tools/simfront/packet_codec.h"
#include "transport/codec/packet_codec.h"
#include "transport/codec/packet_layout.h"

namespace simfront {

namespace {

// Connects the simulated front to the transport's encoder and decoder through a replaceable
// CodecOps table. Codec returns the table in use and SetCodec swaps it, while EncodeOversized
// bypasses it and lays out a packet by hand. MakeKey and FoldKeySeed prepare key bytes. The
// assertions stop the build if the two sides disagree on key size or text limit.
static_assert(kKeyBytes == packet_layout::kKeySize, "keys are the codec's size");
static_assert(kMaxTextBytes == packet_layout::kMaxTextLen, "text limit is the codec's");

int TransportEncode(uint32_t protocol, uint32_t seq, uint8_t type, const uint8_t* key, const char* text,
                    size_t text_len, uint8_t* out, size_t out_size) {
    return SQRX_EncodeBuffer(protocol, seq, type, key, text, text_len, nullptr, out, out_size);
}

int TransportDecode(int* protocol, uint32_t* seq, uint8_t* type, uint8_t* key, char* text, const uint8_t* in,
                    uint32_t* length) {
    // The decoder is told that text has room for kMaxPacketBytes, so callers must supply a buffer
    // of at least that size.
    return SQRX_DecodeBuffer(protocol, seq, type, key, text, kMaxPacketBytes, in, length);
}

const CodecOps kTransportCodec{TransportEncode, TransportDecode};
const CodecOps* g_codec = &kTransportCodec;

// Low byte first: 0x1234 is stored as 34 12. Bits above the sixteenth are dropped.
void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

const CodecOps& Codec() { return *g_codec; }

// Keeps the pointer, not a copy, so ops must outlive its use; null restores the transport's codec.
void SetCodec(const CodecOps* ops) { g_codec = ops != nullptr ? ops : &kTransportCodec; }

std::vector<uint8_t> EncodeOversized(uint32_t protocol, uint32_t seq, uint8_t type, const Key& key,
                                     const std::string& text) {
    namespace L = packet_layout;
    // The body length field has 16 bits, so 65535 bytes is the longest text; a longer one gives an
    // empty vector. kMaxTextBytes is not applied.
    if (text.size() > 0xFFFF) return {};
    std::vector<uint8_t> p(L::kHeaderSize + text.size());
    p[L::kOffMagic] = L::kMagic0;
    p[L::kOffMagic + 1] = L::kMagic1;
    p[L::kOffFlags] = 0;
    p[L::kOffType] = type;
    PutU32(&p[L::kOffSeq], seq);
    PutU16(&p[L::kOffProtocol], protocol);
    PutU16(&p[L::kOffBodyLen], static_cast<uint32_t>(text.size()));
    // The checksum runs over the key, the checked header bytes and the plain text, in that order.
    // The header fields must therefore be filled in before it, and the XOR below must come after
    // it.
    uint32_t crc = SQRX_Crc32(0, key.data(), key.size());
    crc = SQRX_Crc32(crc, p.data(), L::kCheckedHeaderBytes);
    crc = SQRX_Crc32(crc, text.data(), text.size());
    PutU32(&p[L::kOffCheck], crc);
    for (size_t i = 0; i < text.size(); ++i)
        p[L::kHeaderSize + i] = static_cast<uint8_t>(text[i]) ^ key[(seq + i) % L::kKeySize];
    return p;
}

Key MakeKey(const uint8_t* seed) {
    Key k{};
    // Reads exactly kKeySeedBytes from seed; key bytes beyond those stay zero.
    if (seed != nullptr) memcpy(k.data(), seed, kKeySeedBytes);
    return k;
}

std::array<uint8_t, kKeySeedBytes> FoldKeySeed(const std::string& text) {
    std::array<uint8_t, kKeySeedBytes> seed{};
    const size_t len = text.size();
    // Returns before i % len, which would divide by zero.
    if (len == 0) return seed;
    for (size_t i = 0; i < kKeySeedBytes; ++i) {
        uint8_t x = 0;
        // Each seed byte is the XOR of the text from position i % len to its end. For "abc" (61 62
        // 63 hex), byte 0 is 60, byte 1 is 01 and byte 2 is 63; position 3 would start over with
        // 60.
        for (size_t j = i % len; j < len; ++j) x ^= static_cast<uint8_t>(text[j]);
        seed[i] = x;
    }
    return seed;
}

}  // namespace simfront
