// Writes the seed corpora of the fuzz targets with the project's own encoders:
//
//   fuzz_corpus_gen <corpus root> [target ...]
//
// writes <root>/<target>/seed-<what> for every target (or the named ones). The seeds are kept in
// the repository; run this again only when a format changes (scripts/fuzz.sh seeds). Each seed
// starts with the control bytes its target reads (see the target's own comment).
// Longer than most files: one seed writer per fuzz target, kept together so that every target's
// seeds are written by one run.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/log/zlg_format.h"
#include "support/platform/platform.h"
#include "support/strings/slist.h"
#include "transport/codec/packet_codec.h"
#include "transport/codec/packet_layout.h"
#include "udp/compact_encoder.h"
#include "udp/compact_layout.h"
#include "udp/market_line.h"
#include "udp/pack_catalogue.h"
#include "udp/pack_decoder.h"
#include "udp/pack_encoder.h"
#include "udp/pack_presence.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Set once by main before a generator runs, and read by Put, through which every seed is written.
// g_failed is the other shared state: Put and the encoding helpers raise it and carry on, so one
// run reports several failures, and main turns a non-zero count into exit code 1.
std::string g_root;
int g_failed = 0;

// Results of the two MakeDirectory calls are not looked at: a directory that is really missing
// shows up as a failed fopen and is counted there. The root comes first because the target
// directory lies inside it.
void Put(const std::string& target, const std::string& what, const Bytes& bytes) {
    const std::string dir = g_root + "/" + target;
    int err = 0;
    plat::MakeDirectory(g_root.c_str(), &err);
    plat::MakeDirectory(dir.c_str(), &err);
    const std::string path = dir + "/seed-" + what;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A short write counts as a failure like a file that did not open; only in the second case is
    // there nothing to close.
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        ++g_failed;
    }
    if (f != nullptr) std::fclose(f);
}

// The source must not lie inside *b, since insert may move the vector's storage while it is still
// being read.
void Append(Bytes* b, const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    b->insert(b->end(), c, c + n);
}
// Takes the string's full size, so NUL bytes inside it are kept and no terminator is added.
// DispatchSeeds relies on this for messages separated by NUL.
void Append(Bytes* b, const std::string& s) { Append(b, s.data(), s.size()); }
void Append(Bytes* b, const Bytes& more) { Append(b, more.data(), more.size()); }

// --- slist: control bytes, then a line joined by CSList itself ---------------------------------

std::string Join(const std::vector<std::string>& items) {
    CSList list;
    for (const std::string& s : items) list.Add(s.c_str());
    // 64 KiB is far above the longest line joined here, which is a little over 5150 bytes. The
    // result is read back as a C string, so a joined line never holds a NUL; callers that want one
    // add it afterwards.
    std::vector<char> out(1 << 16);
    list.GetBuff(out.data(), static_cast<int>(out.size()), false);
    return out.data();
}

void SlistSeeds() {
    const std::vector<std::pair<std::string, std::vector<std::string>>> lines = {
        {"market", {"B", "", "", "16001", "1", "7", "", "", "1", "", "IF2401", "", "3460.000000", "3500.1234"}},
        {"answer", {"R", "", "", "Y", "登录成功", "20240105"}},
        {"empty-fields", {"", "", "", "", ""}},
        {"long-field", {"A", std::string(150, 'x'), "B", std::string(5000, 'y'), "C"}},
        {"many-fields", std::vector<std::string>(130, "f")},
        {"blanks", {"  a ", "\tb\r\n", " ", "c"}},
    };
    for (const auto& [what, items] : lines) {
        Bytes b = {1, '|', 40, 6};  // '|', small join room 41, six edits
        Append(&b, Join(items));
        Put("slist", what, b);
    }
    // Same control layout as above with other values: ',' as separator, join room 8, three edits.
    // This text and the next are written by hand, so they end in a separator whatever CSList does
    // when it joins.
    Bytes other = {0, ',', 7, 3};
    Append(&other, "a,b,,c,");
    Put("slist", "comma", other);
    Put("slist", "trailing-separator", Bytes{1, '|', 255, 0, 'a', '|', 'b', '|'});
}

