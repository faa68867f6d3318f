// Packet codec: golden bytes both ways, round trips, incomplete packets and refusals.
#include "transport/codec/packet_codec.h"
#include "transport/codec/packet_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace packet_layout;

// Checks that texts become packets and come back unchanged, and that short, damaged or oversized
// input is refused. Most tests build a packet with Encode, cut or alter it, and pass it to Decode,
// which gathers the outputs of SQRX_Decode in one Decoded. The sized forms, SQRX_EncodeBuffer and
// SQRX_DecodeBuffer, are called directly where a buffer limit or a key block matters. Both sides
// must hold the same key, and a CONNECT answer can replace the receiver's key while it is decoded.
struct Decoded {
    int result = 0;
    int protocol = -1;
    std::uint32_t seq = 0;
    std::uint8_t type = 0;
    std::uint32_t consumed = 0;
    std::string text;
};

// avail is separate from in.size() so that a test can offer only the first part of a stream. The
// length goes in as bytes available and comes back as bytes consumed. key is not const because a
// key block in the packet overwrites it.
Decoded Decode(const std::vector<std::uint8_t>& in, std::uint8_t* key, std::size_t avail) {
    Decoded d;
    std::vector<char> text(kTextBufferSize + 16, '\x7f');  // guard bytes past 8192 must stay untouched
    std::uint32_t len = static_cast<std::uint32_t>(avail);
    d.result = SQRX_Decode(&d.protocol, &d.seq, &d.type, key, text.data(), in.data(), &len);
    for (std::size_t i = kTextBufferSize; i < text.size(); ++i) EXPECT_EQ(text[i], '\x7f') << "overrun";
    d.consumed = len;
    // A result of zero or more is the text length, so 0 is a decoded empty text and not a failure;
    // negative results leave text empty.
    if (d.result >= 0) d.text.assign(text.data(), static_cast<std::size_t>(d.result));
    return d;
}

