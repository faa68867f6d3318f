// Pack codec: golden bytes both ways, random round trips, presence bits, replies and dumps.
// Longer than most files: its cases share the golden pack (SmallPack) and the record helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "udp/pack_catalogue.h"
#include "udp/pack_decoder.h"
#include "udp/pack_dump.h"
#include "udp/pack_encoder.h"
#include "udp/pack_layout.h"
#include "udp/pack_presence.h"
#include "udp/pack_reply.h"

namespace {

// A packed member as a value: assertions bind references, which a packed field cannot take.
template <class T>
T V(T v) {
    return v;
}

using Bytes = std::vector<uint8_t>;

// Clears every byte, not just the named members, because the tests below compare whole packs with
// memcmp.
Pack ZeroPack() {
    Pack p;
    std::memset(&p, 0, sizeof p);
    return p;
}

PackRecord ZeroRecord() {
    PackRecord r;
    std::memset(&r, 0, sizeof r);
    return r;
}

// One small pack and its exact wire bytes.
struct Golden {
    Pack pack;
    Bytes wire;
};

// Builds the same small pack twice: as a struct, with its presence bits set through setfieldbit,
// and as bytes typed by hand. Since the wire side never goes through the encoder, an error shared
// by encoder and decoder still shows up in the golden tests.
Golden SmallPack() {
    Golden g{ZeroPack(), Bytes(kPackHeadSize, 0)};
    PackHead& h = g.pack.head;
    h.REQUESTTYPE = 854077;
    h.FIRSTFLAG = 1;
    h.RECCOUNT = 1;
    std::memcpy(h.HOSTNAME, "h", 1);
    setfieldbit(&h, FieldId::SMARKET_CODE);
    setfieldbit(&h, FieldId::LVOL6);
    setfieldbit(&h, FieldId::DAMT17);
    setfieldbit(&h, FieldId::VSMESS);
    g.pack.record.SMARKET_CODE[0] = '1';
    g.pack.record.LVOL6 = 0x01020304;
    g.pack.record.DAMT17 = 1.5;
    std::memcpy(g.pack.record.VSMESS, "ok", 2);

    uint8_t* w = g.wire.data();
    // Integers travel low byte first: 854077 is 0x000D083D, so the bytes are 3D 08 0D 00.
    w[0] = 0x3D, w[1] = 0x08, w[2] = 0x0D, w[3] = 0x00;                      // 854077
    w[4] = 1;                                                                // FIRSTFLAG
    w[6] = 1;                                                                // RECCOUNT
    w[24] = 'h';                                                             // HOSTNAME
    // The presence map starts at byte 98 of the header. A field id holds the map byte in its high
    // half and the bit mask in its low half, so 0x0102 becomes mask 0x02 in map byte 1.
    w[98 + 1] = 0x02;                                                        // SMARKET_CODE 0x0102
    w[98 + 3] = 0x02;                                                        // LVOL6 0x0302
    w[98 + 6] = 0x02;                                                        // DAMT17 0x0602
    w[98 + 22] = 0x01;                                                       // VSMESS 0x1601
    // Fields follow one another in ascending id order with no padding and no tags, so the presence
    // map alone tells a reader what comes next. The VSMESS length word counts the NUL: "ok" gives
    // 3. The body is 2 + 4 + 8 + 5 = 19 bytes.
    const uint8_t body[] = {'1',  0x00,                                      // SMARKET_CODE
                            0x04, 0x03, 0x02, 0x01,                          // LVOL6
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  // 1.5
                            0x03, 0x00, 'o',  'k',  0x00};                   // VSMESS
    g.wire.insert(g.wire.end(), body, body + sizeof body);
    return g;
}

TEST(PackLayout, CatalogueMatchesRecord) {
    EXPECT_EQ(FindField(0x0001)->offset, 0);
    EXPECT_STREQ(FindField(0x0A01)->name, "LCERT_CODE");
    EXPECT_EQ(FindField(0x1610)->offset, 4323);
    EXPECT_EQ(FindField(0x1340), nullptr);
    EXPECT_EQ(FindField(0x1401), nullptr);
    EXPECT_EQ(FindField(0x1620), nullptr);
    EXPECT_EQ(FindField(0x0003), nullptr);  // two bits name no single field
    EXPECT_TRUE(FindField(Fid(FieldId::STX_PWD))->secret);
    EXPECT_FALSE(FindField(Fid(FieldId::SCUST_NO))->secret);
    // The loop checks that ids strictly ascend and that each field starts exactly where the
    // previous one ends. A new field put in the wrong place, or given a wrong width, breaks one of
    // the two.
    for (int i = 1; i < kFieldCount; ++i) {
        EXPECT_LT(FieldAt(i - 1).id, FieldAt(i).id);
        EXPECT_EQ(FieldAt(i - 1).offset + FieldAt(i - 1).width, FieldAt(i).offset);
    }
}

TEST(PackCodec, GoldenBytesEncode) {
    Golden g = SmallPack();
    uint8_t out[512];
    int length = 0;
    ASSERT_TRUE(packsingle(&g.pack, out, sizeof out, &length));
    ASSERT_EQ(length, static_cast<int>(g.wire.size()));
    EXPECT_EQ(Bytes(out, out + length), g.wire);
}

TEST(PackCodec, GoldenBytesDecode) {
    Golden g = SmallPack();
    Pack p = ZeroPack();
    std::memset(&p.record, 0xAB, sizeof p.record);  // stale bytes must not survive
    char err[kPackErrSize];
    int count = -1, consumed = -1;
    // With RECCOUNT 1 the only record lands in the pack itself, so no array for further records is
    // needed.
    ASSERT_TRUE(unpackmultiex(g.wire.data(), static_cast<int>(g.wire.size()), &p, nullptr, 0, &count,
                              &consumed, err));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(consumed, static_cast<int>(g.wire.size()));
    // Comparing the whole struct also covers the absent fields: they must have been zeroed over
    // the 0xAB fill.
    EXPECT_EQ(std::memcmp(&p, &g.pack, sizeof p), 0);
}

// Fills the fields of map with random content; absent fields stay zero. VS texts get lengths
// 0, 1, 255 or random, so their wire length words are 1, 2, 256 or in between.
PackRecord RandomRecord(const PackHead& head, std::mt19937& rng) {
    PackRecord r = ZeroRecord();
    const FieldInfo* plan[kFieldCount];
    int n = PresentFields(head.presence, plan);
    for (int i = 0; i < n; ++i) {
        uint8_t* p = FieldPtr(&r, *plan[i]);
        if (plan[i]->kind == FieldKind::VarText) {
            static const int kLengths[] = {0, 1, 255};
            // One time in four the length is random in 0..255, otherwise it is one of the three
            // fixed lengths. It never reaches 256, so the zeroed record always leaves a NUL at the
            // end of the text.
            int len = rng() % 4 == 3 ? static_cast<int>(rng() % 256) : kLengths[rng() % 3];
            // Only letters are used, because a NUL inside the text would end it early and the
            // bytes behind it would not survive the round trip.
            for (int k = 0; k < len; ++k) p[k] = static_cast<uint8_t>('a' + rng() % 26);
        } else {
            // Fixed-width fields may hold any byte, zero included, since they travel at full width
            // whatever their content.
            for (int k = 0; k < plan[i]->width; ++k) p[k] = static_cast<uint8_t>(rng());
        }
    }
    return r;
}

TEST(PackCodec, RandomPresenceMapsRoundTrip) {
    // The fixed seed makes a failing iteration repeat on the next run.
    std::mt19937 rng(20240101);
    // The arrays outlive each iteration and back is never cleared here, so a decoder that left old
    // bytes in an absent field would fail the comparison with more.
    static PackRecord more[3], back[3];
    for (int iter = 0; iter < 200; ++iter) {
        Pack p = ZeroPack();
        p.head.REQUESTTYPE = rng();
        // Runs through 1, 2, 3 and 4 records: the first sits in the pack, up to three others in
        // more.
        p.head.RECCOUNT = 1 + iter % 4;
        for (int byte = 0; byte < kPresenceMapBytes; ++byte)
            p.head.presence.bytes[byte] = static_cast<uint8_t>(rng());
        if (iter % 8 != 0) {
            // Mostly only bits that name fields; every eighth map keeps bits that name none.
            for (int byte = 0; byte < kPresenceMapBytes; ++byte) {
                for (int bit = 0; bit < 8; ++bit) {
                    if (FindField((byte << 8) | (1 << bit)) == nullptr)
                        p.head.presence.bytes[byte] &= ~(1 << bit);
                }
            }
        }
        p.record = RandomRecord(p.head, rng);
        for (auto& r : more) r = RandomRecord(p.head, rng);

        static uint8_t wire[kPackHeadSize + 4 * kMaxRecordWire];
        int length = 0;
        char err[kPackErrSize];
        ASSERT_TRUE(packmulti(&p, more, 3, wire, sizeof wire, &length, err));
        Pack q = ZeroPack();
        int count = 0, consumed = 0;
        ASSERT_TRUE(unpackmultiex(wire, length, &q, back, 3, &count, &consumed, err)) << err;
        EXPECT_EQ(count, V(p.head.RECCOUNT));
        EXPECT_EQ(consumed, length);
        // The header must come back byte for byte, including any presence bits that name no field.
        EXPECT_EQ(std::memcmp(&q.head, &p.head, sizeof p.head), 0);
        EXPECT_EQ(std::memcmp(&q.record, &p.record, sizeof p.record), 0) << "iteration " << iter;
        // Record k of the message is element k - 1 of the array, because record 0 is held by the
        // pack. Elements beyond the count were not sent and are not compared.
        for (int k = 1; k < count; ++k) EXPECT_EQ(std::memcmp(&back[k - 1], &more[k - 1], sizeof more[0]), 0);
    }
}

TEST(PackCodec, VarTextLengthsOnTheWire) {
    PackRecord r = ZeroRecord();
    uint8_t wire[300];
    int length = 0;
    unsigned char* cur = wire;
    ASSERT_TRUE(encodesingleitem(Fid(FieldId::VSMESS), &r, &cur, &length, wire + sizeof wire));
    EXPECT_EQ(length, 3);  // empty text: length word 1 and its NUL
    EXPECT_EQ(wire[0], 1);

    // A field filled to all 256 bytes with no NUL travels as 255 bytes and a NUL.
    std::memset(r.VSMESS, 'x', sizeof r.VSMESS);
    // The cursor and length are reset before each encoding, so the length checked next is that of
    // this text alone: 2 for the length word, 255 characters and 1 NUL make 258.
    cur = wire;
    length = 0;
    ASSERT_TRUE(encodesingleitem(Fid(FieldId::VSMESS), &r, &cur, &length, wire + sizeof wire));
    EXPECT_EQ(length, 258);
    EXPECT_EQ(wire[0] | wire[1] << 8, 256);
    EXPECT_EQ(wire[257], 0);

    // A reader given length 256 with no NUL still ends up with a terminated text.
    std::memset(wire + 2, 'y', 256);
    // The length word in wire is still 256 from the encoding above; only the text bytes, the final
    // NUL among them, were overwritten. The reader consumes all 258 bytes but keeps 255
    // characters, giving up the last one for its own NUL.
    PackRecord d = ZeroRecord();
    const unsigned char* in = wire;
    int consumed = 0;
    ASSERT_TRUE(decodesingleitemex(Fid(FieldId::VSMESS), &d, &in, wire + 258, &consumed));
    EXPECT_EQ(consumed, 258);
    EXPECT_EQ(strnlen(d.VSMESS, sizeof d.VSMESS), 255u);

    // Length 0 yields an empty text and consumes only the length word.
    const uint8_t zero[] = {0, 0, 'z'};
    in = zero;
    // The field is filled first so that the zeros found at both ends must come from the decoder.
    // The 'z' after the length word stays unread.
    std::memset(d.VSMESS, 'q', sizeof d.VSMESS);
    ASSERT_TRUE(decodesingleitemex(Fid(FieldId::VSMESS), &d, &in, zero + 3, &consumed));
    EXPECT_EQ(consumed, 2);
    EXPECT_EQ(d.VSMESS[0], 0);
    EXPECT_EQ(d.VSMESS[255], 0);

    // Three characters: 2 + 4 bytes.
    std::memcpy(r.VSMESS, "abc", 4);
    // The four bytes copied include the NUL. The rest of the field still holds 'x' from above, so
    // without that NUL the encoder would send a far longer text.
    cur = wire;
    length = 0;
    encodesingleitem(Fid(FieldId::VSMESS), &r, &cur, &length, wire + sizeof wire);
    in = wire;
    // The end pointer is set to exactly what was encoded: a length word of 2 bytes, three
    // characters and the NUL.
    ASSERT_TRUE(decodesingleitemex(Fid(FieldId::VSMESS), &d, &in, wire + length, &consumed));
    EXPECT_EQ(consumed, 6);
}

// An id that names no field counts as success, not as an error: cursors stay put and no bytes are
// used. This lets a map with unknown bits pass through the codec.
TEST(PackCodec, UnknownIdsReadAndWriteNothing) {
    PackRecord r = ZeroRecord();
    uint8_t wire[16] = {};
    unsigned char* cur = wire;
    int length = 0;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(encodesingleitem(0x1401, &r, &cur, &length, wire + sizeof wire));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "encodesingleitem no this param =5121 ......\n");
    EXPECT_EQ(cur, wire);
    EXPECT_EQ(length, 0);
    const unsigned char* in = wire;
    // Starts at 7 so that the 0 checked below must have been written by the call.
    int consumed = 7;
    EXPECT_TRUE(decodesingleitemex(0x1620, &r, &in, wire + sizeof wire, &consumed));
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(in, wire);
}