// --- join: control bytes, then a line as the API log gets it ---------------------------------

void JoinSeeds() {
    struct SSeed {
        const char* what;
        Bytes control;  // separator, join room (2 bytes), copy room, SubString offset
        std::string text;
    };
    const std::vector<SSeed> seeds = {
        {"request-line", {1, '|', 0x00, 0x04, 30, 4}, "R||0|6038|9999|other#ZVF|u1|pw|"},
        {"empty-fields-cut", {1, '|', 7, 0, 5, 2}, "a||b|||c|"},
        {"gbk-at-the-cut", {1, '|', 8, 0, 7, 1}, "abcd|\xB0\xA1\xB0\xA1|\xB2\xE2"},
        {"long-field", {1, '|', 0x70, 0x17, 255, 200}, "A|" + std::string(5000, 'L') + "|z"},
        {"field-at-the-limit", {1, '|', 0x08, 0x20, 40, 0}, std::string(4097, 'M') + "|" + std::string(4096, 'N')},
        {"many-fields", {1, '|', 200, 0, 99, 0}, Join(std::vector<std::string>(130, "f"))},
        {"comma", {0, ',', 6, 0, 3, 9}, "a,b,,c,"},
        {"no-room", {1, '|', 0, 0, 0, 0}, "x|y"},
    };
    for (const SSeed& s : seeds) {
        Bytes b = s.control;
        Append(&b, s.text);
        Put("join", s.what, b);
    }
}

// --- zlg_reader: a whole log file --------------------------------------------------------------

Bytes ZlgFile(int records, bool cut) {
    // The file is built back to front: header fields first, then the records, whose count and
    // total length go into the header, and only then is the header scrambled into the space before
    // them. Changing h after ScrambleHeader would not reach the file.
    zlg::Header h;
    char key[zlg::kTextFieldSize] = "k3Y9xq2Lw7Z";
    // Has to run before the record loop, because EncodeRecord takes h.key.
    zlg::InitHeader(&h, key);
    const char* names[] = {"文本", "数据", "包"};
    const uint16_t ids[] = {zlg::kKindText, zlg::kKindData, zlg::kKindPack};
    for (int i = 0; i < 3; ++i) {
        h.kinds[i].id = ids[i];
        std::snprintf(h.kinds[i].name, zlg::kKindNameSize, "%s", names[i]);
        h.kinds[i].enabled = 1;
    }
    h.kindCount = 3;
    Bytes body;
    uint8_t rec[zlg::kMaxRecordSize];
    char stamp[zlg::kStampSize];
    for (int k = 0; k < records; ++k) {
        // The kinds rotate and the texts grow by 40 bytes per record. With five records the kinds
        // are text, data, pack, text, data, so recordCount ends at 5 and packCount at 1, and the
        // last text carries 160 filler bytes. The modulo keeps the last stamp argument below 60
        // for larger counts.
        zlg::FormatStamp(stamp, 12345678u + static_cast<unsigned>(k), 9, 30, k % 60);
        std::string text = "行情 line " + std::to_string(k) + std::string(static_cast<size_t>(k) * 40, 'z');
        const uint16_t kind = ids[k % 3];
        const size_t n = zlg::EncodeRecord(rec, kind, stamp, text.data(), text.size(), h.key);
        Append(&body, rec, n);
        ++h.recordCount;
        if (kind == zlg::kKindPack) ++h.packCount;
    }
    // An offset from the start of the file, not of the body. highWater is set 4096 bytes further
    // although no padding is written, so it points past the end of the file.
    h.dataEnd = static_cast<uint32_t>(zlg::kHeaderSize + body.size());
    h.highWater = h.dataEnd + 4096;
    Bytes file(zlg::kHeaderSize);
    zlg::ScrambleHeader(h, file.data());
    Append(&file, body.data(), body.size());
    // The cut comes after the header is finished, so the header still gives the full dataEnd and
    // record count while the last 30 bytes are gone. The size test keeps the header itself whole:
    // a file with a body of 30 bytes or less stays uncut.
    if (cut && file.size() > zlg::kHeaderSize + 30) file.resize(file.size() - 30);
    return file;
}