// The text goes in as a C string, so it ends at its first NUL. On an error code the EXPECT reports
// it and the returned vector is empty, since a negative n must not reach resize.
std::vector<std::uint8_t> Encode(std::uint32_t proto, std::uint32_t seq, std::uint8_t type,
                                 const std::uint8_t* key, const std::string& text) {
    std::vector<std::uint8_t> out(kOutBufferSize, 0xEE);
    int n = SQRX_Encode(proto, seq, type, key, out.data(), text.c_str());
    EXPECT_GE(n, 16);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

TEST(PacketCodec, GoldenBytesBothWays) {
    std::uint8_t key[kKeySize] = {};
    // Fixed bytes catch a change made alike in encoder and decoder, which a round trip would not
    // notice. The 18 bytes are a 16-byte header and the 2 bytes of "R|".
    const std::vector<std::uint8_t> golden = {0x5A, 0x56, 0x00, 0x03, 0x07, 0x00, 0x00, 0x00, 0xE8,
                                              0x04, 0x02, 0x00, 0x24, 0x21, 0x17, 0x63, 0x52, 0x7C};
    EXPECT_EQ(Encode(1256, 7, kTypeData, key, "R|"), golden);
    Decoded d = Decode(golden, key, golden.size());
    EXPECT_EQ(d.result, 2);
    EXPECT_EQ(d.text, "R|");
    EXPECT_EQ(d.protocol, 1256);
    EXPECT_EQ(d.seq, 7u);
    EXPECT_EQ(d.type, kTypeData);
    EXPECT_EQ(d.consumed, golden.size());
}

TEST(PacketCodec, RoundTripsEmptyLargestAndBinaryTexts) {
    std::uint8_t key[kKeySize];
    for (std::size_t i = 0; i < kKeySize; ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::string largest(kMaxTextLen, 'x');
    std::string gbk = "A|1|2|Y|\xb3\xc9\xb9\xa6|";  // GBK bytes pass unchanged
    for (const std::string& text : {std::string(), std::string("CONNECT|a|b|"), gbk, largest}) {
        auto pkt = Encode(1256, 0xFFFFFFF0u, kTypeDataAnswer, key, text);
        ASSERT_EQ(pkt.size(), kHeaderSize + text.size());
        // For an empty text memcmp compares no bytes and returns 0, so the check for scrambling
        // would fail.
        if (!text.empty()) {
            EXPECT_NE(std::memcmp(pkt.data() + kHeaderSize, text.data(), text.size()), 0) << "scrambled";
        }
        Decoded d = Decode(pkt, key, pkt.size());
        EXPECT_EQ(d.result, static_cast<int>(text.size()));
        EXPECT_EQ(d.text, text);
        EXPECT_EQ(d.seq, 0xFFFFFFF0u);
        EXPECT_EQ(d.consumed, pkt.size());
    }
}

TEST(PacketCodec, SplitPacketIsIncompleteThenDecodes) {
    std::uint8_t key[kKeySize] = {1, 2, 3};
    auto a = Encode(1000, 41, kTypeDataAnswer, key, "A|x|y|Y|");
    auto b = Encode(1000, 42, kTypeHeartbeat, key, "");
    std::vector<std::uint8_t> stream = a;
    stream.insert(stream.end(), b.begin(), b.end());
    // Packet a has 16 + 8 = 24 bytes. With 0 or 15 bytes the header is incomplete; with 16 the
    // header is whole but the body is missing, and 23 bytes are still one short.
    EXPECT_EQ(Decode(stream, key, 0).result, kSqrxIncompleteHeader);
    EXPECT_EQ(Decode(stream, key, 15).result, kSqrxIncompleteHeader);
    EXPECT_EQ(Decode(stream, key, 16).result, kSqrxIncompleteBody);
    EXPECT_EQ(Decode(stream, key, a.size() - 1).result, kSqrxIncompleteBody);
    Decoded first = Decode(stream, key, stream.size());  // two packets in one read: only the first taken
    EXPECT_EQ(first.text, "A|x|y|Y|");
    EXPECT_EQ(first.consumed, a.size());
    // The caller moves on by consumed bytes: dropping 24 of the 40 leaves the 16-byte heartbeat,
    // whose result 0 means an empty text.
    std::vector<std::uint8_t> rest(stream.begin() + static_cast<long>(a.size()), stream.end());
    Decoded second = Decode(rest, key, rest.size());
    EXPECT_EQ(second.result, 0);
    EXPECT_EQ(second.type, kTypeHeartbeat);
    EXPECT_EQ(second.seq, 42u);
}

TEST(PacketCodec, RefusesMalformedPackets) {
    std::uint8_t key[kKeySize] = {};
    // Each case changes one byte of this valid 24-byte packet, so the expected code can be put
    // down to that byte alone.
    const auto good = Encode(1256, 5, kTypeDataAnswer, key, "A|1|2|Y|");
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint8_t value;
        int expected;
    } cases[] = {
        {"magic", 0, 'X', kSqrxBadHeader},
        {"second magic byte", 1, 'X', kSqrxBadHeader},
        {"unknown flag", 2, 0x80, kSqrxBadHeader},
        {"key block outside CONNECT answer", 2, kFlagKeyBlock, kSqrxBadHeader},
        {"damaged sequence", 4, 6, kSqrxBadCheck},
        {"damaged type", 3, kTypeData, kSqrxBadCheck},
        {"damaged protocol", 8, 0xE9, kSqrxBadCheck},
        {"damaged check", 12, 0x00, kSqrxBadCheck},
        {"damaged body", 17, 0x00, kSqrxBadCheck},
        {"body over the limit", 11, 0x20, kSqrxTooLong},  // 0x20xx = 8192+ bytes
    };
    for (const Case& c : cases) {
        auto pkt = good;
        // A check or body byte may already equal the replacement value. Flipping its lowest bit
        // then makes sure that the packet really differs, or the case would test an undamaged one.
        if (pkt[c.offset] == c.value)
            pkt[c.offset] ^= 0x01;
        else
            pkt[c.offset] = c.value;
        pkt.resize(kOutBufferSize);  // plenty of bytes "available": refusal must not depend on them
        // The oversized case claims 0x2008 = 8200 body bytes. It is offered the whole buffer and
        // must be refused for its length; the others are offered their 24 real bytes.
        Decoded d = Decode(pkt, key, c.name == std::string("body over the limit") ? pkt.size() : good.size());
        EXPECT_EQ(d.result, c.expected) << c.name;
        EXPECT_EQ(d.consumed, static_cast<std::uint32_t>(
                                  c.name == std::string("body over the limit") ? pkt.size() : good.size()))
            << c.name << ": length must be left unchanged on refusal";
    }
    // A wrong start is refused before the header is complete.
    std::vector<std::uint8_t> garbage = {'G', 'E', 'T', ' '};
    // Four bytes are fewer than a header, yet the answer is not kSqrxIncompleteHeader: a receiver
    // would otherwise keep waiting for more of a stream that can never become a packet.
    EXPECT_EQ(Decode(garbage, key, garbage.size()).result, kSqrxBadHeader);
}

TEST(PacketCodec, WrongKeyIsDetectedNotMisread) {
    std::uint8_t sendKey[kKeySize] = {};
    std::uint8_t otherKey[kKeySize] = {};
    otherKey[23] = 1;  // differs in one seed byte only
    auto pkt = Encode(1256, 9, kTypeConnect, sendKey, "CONNECT|||ZVINTER.DLL|1|2|MAC|IP|u|p|");
    EXPECT_EQ(Decode(pkt, otherKey, pkt.size()).result, kSqrxBadCheck);
    auto hb = Encode(1256, 10, kTypeHeartbeat, sendKey, "");  // even an empty body carries the key
    EXPECT_EQ(Decode(hb, otherKey, hb.size()).result, kSqrxBadCheck);
    EXPECT_EQ(Decode(hb, sendKey, hb.size()).result, 0);
}

TEST(PacketCodec, EncoderRefusesWithoutWriting) {
    std::uint8_t key[kKeySize] = {};
    std::vector<std::uint8_t> out(kOutBufferSize, 0xEE);
    // One character above the limit is the smallest text that must be refused; the largest allowed
    // one is covered by the round trips.
    const std::string over(kMaxTextLen + 1, 'y');
    EXPECT_EQ(SQRX_Encode(1256, 1, kTypeData, key, out.data(), over.c_str()), kSqrxTooLong);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(SQRX_Encode(1256, 1, kTypeData, nullptr, out.data(), "x"), kSqrxBadArgument);
    // 70000 does not fit the two protocol bytes of the header, which hold at most 65535; it must
    // be refused and not cut to another number.
    EXPECT_EQ(SQRX_Encode(70000, 1, kTypeData, key, out.data(), "x"), kSqrxBadArgument);
    // A null text counts as empty, so the packet is the bare 16-byte header.
    EXPECT_EQ(SQRX_Encode(1256, 1, kTypeHeartbeat, key, out.data(), nullptr), 16);
    // Sized form: a packet that does not fit the given buffer is refused, nothing written past it.
    std::uint8_t small[22];
    std::memset(small, 0xEE, sizeof small);
    // Five characters need 16 + 5 = 21 bytes. A size of 20 is refused before the first byte is
    // written, 21 is just enough, and small[21] stays as a guard byte behind the packet.
    EXPECT_EQ(SQRX_EncodeBuffer(1256, 1, kTypeData, key, "12345", 5, nullptr, small, 20), kSqrxBadArgument);
    EXPECT_EQ(small[0], 0xEE);
    EXPECT_EQ(SQRX_EncodeBuffer(1256, 1, kTypeData, key, "12345", 5, nullptr, small, 21), 21);
    EXPECT_EQ(small[21], 0xEE);
}

TEST(PacketCodec, KeyBlockOfConnectAnswerInstallsNewKey) {
    std::uint8_t oldKey[kKeySize] = {9};
    std::uint8_t newKey[kKeySize];
    for (std::size_t i = 0; i < kKeySize; ++i) newKey[i] = static_cast<std::uint8_t>(255 - i);
    std::vector<std::uint8_t> pkt(kOutBufferSize);
    const char* text = "CONNECT|Y|20130815|6|";
    int n = SQRX_EncodeBuffer(1258, 3, kTypeConnectAnswer, oldKey, text, std::strlen(text), newKey,
                              pkt.data(), pkt.size());
    // The key block travels between the sizes of header and text and is counted in the packet
    // length: 16 + kKeySize + 21 here.
    ASSERT_EQ(n, static_cast<int>(kHeaderSize + kKeySize + std::strlen(text)));
    pkt.resize(static_cast<std::size_t>(n));

    // The receiver starts with the sender's old key, because the packet that brings the new key is
    // still checked with the old one. After decoding, rxKey holds the new key and the text comes
    // without the key block.
    std::uint8_t rxKey[kKeySize] = {9};
    Decoded d = Decode(pkt, rxKey, pkt.size());
    EXPECT_EQ(d.text, text);
    EXPECT_EQ(std::memcmp(rxKey, newKey, kKeySize), 0);
    // Data packets cannot carry a key block.
    EXPECT_EQ(SQRX_EncodeBuffer(1258, 3, kTypeData, oldKey, "x", 1, newKey, pkt.data(), kOutBufferSize),
              kSqrxBadArgument);
}

TEST(PacketCodec, SizedDecoderRespectsSmallTextBuffer) {
    std::uint8_t key[kKeySize] = {};
    auto pkt = Encode(1256, 1, kTypeDataAnswer, key, "A|1|2|Y|");
    // The text has 8 characters and needs a ninth byte for its NUL, so 8 bytes are refused and 9
    // suffice. The second call can reuse len because a refusal leaves it unchanged.
    char text[8];
    int proto;
    std::uint32_t seq, len = static_cast<std::uint32_t>(pkt.size());
    std::uint8_t type;
    EXPECT_EQ(SQRX_DecodeBuffer(&proto, &seq, &type, key, text, sizeof text, pkt.data(), &len), kSqrxTooLong);
    char fits[9];
    EXPECT_EQ(SQRX_DecodeBuffer(&proto, &seq, &type, key, fits, sizeof fits, pkt.data(), &len), 8);
    EXPECT_STREQ(fits, "A|1|2|Y|");
}

TEST(PacketCodec, Crc32MatchesTheStandardCheckValue) {
    EXPECT_EQ(SQRX_Crc32(0, "123456789", 9), 0xCBF43926u);
    // The first argument is the result of the preceding part, with 0 to start, so a checksum can
    // be built up over separate pieces.
    EXPECT_EQ(SQRX_Crc32(SQRX_Crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
    // Published check values of longer texts: the eight-byte steps and every tail length.
    struct Case {
        const char* text;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"message digest", 0x20159D7Fu},
        {"abcdefghijklmnopqrstuvwxyz", 0x4C2750BDu},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", 0x7CA94A72u},
    };
    // The cut runs from 0 to n inclusive, so either part may be empty; the 80-digit text alone
    // gives 81 splits.
    for (const Case& c : cases) {
        const std::size_t n = std::strlen(c.text);
        EXPECT_EQ(SQRX_Crc32(0, c.text, n), c.crc) << c.text;
        // Continued at every split point (each alignment of the eight-byte steps).
        for (std::size_t cut = 0; cut <= n; ++cut)
            EXPECT_EQ(SQRX_Crc32(SQRX_Crc32(0, c.text, cut), c.text + cut, n - cut), c.crc) << c.text << " " << cut;
    }
}

// The key's part of the check value is kept per key: packets of several connections decoded on
// one thread, more keys than are kept and in turn, each decode only with its own key.
TEST(PacketCodec, ChecksOfManyKeysInTurn) {
    // The term k * 13 makes the keys differ: their first bytes are 1, 14, 27, 40, 53 and 66.
    constexpr int kKeys = 6;
    std::uint8_t keys[kKeys][kKeySize];
    for (int k = 0; k < kKeys; ++k)
        for (std::size_t i = 0; i < kKeySize; ++i) keys[k][i] = static_cast<std::uint8_t>(i * 7 + k * 13 + 1);
    // Later rounds return to keys after the others have been used, so a value kept for the wrong
    // key would show up as a failed or wrongly accepted packet.
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < kKeys; ++k) {
            const std::vector<std::uint8_t> pkt = Encode(1256, 10 + k, kTypeData, keys[k], "B|||16001|" + std::to_string(k));
            Decoded own = Decode(pkt, keys[k], pkt.size());
            EXPECT_EQ(own.text, "B|||16001|" + std::to_string(k));
            // The neighbour's key is tried right after the right one has succeeded; the modulo
            // pairs key 5 with key 0.
            Decoded other = Decode(pkt, keys[(k + 1) % kKeys], pkt.size());
            EXPECT_EQ(other.result, kSqrxBadCheck) << k;
        }
    }
}

}  // namespace