TEST(PackCodec, PresenceBits) {
    PackHead h{};
    // The map has 32 bytes, numbered 0 to 31, so an id whose high half is 0x20 lies outside it and
    // is refused. 0x1F80 is the highest bit that still fits.
    EXPECT_FALSE(setfieldbit(&h, 0x2001));
    EXPECT_TRUE(setfieldbit(&h, 0x1F80));
    EXPECT_EQ(h.presence.bytes[31], 0x80);
    // The low half of the id is used as a mask, so 0x0003 sets two fields at once, although
    // FindField finds no field for the same id.
    EXPECT_TRUE(setfieldbit(&h, 0x0003));
    EXPECT_TRUE(testfieldbit(&h, FieldId::SCUST_NO));
    EXPECT_TRUE(testfieldbit(&h, FieldId::SCUST_NO2));
    // An empty mask selects no bit and therefore tests false.
    EXPECT_FALSE(testfieldbit(&h, 0x0100));
    EXPECT_TRUE(clearfieldbit(&h, 0x0001));
    EXPECT_FALSE(testfieldbit(&h, FieldId::SCUST_NO));
    EXPECT_FALSE(clearfieldbit(&h, 0x2001));
}

TEST(PackCodec, AllZeroMapIsHeaderOnly) {
    Pack p = ZeroPack();
    // Three records with no present fields take no body bytes, yet the count still travels in the
    // header and is reported after decoding.
    p.head.RECCOUNT = 3;
    static PackRecord more[2];
    // This value is not sent, as its presence bit is clear. The message is decoded into the same
    // array, so the 0 expected at the end shows that the decoder clears records even when it reads
    // nothing for them.
    more[0].LVOL0 = 5;
    uint8_t wire[256];
    int length = 0;
    char err[kPackErrSize];
    ASSERT_TRUE(packmulti(&p, more, 2, wire, sizeof wire, &length, err));
    EXPECT_EQ(length, kPackHeadSize);
    int count = 0;
    ASSERT_TRUE(unpackmulti(wire, length, &p, more, 2, &count, err));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(V(more[0].LVOL0), 0);
}