void ZlgSeeds() {
    Put("zlg_reader", "empty", ZlgFile(0, false));
    Put("zlg_reader", "one-record", ZlgFile(1, false));
    Put("zlg_reader", "five-records", ZlgFile(5, false));
    Put("zlg_reader", "cut-short", ZlgFile(4, true));
}

// --- packet_codec: control bytes, then a stream of packets --------------------------------------

void PatternKey(uint8_t* key) {
    // The sum wraps at 256 in the cast: the first bytes are 11, 48 and 85, and byte 7 is 270 - 256
    // = 14. The pattern is fixed, so repeated runs give the same key.
    for (size_t i = 0; i < packet_layout::kKeySize; ++i) key[i] = static_cast<uint8_t>(i * 37u + 11u);
}

// Encodes one packet under *key and appends it to the stream. When newKey is given, the packet
// carries it but is still encoded under the old key; the copy into key comes afterwards, so that
// the following calls use the new one. If encoding fails, nothing is appended and key stays as it
// was.
void AddPacket(Bytes* b, uint8_t* key, uint32_t seq, uint8_t type, const std::string& text,
               const uint8_t* newKey = nullptr) {
    uint8_t out[packet_layout::kOutBufferSize];
    const int n = SQRX_EncodeBuffer(1001, seq, type, key, text.data(), text.size(), newKey, out, sizeof out);
    if (n < 0) {
        std::fprintf(stderr, "packet encode failed: %d\n", n);
        ++g_failed;
        return;
    }
    Append(b, out, static_cast<size_t>(n));
    if (newKey != nullptr) std::memcpy(key, newKey, packet_layout::kKeySize);
}

void PacketSeeds() {
    using namespace packet_layout;
    uint8_t key[kKeySize] = {};
    // Handshake from the zero key: CONNECT answer with a key block, then data under the new key.
    Bytes hs = {0, 64, 1, 0, 0, 0, kTypeData};
    uint8_t newKey[kKeySize];
    PatternKey(newKey);
    // This call switches key to newKey, so the three packets after it, with sequence numbers 8 to
    // 10, are encoded under the new key. Their order in the stream therefore matters.
    AddPacket(&hs, key, 7, kTypeConnectAnswer, "Y|connected", newKey);
    AddPacket(&hs, key, 8, kTypeData, "B|||16001|1|IF2401|3460.000000|");
    AddPacket(&hs, key, 9, kTypeHeartbeatAnswer, "");
    AddPacket(&hs, key, 10, kTypeDataAnswer, "R|||Y|登录成功|");
    Put("packet_codec", "handshake", hs);

    // Sets the starting key explicitly, so this seed does not depend on what the handshake left
    // behind. No packet below carries a key block, so the key stays the same through the stream.
    PatternKey(key);
    Bytes data = {2, 255, 0x10, 0x20, 0x30, 0x40, kTypeHeartbeat};
    AddPacket(&data, key, 0xFFFFFFF0u, kTypeData, std::string(3000, 'q'));
    // The largest value a uint32_t sequence number can hold, 15 above the one before; adding one
    // to it gives 0.
    AddPacket(&data, key, 0xFFFFFFFFu, kTypeData, "x");
    Put("packet_codec", "wrapping-seq", data);

    PatternKey(key);
    Bytes longText = {3, 8, 5, 0, 0, 0, kTypeConnect};
    AddPacket(&longText, key, 1, kTypeData, std::string(kMaxTextLen, 'L'));
    Put("packet_codec", "longest-text", longText);

    // After the seven control bytes comes plain text, not an encoded packet as in the other three
    // seeds.
    Bytes text = {1, 16, 1, 2, 3, 4, kTypeData};
    Append(&text, "B|||16001|a plain text for the round trip|");
    Put("packet_codec", "round-trip-text", text);
}

// --- udp: pack messages and compact datagrams ---------------------------------------------------

void Text(char* field, size_t width, const char* s) { std::snprintf(field, width, "%s", s); }