namespace {

// Random packets and random damage: the decoder never reads past the bytes it is given, never writes
// past the 8192-byte text buffer, and either refuses or decodes a text that matches what was sent.
TEST(PacketCodec, RandomDamageIsRefusedOrDecodedNeverOverrun) {
    // The fixed seed makes each run produce the same packets, so a failure can be repeated. It
    // must not be 0, because shifting and xoring zero gives zero for ever.
    std::uint32_t state = 12345;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::uint8_t key[kKeySize];
    for (auto& b : key) b = static_cast<std::uint8_t>(next());
    for (int round = 0; round < 3000; ++round) {
        std::string text(next() % 300, '\0');
        for (char& ch : text) ch = static_cast<char>('A' + next() % 26);
        auto pkt = Encode(1256, next(), kTypeDataAnswer, key, text);
        const int flips = static_cast<int>(next() % 3);
        for (int f = 0; f < flips; ++f)
            pkt[next() % pkt.size()] ^= static_cast<std::uint8_t>(1u << (next() % 8));
        // The remainder runs from 0 to the full size, so both an empty input and a whole packet
        // can occur.
        const std::size_t avail = next() % (pkt.size() + 1);
        // Exactly avail bytes on the heap, so that a read past them is caught by the sanitizer build.
        std::vector<std::uint8_t> exact(pkt.begin(), pkt.begin() + static_cast<long>(avail));
        exact.shrink_to_fit();
        Decoded d = Decode(exact, key, avail);
        if (d.result >= 0) {
            EXPECT_EQ(flips, 0) << "damage passed the check";
            EXPECT_EQ(d.text, text);
        } else {
            // kSqrxBadArgument is left out on purpose of the accepted codes: the arguments are
            // valid here, and damage in the bytes must be reported as a packet error.
            EXPECT_TRUE(d.result == kSqrxIncompleteHeader || d.result == kSqrxIncompleteBody ||
                        d.result == kSqrxBadHeader || d.result == kSqrxBadCheck || d.result == kSqrxTooLong)
                << d.result;
        }
    }
}

}  // namespace
