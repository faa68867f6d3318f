// Fuzz target of the packet codec: a received byte stream decoded packet by packet as the receive
// thread does (the key carried from packet to packet, a CONNECT answer's key block replacing it),
// and an encode/decode round trip of the input taken as a text.
//
// Input: byte 0 bit 0: patch every packet's check value before decoding it, so mutated packets get
// past the CRC and reach the body handling; bit 1: start from the pattern key instead of the zero
// key; byte 1: the room of the short text buffer tried first (1 to 256); bytes 2-5: the sequence
// number and byte 6 the type of the round trip; the rest is the stream.
//
// Properties checked: a decoded packet encodes back to exactly its bytes; every prefix of a good
// packet reads as incomplete, never as an error; a failed decode leaves the key alone and a bad
// check leaves the text empty; a short text buffer gives the same text or kSqrxTooLong.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "transport/codec/packet_codec.h"
#include "transport/codec/packet_layout.h"

namespace {

using namespace packet_layout;

void PatternKey(uint8_t key[kKeySize]) {
    for (size_t i = 0; i < kKeySize; ++i) key[i] = static_cast<uint8_t>(i * 37u + 11u);
}

// Writes the check value the decoder expects for the packet at p (avail bytes) under key.
void PatchCheck(uint8_t* p, size_t avail, const uint8_t key[kKeySize]) {
    if (avail < kHeaderSize) return;
    const size_t bodyLen = static_cast<size_t>(p[kOffBodyLen] | (p[kOffBodyLen + 1] << 8));
    if (avail < kHeaderSize + bodyLen) return;
    const uint32_t seq = static_cast<uint32_t>(p[kOffSeq]) | static_cast<uint32_t>(p[kOffSeq + 1]) << 8 |
                         static_cast<uint32_t>(p[kOffSeq + 2]) << 16 | static_cast<uint32_t>(p[kOffSeq + 3]) << 24;
    std::vector<uint8_t> plain(bodyLen);
    for (size_t i = 0; i < bodyLen; ++i) plain[i] = p[kHeaderSize + i] ^ key[(seq + i) & 0xFFu];
    uint32_t crc = SQRX_Crc32(0, key, kKeySize);
    crc = SQRX_Crc32(crc, p, kCheckedHeaderBytes);
    crc = SQRX_Crc32(crc, plain.data(), plain.size());
    for (int i = 0; i < 4; ++i) p[kOffCheck + i] = static_cast<uint8_t>(crc >> (8 * i));
}

struct Work {
    uint8_t key[kKeySize];
    char text[kTextBufferSize];
    char shortText[kTextBufferSize];
    uint8_t packet[kOutBufferSize];
};

void DecodeStream(Work& w, std::vector<uint8_t>& stream, bool patch, size_t shortRoom) {
    size_t pos = 0;
    for (int n = 0; n < 64 && pos < stream.size(); ++n) {
        uint8_t* p = stream.data() + pos;
        const size_t avail = stream.size() - pos;
        if (patch) PatchCheck(p, avail, w.key);

        uint8_t oldKey[kKeySize];
        std::memcpy(oldKey, w.key, kKeySize);

        // The short buffer first, on a copy of the key.
        uint8_t keyCopy[kKeySize];
        std::memcpy(keyCopy, w.key, kKeySize);
        int protocol = 0, shortProtocol = 0;
        uint32_t seq = 0, shortSeq = 0;
        uint8_t type = 0, shortType = 0;
        uint32_t shortLen = static_cast<uint32_t>(avail);
        const int shortResult = SQRX_DecodeBuffer(&shortProtocol, &shortSeq, &shortType, keyCopy, w.shortText,
                                                  shortRoom, p, &shortLen);

        uint32_t length = static_cast<uint32_t>(avail);
        const int r = SQRX_Decode(&protocol, &seq, &type, w.key, w.text, p, &length);
        if (r == kSqrxIncompleteHeader || r == kSqrxIncompleteBody) {
            ZV_FUZZ_CHECK(length == avail);
            ZV_FUZZ_CHECK(std::memcmp(oldKey, w.key, kKeySize) == 0);
            return;
        }
        if (r < 0) {
            ZV_FUZZ_CHECK(r >= kSqrxBadArgument && r <= kSqrxBadHeader);
            ZV_FUZZ_CHECK(length == avail);
            ZV_FUZZ_CHECK(std::memcmp(oldKey, w.key, kKeySize) == 0);
            if (r == kSqrxBadCheck) ZV_FUZZ_CHECK(w.text[0] == '\0');
            return;
        }
        ZV_FUZZ_CHECK(static_cast<size_t>(r) <= kMaxTextLen && w.text[r] == '\0');
        ZV_FUZZ_CHECK(length >= kHeaderSize && length <= avail);
        if (shortResult >= 0) {
            ZV_FUZZ_CHECK(shortResult == r && shortLen == length && shortProtocol == protocol &&
                          shortSeq == seq && shortType == type);
            ZV_FUZZ_CHECK(std::memcmp(w.shortText, w.text, static_cast<size_t>(r)) == 0);
        } else {
            ZV_FUZZ_CHECK(shortResult == kSqrxTooLong && static_cast<size_t>(r) + 1 > shortRoom);
        }

        // Encoding the decoded packet gives back its bytes.
        const bool keyBlock = (p[kOffFlags] & kFlagKeyBlock) != 0;
        const int enc = SQRX_EncodeBuffer(static_cast<uint32_t>(protocol), seq, type, oldKey, w.text,
                                          static_cast<size_t>(r), keyBlock ? w.key : nullptr, w.packet,
                                          sizeof w.packet);
        ZV_FUZZ_CHECK(enc == static_cast<int>(length));
        ZV_FUZZ_CHECK(std::memcmp(w.packet, p, length) == 0);

        // Every prefix of a good packet is incomplete, never an error.
        for (uint32_t cut : {0u, 1u, 2u, 15u, 16u, length - 1}) {
            if (cut >= length) continue;
            uint8_t k2[kKeySize];
            std::memcpy(k2, oldKey, kKeySize);
            uint32_t l2 = cut;
            const int pr = SQRX_Decode(&protocol, &seq, &type, k2, w.shortText, p, &l2);
            ZV_FUZZ_CHECK(pr == kSqrxIncompleteHeader || pr == kSqrxIncompleteBody);
        }
        pos += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const size_t shortRoom = static_cast<size_t>(in.Byte()) + 1;
    const uint32_t rtSeq = static_cast<uint32_t>(in.U16()) | static_cast<uint32_t>(in.U16()) << 16;
    const uint8_t rtType = in.Byte();

    static Work w;  // 25 KB: kept off the stack
    std::memset(w.key, 0, kKeySize);
    if (mode & 2) PatternKey(w.key);
    std::vector<uint8_t> stream(in.data(), in.data() + in.size());
    DecodeStream(w, stream, (mode & 1) != 0, shortRoom);

    // Round trip of the input as a NUL-terminated text.
    std::vector<char> text(in.data(), in.data() + in.size());
    text.push_back('\0');
    uint8_t key[kKeySize];
    PatternKey(key);
    const int enc = SQRX_Encode(1001, rtSeq, rtType, key, w.packet, text.data());
    const size_t textLen = std::strlen(text.data());
    if (textLen > kMaxTextLen) {
        ZV_FUZZ_CHECK(enc == kSqrxTooLong);
        return 0;
    }
    ZV_FUZZ_CHECK(enc == static_cast<int>(kHeaderSize + textLen));
    int protocol = 0;
    uint32_t seq = 0;
    uint8_t type = 0;
    uint32_t length = static_cast<uint32_t>(enc);
    const int r = SQRX_Decode(&protocol, &seq, &type, key, w.text, w.packet, &length);
    ZV_FUZZ_CHECK(r == static_cast<int>(textLen) && length == static_cast<uint32_t>(enc));
    ZV_FUZZ_CHECK(protocol == 1001 && seq == rtSeq && type == rtType);
    ZV_FUZZ_CHECK(std::memcmp(w.text, text.data(), textLen + 1) == 0);
    return 0;
}