// Builds a quote record whose code sits in one of two places. Status 0 splits it into product and
// month, such as "IF" with "2401"; another status puts the whole code, such as "m2405-C-3000",
// into SCUST_LIMIT and leaves the other two fields empty. status must be 0 to 9 to give a single
// digit.
PackRecord QuoteRecordOf(int key, const char* code, int status, int price) {
    PackRecord r;
    std::memset(&r, 0, sizeof r);
    r.LVOL6 = key;
    Text(r.SMARKET_CODE, sizeof r.SMARKET_CODE, "F");
    r.SSTATUS0[0] = static_cast<char>('0' + status);
    if (status == 0) {
        Text(r.SSTOCK_CODE, sizeof r.SSTOCK_CODE, code);
        Text(r.SDATE1, sizeof r.SDATE1, "2401");
    } else {
        Text(r.SCUST_LIMIT, sizeof r.SCUST_LIMIT, code);
    }
    Text(r.SDATE0, sizeof r.SDATE0, "20240105");
    Text(r.STIME0, sizeof r.STIME0, "09:30:01");
    Text(r.SSTATUS1, sizeof r.SSTATUS1, "1");
    r.LVOL2 = 7;
    r.LVOL4 = price;
    // Prices are integers in ten-thousandths, so 2000 is 0.2 either side of the price: 34600000
    // (3460.0) gives 34598000 and 34602000. A small price makes this field negative: 900 gives
    // -1100.
    r.LCERT_CODE = price - 2000;
    r.LVOL8 = price + 2000;
    r.LVOL9 = 3;
    r.LVOL10 = 4;
    r.LVOL11 = 1500;
    // The product is taken in double: 1500 times 34600000 is 51900000000, more than an int can
    // hold. Divided by 10000 it gives 5190000, the volume times 3460.0.
    r.DAMT17 = 1500.0 * price / 10000.0;
    // SlotMap: slots 1, 8, 16 and 21 (slot 0 would share its first byte with map byte 3).
    const int32_t slots[] = {0, price - 1, 0, 0, 0, 0, 0, 0, 99};
    // Copied byte by byte because the slots lie in a byte array, where int32_t alignment is not
    // assured. All nine are written, but only index 1 (price - 1) and index 8 (99) are non-zero.
    for (int k = 0; k < 9; ++k) std::memcpy(r.USSET0 + SlotOffset(k), &slots[k], 4);
    r.USSET0[0] = 0x02;
    r.USSET0[1] = 0x01;
    r.USSET0[2] = 0x41;
    return r;
}

// Packs the records into one message. The first record travels inside Pack and the rest as an
// array, so three records pass &records[1] and a count of 2, one passes null and 0, and none
// passes null and -1 with RECCOUNT at 0. On failure the result is empty; the caller still writes
// its seed, and the run ends with exit code 1.
Bytes PackMessage(const std::vector<PackRecord>& records, const std::vector<FieldId>& fields) {
    Pack pack;
    std::memset(&pack, 0, sizeof pack);
    pack.head.REQUESTTYPE = 854077;
    pack.head.FIRSTFLAG = 1;
    pack.head.RECCOUNT = static_cast<int32_t>(records.size());
    Text(pack.head.HOSTNAME, sizeof pack.head.HOSTNAME, kUdpHostName);
    for (FieldId f : fields) setfieldbit(&pack.head, f);
    if (!records.empty()) pack.record = records[0];
    // Sized for one record more than there are, so the buffer has room even for an empty list. It
    // is cut to the length packmulti reports once packing has succeeded.
    std::vector<uint8_t> out(static_cast<size_t>(PackWireMax(static_cast<int>(records.size()) + 1)));
    int length = 0;
    char err[kPackErrSize];
    if (!packmulti(&pack, records.size() > 1 ? &records[1] : nullptr, static_cast<int>(records.size()) - 1,
                   out.data(), static_cast<int>(out.size()), &length, err)) {
        std::fprintf(stderr, "packmulti failed: %s\n", err);
        ++g_failed;
        return {};
    }
    out.resize(static_cast<size_t>(length));
    return out;
}

