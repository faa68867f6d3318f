// Compact datagrams: classification, the rebuilt pack, LZO bodies, and one table of hostile inputs
// driven through the receiver's whole decoding path (DecodeDatagram, then unpackmulti).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "udp/compact_decoder.h"
#include "udp/compact_encoder.h"
#include "udp/compact_layout.h"
#include "udp/pack_catalogue.h"
#include "udp/pack_decoder.h"
#include "udp/pack_encoder.h"
#include "udp/pack_presence.h"

namespace {

// A packed member as a value: assertions bind references, which a packed field cannot take.
template <class T>
T V(T v) {
    return v;
}

using Bytes = std::vector<uint8_t>;

const uint8_t kAllBits[4] = {0xFF, 0xFF, 0xFF, 0x7F};

PackRecord FullRecord(int seed) {
    PackRecord r;
    std::memset(&r, 0, sizeof r);
    r.LVOL6 = 1000 + seed;
    r.LVOL4 = 35000000 + seed;
    std::memcpy(r.SMARKET_CODE, "1", 1);
    std::memcpy(r.SDATE0, "20240102", 8);
    std::memcpy(r.SSTOCK_CODE, "IF", 2);
    std::memcpy(r.SDATE1, "2401", 4);
    for (int i = 0; i < 100; ++i) r.USSET0[i] = static_cast<uint8_t>(i * 7 + seed);
    return r;
}

Bytes Datagram(const uint8_t map[4], int records, bool compress) {
    std::vector<PackRecord> rs;
    for (int i = 0; i < records; ++i) rs.push_back(FullRecord(i));
    Bytes out(kCompactMaxDatagram + 64);
    int n =
        EncodeCompactDatagram(map, rs.data(), records, compress, out.data(), static_cast<int>(out.size()));
    EXPECT_GT(n, 0);
    out.resize(n > 0 ? n : 0);
    return out;
}

Bytes WithCount(Bytes d, uint32_t count) {
    std::memcpy(d.data(), &count, 4);
    return d;
}

// Where the receiver's path stops.
enum class Stage { Decode, Unpack, Accepted };

struct Result {
    Stage stage;
    int count;
};

// The receiver's steps: decode into an 8000-byte buffer, then unpack into a pack and 40 more records.
// A whole pack message (which the receiver itself refuses) goes straight to the pack decoder, so the
// table can aim at the pack decoder's own checks too.
Result Receive(const Bytes& d) {
    static uint8_t buffer[kCompactMaxDatagram + 64];
    static Pack pack;
    static PackRecord more[40];
    std::memset(buffer, 0, sizeof buffer);
    if (!d.empty()) std::memcpy(buffer, d.data(), d.size());
    int mode = 0;
    uint8_t map[4] = {};
    int capacity = kUdpReceiveBuffer;
    if (!DecodeDatagram(kUdpRequestType, &mode, map, buffer, static_cast<uint32_t>(d.size()), &capacity,
                        nullptr, kUdpHostName)) {
        return {Stage::Decode, 0};
    }
    char err[256];
    int count = -1;
    if (mode == kPackModeWhole) capacity = static_cast<int>(d.size());
    if (!unpackmulti(buffer, capacity, &pack, more, 40, &count, err)) return {Stage::Unpack, 0};
    return {Stage::Accepted, count};
}

// A whole pack message holding one VSMESS whose length word is `len` over `body` bytes.
Bytes VarTextPack(int16_t len, int body) {
    PackHead h{};
    h.RECCOUNT = 1;
    setfieldbit(&h, FieldId::VSMESS);
    Bytes d(reinterpret_cast<uint8_t*>(&h), reinterpret_cast<uint8_t*>(&h) + kPackHeadSize);
    d.push_back(static_cast<uint8_t>(len & 0xFF));
    d.push_back(static_cast<uint8_t>((len >> 8) & 0xFF));
    d.resize(d.size() + body, 'v');
    return d;
}

struct Hostile {
    std::string name;
    Bytes datagram;
    Stage stage;
    int count;  // when accepted
};

std::vector<Hostile> HostileTable() {
    std::vector<Hostile> t;
    Bytes one = Datagram(kAllBits, 1, false);
    EXPECT_EQ(one.size(), 10u + kCompactFullRecord);

    t.push_back({"nine bytes", Bytes(9, 's'), Stage::Decode, 0});
    Bytes x = one;
    x[4] = 'x';
    t.push_back({"unknown marker", x, Stage::Decode, 0});

    // Truncation at every boundary between the fields of a full record, and inside the last field.
    PackHead h{};
    MapCompactFields(kAllBits, &h);
    const FieldInfo* plan[kFieldCount];
    int n = PresentFields(h.presence, plan);
    EXPECT_EQ(n, 31);
    int boundary = 0;
    for (int i = 0; i < n; ++i) {
        Bytes cut(one.begin(), one.begin() + kCompactHeadSize + boundary);
        t.push_back({"cut before " + std::string(plan[i]->name), cut, Stage::Unpack, 0});
        boundary += plan[i]->width;
    }
    t.push_back({"cut inside the last field", Bytes(one.begin(), one.end() - 1), Stage::Unpack, 0});
    t.push_back({"whole record", one, Stage::Accepted, 1});

    // Record counts that disagree with the body.
    t.push_back({"count -1", WithCount(one, 0xFFFFFFFFu), Stage::Unpack, 0});
    t.push_back({"count 0", WithCount(one, 0), Stage::Accepted, 0});
    t.push_back({"count 2, one record", WithCount(one, 2), Stage::Unpack, 0});
    t.push_back({"count 42", WithCount(Datagram(kAllBits, 1, false), 42), Stage::Unpack, 0});
    t.push_back({"count huge, tiny body", WithCount(Bytes(one.begin(), one.begin() + 12), 100000000),
                 Stage::Unpack, 0});
    t.push_back({"count 2^31", WithCount(one, 0x80000000u), Stage::Unpack, 0});
    const uint8_t lvol6[4] = {0, 0, 0x10, 0};
    t.push_back({"41 records", Datagram(lvol6, 41, false), Stage::Accepted, 41});
    t.push_back({"42 records", Datagram(lvol6, 42, false), Stage::Unpack, 0});
    Bytes emptyMap(one.begin(), one.begin() + kCompactHeadSize);
    std::fill(emptyMap.begin() + 6, emptyMap.end(), 0);
    t.push_back({"empty map, count 5", WithCount(emptyMap, 5), Stage::Accepted, 5});

    // Variable texts in a whole pack message: the length word is checked against 0..256 and the end.
    t.push_back({"VS length -1", VarTextPack(-1, 10), Stage::Unpack, 0});
    t.push_back({"VS length 257", VarTextPack(257, 300), Stage::Unpack, 0});
    t.push_back({"VS length 32767", VarTextPack(32767, 20), Stage::Unpack, 0});
    t.push_back({"VS length 256, body 255", VarTextPack(256, 255), Stage::Unpack, 0});
    t.push_back({"VS length 256", VarTextPack(256, 256), Stage::Accepted, 1});
    Bytes headerOnly = VarTextPack(3, 0);
    headerOnly.resize(kPackHeadSize + 1);
    t.push_back({"VS length word cut", headerOnly, Stage::Unpack, 0});

    // LZO bodies.
    Bytes lzo = Datagram(kAllBits, 1, true);
    t.push_back({"LZO record", lzo, Stage::Accepted, 1});
    Bytes corrupt = lzo;
    for (size_t i = kCompactHeadSize; i < corrupt.size(); ++i) corrupt[i] ^= 0x5A;
    t.push_back({"corrupt LZO", corrupt, Stage::Decode, 0});
    t.push_back({"LZO cut short", Bytes(lzo.begin(), lzo.end() - 3), Stage::Decode, 0});
    Bytes trailing = lzo;
    trailing.insert(trailing.end(), {1, 2, 3, 4});
    t.push_back({"LZO leaves input unread", trailing, Stage::Decode, 0});
    t.push_back({"LZO expands past 2048", Datagram(kAllBits, 8, true), Stage::Decode, 0});
    t.push_back({"LZO expands to 1855", Datagram(kAllBits, 7, true), Stage::Accepted, 7});
    Bytes garbage(200, 0xFF);
    std::memcpy(garbage.data(), lzo.data(), kCompactHeadSize);
    t.push_back({"LZO garbage", garbage, Stage::Decode, 0});

    // Plain bodies beyond the receiver's buffer.
    Bytes big(8000, 0);
    std::memcpy(big.data(), one.data(), kCompactHeadSize);
    t.push_back({"plain body too large", big, Stage::Decode, 0});
    Bytes fits(kUdpReceiveBuffer - kPackHeadSize + kCompactHeadSize, 0);
    std::memcpy(fits.data(), one.data(), kCompactHeadSize);
    t.push_back({"plain body that just fits", WithCount(fits, 1), Stage::Accepted, 1});
    Bytes over(kCompactMaxDatagram + 1, 0);
    std::memcpy(over.data(), one.data(), kCompactHeadSize);
    t.push_back({"datagram above 8010 bytes", over, Stage::Decode, 0});
    return t;
}

TEST(CompactDatagram, HostileInputs) {
    for (const Hostile& h : HostileTable()) {
        Result r = Receive(h.datagram);
        EXPECT_EQ(static_cast<int>(r.stage), static_cast<int>(h.stage)) << h.name;
        if (h.stage == Stage::Accepted) {
            EXPECT_EQ(r.count, h.count) << h.name;
        }
    }
}

// Random bytes, and random damage to valid datagrams, through the whole path: never a crash or an
// overrun (checked under the sanitizers), only refusals or records.
TEST(CompactDatagram, RandomDamageIsRefusedOrRead) {
    std::mt19937 rng(99);
    Bytes good = Datagram(kAllBits, 3, false);
    Bytes packed = Datagram(kAllBits, 3, true);
    for (int iter = 0; iter < 3000; ++iter) {
        Bytes d = iter % 3 == 0 ? good : iter % 3 == 1 ? packed : Bytes(rng() % 600);
        if (iter % 3 == 2) {
            for (auto& b : d) b = static_cast<uint8_t>(rng());
            if (d.size() > 4) d[4] = 's';
        }
        for (int k = 0; k < 4 && !d.empty(); ++k) d[rng() % d.size()] = static_cast<uint8_t>(rng());
        if (rng() % 4 == 0 && !d.empty()) d.resize(rng() % d.size());
        Result r = Receive(d);
        EXPECT_LE(r.count, 41);
    }
}

TEST(CompactDatagram, Classify) {
    uint8_t d[16] = {};
    EXPECT_EQ(ClassifyDatagram(d, 9), kPackModeInvalid);
    EXPECT_EQ(ClassifyDatagram(d, 10), kPackModeWhole);
    d[4] = 1;
    EXPECT_EQ(ClassifyDatagram(d, 10), kPackModeWhole);
    d[4] = 's';
    EXPECT_EQ(ClassifyDatagram(d, 10), kPackModeCompact);
    d[4] = 'x';
    EXPECT_EQ(ClassifyDatagram(d, 10), kPackModeInvalid);

    // A whole pack is reported with its length and left alone.
    uint8_t buf[32] = {0, 0, 0, 0, 1};
    int mode = 0, capacity = 8000;
    uint8_t map[4];
    EXPECT_TRUE(DecodeDatagram(kUdpRequestType, &mode, map, buf, 20, &capacity, nullptr, kUdpHostName));
    EXPECT_EQ(mode, kPackModeWhole);
    EXPECT_EQ(capacity, 20);
}

TEST(CompactDatagram, RebuiltPackOfAFullRecord) {
    Bytes d = Datagram(kAllBits, 1, false);
    uint8_t buffer[kUdpReceiveBuffer] = {};
    std::memcpy(buffer, d.data(), d.size());
    int mode = 0, capacity = kUdpReceiveBuffer;
    uint8_t map[4] = {};
    ASSERT_TRUE(DecodeDatagram(kUdpRequestType, &mode, map, buffer, static_cast<uint32_t>(d.size()),
                               &capacity, nullptr, kUdpHostName));
    EXPECT_EQ(mode, kPackModeCompact);
    EXPECT_EQ(capacity, 395);
    EXPECT_EQ(std::memcmp(map, kAllBits, 4), 0);
    PackHead h;
    std::memcpy(&h, buffer, sizeof h);
    EXPECT_EQ(V(h.REQUESTTYPE), kUdpRequestType);
    EXPECT_EQ(V(h.RECCOUNT), 1);
    EXPECT_EQ(V(h.FIRSTFLAG), 1);
    EXPECT_STREQ(h.HOSTNAME, "6.5.2007.606");
    EXPECT_STREQ(h.QUEUENAME, "6.8.2008.520");
    int bits = 0;
    for (uint8_t b : h.presence.bytes) bits += __builtin_popcount(b);
    EXPECT_EQ(bits, 31);
    EXPECT_EQ(std::memcmp(buffer + kPackHeadSize, d.data() + kCompactHeadSize, 265), 0);
    // The body travels in FieldId order: SMARKET_CODE first, LCERT_CODE at 94, LSERIAL1 last.
    EXPECT_EQ(buffer[kPackHeadSize], '1');
    int32_t lvol6;
    std::memcpy(&lvol6, buffer + kPackHeadSize + 49, 4);
    EXPECT_EQ(lvol6, 1000);

    // A pack that would not fit leaves the buffer alone.
    std::memcpy(buffer, d.data(), d.size());
    capacity = 394;
    EXPECT_FALSE(DecodeDatagram(kUdpRequestType, &mode, map, buffer, static_cast<uint32_t>(d.size()),
                                &capacity, nullptr, kUdpHostName));
    EXPECT_EQ(std::memcmp(buffer, d.data(), d.size()), 0);
}

TEST(CompactDatagram, MapBits) {
    const uint8_t top[4] = {0, 0, 0, 0x80};
    PackHead h{};
    MapCompactFields(top, &h);
    for (uint8_t b : h.presence.bytes) EXPECT_EQ(b, 0);
    EXPECT_FALSE(TestCompactBit(kAllBits, 4, 0x0402));
    EXPECT_TRUE(TestCompactBit(kAllBits, 4, 0x0340));
    EXPECT_FALSE(TestCompactBit(kAllBits, 3, 0x0340));
}

}  // namespace