TEST(PackCodec, UnpackCountRules) {
    Golden g = SmallPack();
    char err[kPackErrSize];
    Pack p = ZeroPack();
    int count = -1;
    EXPECT_FALSE(unpackhead(g.wire.data(), 129, &p.head, err));
    EXPECT_EQ(std::string(err), "包大小小于包头的大小。[129][130]\n");
    EXPECT_FALSE(unpackmulti(g.wire.data(), -5, &p, nullptr, 0, &count, err));

    // RECCOUNT 0: nothing past the header is read, and the pack's record is left as it was.
    Bytes zero = g.wire;
    zero[6] = 0;
    std::memset(&p.record, 0xCD, sizeof p.record);
    ASSERT_TRUE(unpackmulti(zero.data(), kPackHeadSize, &p, nullptr, 0, &count, err));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(V(p.record.LVOL6), static_cast<int32_t>(0xCDCDCDCD));

    Bytes two = g.wire;
    two[6] = 2;
    count = -1;
    EXPECT_FALSE(unpackmulti(two.data(), static_cast<int>(two.size()), &p, nullptr, 0, &count, err));
    EXPECT_EQ(std::string(err), "多纪录解包要求packArray != NULL");
    EXPECT_EQ(count, -1);

    // unpacksingle ignores RECCOUNT and yields the first record.
    Bytes three = g.wire;
    three[6] = 3;
    ASSERT_TRUE(unpacksingle(three.data(), static_cast<int>(three.size()), &p, err));
    EXPECT_EQ(V(p.record.LVOL6), 0x01020304);

    Pack w = ZeroPack();
    w.head.RECCOUNT = 2;
    uint8_t out[256];
    int length = 0;
    EXPECT_FALSE(packmulti(&w, nullptr, 0, out, sizeof out, &length, err));
    EXPECT_EQ(std::string(err), "多纪录压包要求pArray != NULL");
    w.head.RECCOUNT = -1;
    EXPECT_FALSE(packmulti(&w, nullptr, 0, out, sizeof out, &length, err));
    w.head.RECCOUNT = 0;
    ASSERT_TRUE(packmulti(&w, nullptr, 0, out, sizeof out, &length, err));
    EXPECT_EQ(length, kPackHeadSize);
}