void PackSeeds() {
    const std::vector<FieldId> fields = {FieldId::SCUST_NO, FieldId::SMARKET_CODE, FieldId::SDATE0,
                                         FieldId::LVOL6,    FieldId::DAMT17,       FieldId::USSET0,
                                         FieldId::SSTATUS0, FieldId::SSTOCK_CODE};
    std::vector<PackRecord> three = {QuoteRecordOf(1, "IF", 0, 34600000), QuoteRecordOf(2, "m2405-C-3000", 1, 900),
                                     QuoteRecordOf(3, "IC", 0, 51000000)};
    Bytes b = {4};  // array room 4
    Append(&b, PackMessage(three, fields));
    Put("pack_unpack", "three-records", b);
    // The control byte is the array room, 0 here: PackMessage puts the only record into Pack
    // itself and leaves nothing for the array.
    Bytes one = {0};
    Append(&one, PackMessage({QuoteRecordOf(9, "T", 0, 1000000)}, fields));
    Put("pack_unpack", "one-record", one);
    Bytes none = {1};
    Append(&none, PackMessage({}, fields));
    Put("pack_unpack", "no-record", none);
    // Every field present, so every kind (VS included) is on the wire.
    PackRecord all = QuoteRecordOf(5, "IH", 0, 2);
    PackHead h{};
    for (int i = 0; i < kFieldCount; ++i) setfieldbit(&h, FieldAt(i).id);
    Pack pack;
    std::memset(&pack, 0, sizeof pack);
    pack.head = h;
    // Must follow the copy of h, whose own RECCOUNT is 0 and would overwrite it.
    pack.head.RECCOUNT = 1;
    pack.record = all;
    std::vector<uint8_t> out(static_cast<size_t>(PackWireMax(1)));
    int length = 0;
    char err[kPackErrSize];
    if (packmulti(&pack, nullptr, 0, out.data(), static_cast<int>(out.size()), &length, err)) {
        out.resize(static_cast<size_t>(length));
        Bytes e = {2};
        Append(&e, out.data(), out.size());
        Put("pack_unpack", "every-field", e);
    }
}

// A CompactFieldMap with all 31 bits.
void FullCompactMap(uint8_t map[4]) {
    // Cleared first because the bits are OR-ed in and the caller's array is uninitialised. The
    // high byte of a compact id picks the map byte and the low byte is the mask itself: an id of
    // 0x0210 would set 0x10 in byte 2.
    std::memset(map, 0, 4);
    for (const CompactBit& b : kCompactBits) map[b.compactId >> 8] |= static_cast<uint8_t>(b.compactId & 0xFF);
}

// Encodes the records as one datagram of at most kCompactMaxDatagram bytes. On failure it counts
// the error and returns no bytes, which Frame then stores as an item of length 0.
Bytes Datagram(const std::vector<PackRecord>& records, const uint8_t map[4], bool lzo) {
    std::vector<uint8_t> out(kCompactMaxDatagram);
    const int n = EncodeCompactDatagram(map, records.data(), static_cast<int>(records.size()), lzo, out.data(),
                                        static_cast<int>(out.size()));
    if (n < 0) {
        std::fprintf(stderr, "datagram encode failed\n");
        ++g_failed;
        return {};
    }
    out.resize(static_cast<size_t>(n));
    return out;
}

// The datagram target's framing: u16 length, then the datagram.
void Frame(Bytes* b, const Bytes& d) {
    // Low byte first: 300 bytes (0x012C) are stored as 0x2C, 0x01. The length has two bytes, so a
    // datagram must stay below 65536 bytes.
    b->push_back(static_cast<uint8_t>(d.size()));
    b->push_back(static_cast<uint8_t>(d.size() >> 8));
    Append(b, d.data(), d.size());
}

void DatagramSeeds() {
    uint8_t full[4];
    FullCompactMap(full);
    const std::vector<PackRecord> first = {QuoteRecordOf(1, "IF", 0, 34600000), QuoteRecordOf(2, "m2405-C-3000", 1, 900)};
    std::vector<PackRecord> update = {QuoteRecordOf(1, "IF", 0, 34610000)};
    update[0].USSET0[0] = 0;  // no slot this time
    uint8_t partial[4] = {0x10, 0x00, 0x10, 0x00};  // LVOL4 and LVOL6 only

    Bytes plain = {0x04};  // cache of 5 keys, bodies as they are
    Frame(&plain, Datagram(first, full, false));
    // Carries only key 1 and its new price, 3461.0 after 3460.0; the other fields of that record
    // are not on the wire, so a full record needs what the first datagram brought. The order of
    // the two frames matters.
    Frame(&plain, Datagram(update, partial, false));
    Put("datagram", "plain-then-update", plain);

    Bytes lzo = {0x02};
    Frame(&lzo, Datagram(first, full, true));
    Frame(&lzo, Datagram(update, full, true));
    Put("datagram", "lzo", lzo);

    std::vector<PackRecord> many;
    // Keys 100 to 119 are all different. Every third record, starting with the first, has status 1
    // and so keeps its code in SCUST_LIMIT instead of SSTOCK_CODE.
    for (int k = 0; k < 20; ++k) many.push_back(QuoteRecordOf(100 + k, "IC", k % 3 == 0 ? 1 : 0, 5000000 + k));
    Bytes refused = {0x00};  // cache of one key: the others are refused
    Frame(&refused, Datagram(many, full, false));
    Put("datagram", "cache-full", refused);

    // Bit 7 of the control byte: the target compresses each body itself (fields in clear).
    Bytes selfLzo = {0x83};
    Bytes d = Datagram(first, full, false);
    // Byte 5 is the datagram's flag for a compressed body. It is changed after encoding, so the
    // flag says compressed while the body bytes are still in clear.
    d[5] = kCompressedBody;
    Frame(&selfLzo, d);
    Put("datagram", "self-compressed", selfLzo);

    // 15 datagrams of 41 new keys each, key and price only: the cache's index grows past 512 keys.
    Bytes grow = {0x40};
    const uint8_t keyAndPrice[4] = {0x10, 0x00, 0x10, 0x00};  // LVOL4, LVOL6
    for (int d = 0; d < 15; ++d) {
        std::vector<PackRecord> batch;
        // The key runs on across datagrams: d * 41 + k goes from 0 to 614, giving 615 distinct
        // keys from 1000 to 1614.
        for (int k = 0; k < 41; ++k) batch.push_back(QuoteRecordOf(1000 + d * 41 + k, "IF", 0, 34600000 + k));
        Frame(&grow, Datagram(batch, keyAndPrice, false));
    }
    Put("datagram", "index-growth", grow);

    // A whole pack message: mode 1.
    Bytes whole = {0x01};
    // Framed like a compact datagram, but the content is a complete pack message with its own
    // header and only the three listed fields.
    Frame(&whole, PackMessage(first, {FieldId::LVOL6, FieldId::SSTATUS0, FieldId::SSTOCK_CODE}));
    Put("datagram", "whole-pack", whole);
}

// --- address: control byte, then a text a caller registers ----------------------------------

void AddressSeeds() {
    // The password cases hold a second ':' or '@', so the place where a parser splits makes a
    // difference. The last text is exactly 100 bytes, the most the address target expects to be
    // stored.
    const std::pair<const char*, const char*> texts[] = {
        {"tcp", "tcp://127.0.0.1:41205"},
        {"socks4", "socks4://10.0.0.1:41205/192.168.1.1:1080"},
        {"socks5-user", "socks5://front.example:41205/trader:s3cret@proxy.example:1080"},
        {"http-user", "http://10.1.1.1:41213/u:p@10.2.2.2:8080"},
        {"password-with-colon", "socks5://h:1/user:pa:ss@ph:1080"},
        {"password-with-at", "http://h:1/user:p@ss@ph:3128"},
        {"udp", "udp://0.0.0.0:7000"},
        {"ipv6-brackets", "tcp://[::1]:41205"},
        {"ipv6", "tcp://fe80::1:41205"},
        {"qct", "tcp://ns.example:8000,QCT=3"},
        {"socks5-qct", "socks5://ns.example:8000/u:p@ph:1080,QCT=12"},
        {"bad-port", "tcp://h:99999999999"},
        {"long", "tcp://a-very-long-host-name-that-goes-on-and-on.example.com.cn.example.org.example.net:41205/u:p@x:1"},
    };
    for (const auto& [what, text] : texts) {
        // The same room serves all texts: it holds 40 characters and the terminator, enough for
        // the 21 characters of "tcp" but not for "socks5-user".
        Bytes b = {40};  // short mask room 41
        Append(&b, std::string(text));
        Put("address", what, b);
    }
}