// A pack of no records leaves the caller's record and array exactly as they were (not zeroed),
// whatever the map, the array and the bytes after the header; only the header is taken.
TEST(PackCodec, EmptyPackLeavesTheRecordAsItWas) {
    struct Case {
        const char* name;
        bool allFields;  // every map bit set, else the small pack's four fields
        bool withArray;
        int trailing;  // bytes after the header, which must not be read
        bool ex;       // unpackmultiex
    };
    const Case cases[] = {
        {"four fields, header only", false, false, 0, false},
        {"four fields, bytes after the header", false, true, 40, false},
        {"every field, with an array", true, true, 0, false},
        {"every field, ex, bytes after the header", true, false, 17, true},
        {"four fields, ex, with an array", false, true, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes wire = SmallPack().wire;
        wire.resize(kPackHeadSize);
        if (c.allFields) std::memset(wire.data() + 98, 0xFF, 32);  // PresenceMap at offset 98
        wire[6] = 0;                                               // RECCOUNT 0 at offset 6
        wire.insert(wire.end(), static_cast<size_t>(c.trailing), 0x5A);
        Pack p;
        std::memset(&p, 0xCD, sizeof p);
        static PackRecord more[2];
        std::memset(more, 0xEE, sizeof more);
        int count = -1, consumed = -1;
        char err[kPackErrSize] = {};
        PackRecord* array = c.withArray ? more : nullptr;
        const int room = c.withArray ? 2 : 0;
        const int size = static_cast<int>(wire.size());
        ASSERT_TRUE(c.ex ? unpackmultiex(wire.data(), size, &p, array, room, &count, &consumed, err)
                         : unpackmulti(wire.data(), size, &p, array, room, &count, err))
            << err;
        EXPECT_EQ(count, 0);
        if (c.ex) {
            EXPECT_EQ(consumed, kPackHeadSize);
        }
        EXPECT_EQ(std::memcmp(&p.head, wire.data(), kPackHeadSize), 0);
        const uint8_t* rec = reinterpret_cast<const uint8_t*>(&p.record);
        const uint8_t* arr = reinterpret_cast<const uint8_t*>(more);
        EXPECT_EQ(std::count(rec, rec + sizeof p.record, 0xCD), static_cast<long>(sizeof p.record));
        EXPECT_EQ(std::count(arr, arr + sizeof more, 0xEE), static_cast<long>(sizeof more));
    }
}

// Every field of the catalogue present: a body cut at any field boundary, or one byte short, is
// refused, and the reader never looks past the end (the buffer is copied to an exact-size block).
TEST(PackCodec, TruncationAtEveryFieldBoundary) {
    Pack p = ZeroPack();
    p.head.RECCOUNT = 1;
    // Sets all 256 bits, which marks every catalogue field as present along with the bits that
    // name none.
    std::memset(&p.head.presence, 0xFF, sizeof p.head.presence);
    std::mt19937 rng(7);
    p.record = RandomRecord(p.head, rng);
    // The random text is wiped before the new one is stored. The encoder stops at the NUL, so
    // letters left behind it would not be sent and the final record comparison would fail.
    std::memset(p.record.VSVARSTR3, 0, sizeof p.record.VSVARSTR3);
    std::memcpy(p.record.VSVARSTR3, "tail", 5);
    testing::internal::CaptureStdout();  // the bits that name no field are reported
    static uint8_t wire[kPackHeadSize + kMaxRecordWire];
    int length = 0;
    ASSERT_TRUE(packsingle(&p, wire, sizeof wire, &length));
    testing::internal::GetCapturedStdout();
    std::vector<int> cuts{length - 1};
    int at = kPackHeadSize;
    for (int i = 0; i < kFieldCount; ++i) {
        // Cuts just before each field; the first of these leaves the header with no body at all.
        cuts.push_back(at);
        const FieldInfo& f = FieldAt(i);
        if (f.kind == FieldKind::VarText) {
            cuts.push_back(at + 1);  // inside the length word
            at +=
                2 + static_cast<int>(strnlen(reinterpret_cast<const char*>(FieldPtr(&p.record, f)), 255)) + 1;
        } else {
            at += f.width;
        }
    }
    // The walk over the catalogue must end where the encoder did. Otherwise the cuts would not lie
    // on field boundaries, and the unknown bits would have added bytes.
    ASSERT_EQ(at, length);
    char err[kPackErrSize];
    for (int cut : cuts) {
        std::vector<uint8_t> exact(wire, wire + cut);
        Pack q = ZeroPack();
        EXPECT_FALSE(unpacksingle(exact.data(), cut, &q, err)) << cut;
        int count = -1;
        EXPECT_FALSE(unpackmulti(exact.data(), cut, &q, nullptr, 0, &count, err)) << cut;
        EXPECT_EQ(count, 0);
    }
    // The uncut message decodes, so the refusals above are due to the cut and not to the content.
    Pack q = ZeroPack();
    ASSERT_TRUE(unpacksingle(wire, length, &q, err));
    EXPECT_EQ(std::memcmp(&q.record, &p.record, sizeof p.record), 0);
}

TEST(PackCodec, EncoderStaysInsideItsRoom) {
    Golden g = SmallPack();
    uint8_t out[512];
    // Tries every room from nothing up to one byte less than the message needs.
    for (int room = 0; room < static_cast<int>(g.wire.size()); ++room) {
        std::memset(out, 0xEE, sizeof out);
        int length = 0;
        EXPECT_FALSE(packsingle(&g.pack, out, room, &length)) << room;
        // The first byte past the room must keep its fill value even though the call failed part
        // way.
        EXPECT_EQ(out[room], 0xEE) << room;
    }
}

TEST(PackReply, ErrorReplies) {
    PackHead req{};
    req.USERID = 77;
    std::memcpy(req.HOSTNAME, "host", 4);
    std::memcpy(req.ADDR, "\1\2\3\4\5\6", 6);
    Pack reply = ZeroPack();
    reply.head.REQUESTTYPE = 42;
    reply.record.LVOL0 = 9;
    std::string longText(300, 'm');
    ASSERT_TRUE(makeerrorreply2(&req, &reply, longText.c_str(), "second", -7));
    // The reply keeps its own request type and record values, while the user id comes from the
    // request. The first text is cut to 250 characters, well inside its 256-byte field.
    EXPECT_EQ(V(reply.head.REQUESTTYPE), 42u);
    EXPECT_EQ(V(reply.head.USERID), 77u);
    EXPECT_EQ(V(reply.head.RETCODE), -7);
    EXPECT_EQ(V(reply.head.RECCOUNT), 1);
    EXPECT_EQ(strnlen(reply.record.VSMESS, 256), 250u);
    EXPECT_STREQ(reply.record.VSVARSTR0, "second");
    EXPECT_EQ(V(reply.record.LVOL0), 9);

    uint8_t out[1024];
    int length = 0;
    ASSERT_TRUE(packsingle(&reply, out, sizeof out, &length));
    // Only the two texts travel: 250 characters and "second", each with a NUL and a 2-byte length
    // word. LVOL0 stays in the record but is not sent.
    EXPECT_EQ(length, kPackHeadSize + 2 + 251 + 2 + 7);

    // Unlike the call above, this one takes no request and wipes what the pack held before, so the
    // user id and LVOL0 become 0 and a single text is sent.
    ASSERT_TRUE(makeerrorpack(&reply, "bad", 5));
    EXPECT_EQ(V(reply.head.USERID), 0u);
    EXPECT_EQ(V(reply.record.LVOL0), 0);
    ASSERT_TRUE(packsingle(&reply, out, sizeof out, &length));
    EXPECT_EQ(length, kPackHeadSize + 2 + 4);

    PackHead head{};
    head.USERDATA = 3;
    req.FIRSTFLAG = 0;
    // The flag and the count come from the arguments and the host name from the request, while
    // USERDATA already in the head is kept.
    ASSERT_TRUE(makereplyhead(&req, &head, 1, 12));
    EXPECT_EQ(V(head.FIRSTFLAG), 0);
    EXPECT_EQ(V(head.NEXTFLAG), 1);
    EXPECT_EQ(V(head.RECCOUNT), 12);
    EXPECT_EQ(V(head.USERDATA), 3u);
    EXPECT_STREQ(head.HOSTNAME, "host");
}

TEST(PackDump, PackAndFields) {
    Pack p = ZeroPack();
    p.head.REQUESTTYPE = 854077;
    p.head.RECCOUNT = 1;
    setfieldbit(&p.head, FieldId::SDATE0);
    setfieldbit(&p.head, FieldId::LVOL6);
    std::memcpy(p.record.SDATE0, "20240102", 8);
    p.record.LVOL6 = -3;
    char out[4096];
    dumppack(&p, out, sizeof out);
    // Inside a whole pack dump the comma after the last field is dropped; dumpfield and dumprecord
    // below keep it.
    EXPECT_EQ(std::string(out),
              "<HEAD>\n<REQUESTTYPE=854077,FIRSTFLAG=0,NEXTFLAG=0,RECCOUNT=1,RETCODE=0,USERDATA=0,USERID=0,"
              "HOSTNAME=,QUEUENAME=,QUEUETYPE=0,ADDR=[00][00][00][00][00][00]>\n</HEAD>\n"
              "<PACK>\n<SDATE0=20240102,LVOL6=-3>\n</PACK>\n");

    // A text without its NUL is cut at the field's width; passwords are masked; doubles as %f.
    PackRecord r = ZeroRecord();
    std::memset(r.SDATE1, '9', sizeof r.SDATE1);
    std::memcpy(r.STX_PWD, "secret", 6);
    r.DAMT0 = 2.5;
    dumpfield(Fid(FieldId::SDATE1), &r, out, sizeof out);
    EXPECT_STREQ(out, "SDATE1=999999999,");
    dumpfield(Fid(FieldId::STX_PWD), &r, out, sizeof out);
    EXPECT_STREQ(out, "STX_PWD=********,");
    dumpfield(Fid(FieldId::DAMT0), &r, out, sizeof out);
    EXPECT_STREQ(out, "DAMT0=2.500000,");
    // The name and equals sign take 7 characters, each of the 100 bytes takes 4, and the comma
    // adds 1.
    EXPECT_EQ(dumpfield(Fid(FieldId::USSET0), &r, out, sizeof out), 7 + 400 + 1);
    EXPECT_EQ(dumpfield(0x1401, &r, out, sizeof out), 0);
    // Bounded: a small buffer is filled, cut and terminated.
    EXPECT_EQ(dumpfield(Fid(FieldId::USSET0), &r, out, 10), 9);
    EXPECT_EQ(out[9], '\0');

    PackHead secret{};
    setfieldbit(&secret, FieldId::STX_PWD);
    setfieldbit(&secret, FieldId::SBANK_PWD2);
    std::memcpy(r.SBANK_PWD2, "pin", 3);
    dumprecord(&secret, &r, out, sizeof out);
    // The mask is eight stars for both the six-letter and the three-letter password, so the dump
    // does not reveal their lengths.
    EXPECT_EQ(std::string(out), "\nSTX_PWD=********,SBANK_PWD2=********,");
}

// A dump without room (no buffer at all, or one byte) writes nothing and touches no memory.
TEST(PackDump, NoRoomWritesNothing) {
    Pack p = ZeroPack();
    setfieldbit(&p.head, FieldId::SDATE0);
    EXPECT_EQ(dumppack(&p, nullptr, 0), 0);
    EXPECT_EQ(dumprecord(&p.head, &p.record, nullptr, 0), 0);
    EXPECT_EQ(dumpfield(Fid(FieldId::SDATE0), &p.record, nullptr, 0), 0);
    uint8_t bytes[2] = {1, 2};
    EXPECT_EQ(dumphex(bytes, 2, nullptr, 0), 0);
    // Starts as 'x' so that the NUL found afterwards must come from the call: a single byte of
    // room holds just the terminator, and the returned count is 0.
    char one[1] = {'x'};
    EXPECT_EQ(dumppack(&p, one, 1), 0);
    EXPECT_EQ(one[0], '\0');
}

}  // namespace