// --- market_line: control byte, then lines of the event thread ('\n' between) -----------------

// A depth line as the UDP receive thread writes it from a record.
std::string UdpDepthLine(int price, const char* time) {
    PackRecord r = QuoteRecordOf(1, "IF2401", 0, price);
    // Replaces the fixed time QuoteRecordOf has put in, so that successive lines can move forward
    // in time.
    Text(r.STIME0, sizeof r.STIME0, time);
    char line[kMarketLineSize];
    const size_t n = WriteMarketDataLine(r, line, sizeof line);
    // A length of 0 means no line was written; it is counted and an empty string is returned.
    if (n == 0) ++g_failed;
    return std::string(line, n);
}

// A line of 64 fields joined by CSList: the front's depth line, or its for-quote line.
std::string FrontLine(const char* instrument, const char* time, const char* millis, const char* volume,
                      const char* day) {
    std::vector<std::string> f(64, "");
    f[0] = "B";
    f[3] = "16001";
    f[4] = "7";
    f[8] = "F";
    f[10] = instrument;
    // Fills 12 to 27 with distinct prices, "3412.5" to "3427.5", so a mixed-up index shows in the
    // value. The assignments to 17, 18, 22 and 23 have to come after this loop, since they replace
    // four of these prices.
    for (int i = 12; i <= 27; ++i) f[static_cast<size_t>(i)] = std::to_string(3400 + i) + ".5";
    f[17] = volume;
    f[18] = "1234567.25";
    f[22] = "3";
    f[23] = "4";
    f[30] = "12";
    // Sixteen fields in pairs: the even index holds a whole number equal to the index, the odd one
    // a price.
    for (int i = 40; i < 56; ++i) f[static_cast<size_t>(i)] = i % 2 == 0 ? std::to_string(i) : "3401.2";
    f[56] = "3399.8";
    f[57] = "3410";
    f[58] = day;
    f[59] = time;
    f[60] = millis;
    f[61] = "1.5";
    f[62] = "2.5";
    f[63] = "FQ0001";
    return Join(f);
}

void MarketLineSeeds() {
    auto lines = [](uint8_t control, const std::vector<std::string>& texts) {
        Bytes b = {control};
        for (size_t i = 0; i < texts.size(); ++i) {
            if (i > 0) b.push_back('\n');
            Append(&b, texts[i]);
        }
        return b;
    };
    Put("market_line", "udp-depth", lines(0, {UdpDepthLine(34600000, "09:30:01"), UdpDepthLine(34610000, "09:30:02")}));
    // Each line differs from the one before in one respect: the milliseconds fall from 500 to 0,
    // then the volume rises from 100 to 101, then the time steps back two seconds.
    Put("market_line", "front-depth",
        lines(0, {FrontLine("IF2401", "09:30:01", "500", "100", "20240105"),
                  FrontLine("IF2401", "09:30:01", "0", "100", "20240105"),
                  FrontLine("IF2401", "09:30:01", "0", "101", "20240105"),
                  FrontLine("IF2401", "09:29:59", "0", "101", "20240105")}));
    // Milliseconds of 1500 and 1000 lie outside the usual 0 to 999, and the second line also has a
    // volume of zero.
    Put("market_line", "price9-flag", lines(0, {FrontLine("IF2401", "09:30:01", "1500", "100", "20240105"),
                                                FrontLine("IF2401", "09:30:01", "1000", "0", "20240105")}));
    Put("market_line", "for-quote", lines(0, {FrontLine("$IF2401", "10:00:00", "", "", "20240105"),
                                              FrontLine("$IF2401", "09:00:00", "", "", "20240105")}));
    // The time falls from 23:59:59 to 00:00:01 while the day text stays the same.
    Put("market_line", "midnight", lines(2, {FrontLine("au2406", "23:59:59", "0", "5", "20240108"),
                                             FrontLine("au2406", "00:00:01", "0", "6", "20240108")}));
    Put("market_line", "other-day-null-ids", lines(5, {FrontLine("IF2401", "09:30:01", "0", "1", "20240104")}));
    // Written by hand to end after 12 fields, where FrontLine always gives 64.
    Put("market_line", "short-line", lines(0, {"B|||16001|1|||||F||IF2401|"}));
}

// --- dispatch: control byte, then items (op, u16 length, bytes) --------------------------------

void DispatchItem(Bytes* b, uint8_t op, const std::string& text) {
    // An explicit length, low byte first, lets a text hold NUL bytes: 8310 bytes (0x2076) are
    // stored as 0x76, 0x20. The text must stay below 65536 bytes.
    b->push_back(op);
    b->push_back(static_cast<uint8_t>(text.size() & 0xFF));
    b->push_back(static_cast<uint8_t>(text.size() >> 8));
    Append(b, text);
}

void DispatchSeeds() {
    // Three messages in one item with a NUL between them. The separator is built as std::string(1,
    // '\0') because a "\0" literal would convert to an empty string and join the messages
    // together.
    const std::string pushes = Join({"B", "", "", "15001", "7", "", "", "", "F", "", "IF2401"}) + std::string(1, '\0') +
                               Join({"B", "", "", "15002", "x"}) + std::string(1, '\0') + "A|||15003|";
    // Shares "acct" and "0042" with the answer below, which makes the two a pair; the loop puts
    // the request first.
    const std::string request = Join({"R", "acct", "0042", "6011", "x", "OT#2#9", "y"});
    const std::string answer = Join({"A", "acct", "0042", "Y", "正确"});
    // The same item sequence is written once per control byte, as exchange-0 to exchange-2, so
    // these seeds differ in their first byte only.
    for (uint8_t control : {0, 1, 2}) {
        Bytes b = {control};
        DispatchItem(&b, 1, request);
        DispatchItem(&b, 0, answer);
        // No request in this seed has these ids, so this answer comes without a partner.
        DispatchItem(&b, 0, Join({"A", "1919750603503", "00", "Y"}));
        DispatchItem(&b, 1, Join({"R", "acct", "0043", "0", "more"}));
        DispatchItem(&b, 0, Join({"A", "acct", "0043", "N"}));
        DispatchItem(&b, 0, pushes);
        DispatchItem(&b, 0, Join({"B", "", "", "16001", "already"}));
        DispatchItem(&b, 0, "X|bad|");
        DispatchItem(&b, 0, "B|||15007|bye");
        Put("dispatch", "exchange-" + std::to_string(control), b);
    }
    Bytes big = {0};
    DispatchItem(&big, 0, "B|||15001|" + std::string(8300, 'p'));
    DispatchItem(&big, 0, "A|a|b|" + std::string(8300, 'q'));
    Put("dispatch", "over-long", big);
}

struct Generator {
    const char* target;
    void (*write)();
};
const Generator kGenerators[] = {
    {"slist", SlistSeeds},       {"zlg_reader", ZlgSeeds},  {"packet_codec", PacketSeeds},
    {"pack_unpack", PackSeeds},  {"datagram", DatagramSeeds},   {"address", AddressSeeds},
    {"market_line", MarketLineSeeds}, {"dispatch", DispatchSeeds},   {"join", JoinSeeds},
};

}  // namespace

// Exit codes: 2 when the corpus root is missing, 1 when a seed could not be encoded or written,
// otherwise 0.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus root> [target ...]\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    for (const Generator& g : kGenerators) {
        // With the root alone every generator runs. Otherwise one matching name is enough, the
        // order of the names does not matter, a name given twice runs its generator once, and a
        // name matching no row selects nothing.
        bool wanted = argc == 2;
        for (int i = 2; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], g.target) == 0;
        if (wanted) g.write();
    }
    return g_failed == 0 ? 0 : 1;
}
