// Fuzz target of the pack decoder: unpackhead, unpacksingle, unpackmulti(ex) with a caller array of
// any room, and decodesingleitem(ex) over the body with every field id in turn.
//
// Input: byte 0: the room of the record array (0 to 40; bit 7 set: a null array); the rest is the
// message (130-byte header, then the records).
//
// Properties checked: *count never passes RECCOUNT nor the array; consumed lies inside the message;
// a message decoded, encoded (packmulti) and decoded again encodes to the same bytes; single-field
// reads never move the cursor past the end nor report more bytes than they moved.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "udp/pack_catalogue.h"
#include "udp/pack_decoder.h"
#include "udp/pack_encoder.h"

namespace {

constexpr int kMaxRoom = 40;

struct Work {
    Pack pack;
    PackRecord array[kMaxRoom];
    Pack pack2;
    PackRecord array2[kMaxRoom];
    PackRecord single;
    uint8_t wire[kPackHeadSize + (kMaxRoom + 1) * kMaxRecordWire];
    uint8_t wire2[kPackHeadSize + (kMaxRoom + 1) * kMaxRecordWire];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t control = in.Byte();
    const bool nullArray = (control & 0x80) != 0;
    const int room = (control & 0x7F) % (kMaxRoom + 1);
    // The message in a buffer of its own size, so the sanitizer sees any read past it.
    std::vector<uint8_t> msg(in.data(), in.data() + in.size());
    const int msgSize = static_cast<int>(msg.size());
    const uint8_t* buffer = msg.empty() ? nullptr : msg.data();
    static Work w;
    char err[kPackErrSize];

    PackHead head;
    if (unpackhead(buffer, msgSize, &head, err)) {
        ZV_FUZZ_CHECK(msgSize >= kPackHeadSize);
    } else {
        ZV_FUZZ_CHECK(msgSize < kPackHeadSize && std::memchr(err, '\0', sizeof err) != nullptr);
        return 0;
    }
    unpacksingle(buffer, msgSize, &w.pack, err);

    int count = -7, consumed = -7;
    PackRecord* array = nullArray ? nullptr : w.array;
    const bool ok = unpackmultiex(buffer, msgSize, &w.pack, array, room, &count, &consumed, err);
    const int reccount = head.RECCOUNT;
    if (ok) {
        ZV_FUZZ_CHECK(count == reccount && count >= 0 && count - 1 <= (array != nullptr ? room : 0));
        ZV_FUZZ_CHECK(consumed >= kPackHeadSize && consumed <= msgSize);

        // Decode, encode, decode, encode: the two encodings agree. Map bits that name no field are
        // cleared first: the decoder skips them, the encoder would print a line for each.
        PresenceMap known{};
        for (int i = 0; i < kFieldCount; ++i) {
            const int id = FieldAt(i).id;
            known.bytes[id >> 8] |= static_cast<uint8_t>(id & 0xFF);
        }
        for (int b = 0; b < kPresenceMapBytes; ++b) w.pack.head.presence.bytes[b] &= known.bytes[b];
        int length = 0, length2 = 0, count2 = 0;
        ZV_FUZZ_CHECK(packmulti(&w.pack, array, count > 1 ? count - 1 : 0, w.wire, sizeof w.wire, &length, err));
        ZV_FUZZ_CHECK(unpackmulti(w.wire, length, &w.pack2, w.array2, kMaxRoom, &count2, err));
        ZV_FUZZ_CHECK(count2 == count);
        ZV_FUZZ_CHECK(packmulti(&w.pack2, w.array2, count2 > 1 ? count2 - 1 : 0, w.wire2, sizeof w.wire2, &length2,
                                err));
        ZV_FUZZ_CHECK(length2 == length && std::memcmp(w.wire, w.wire2, static_cast<size_t>(length)) == 0);
    } else if (count != -7) {
        // A body fault: the records before it were decoded.
        ZV_FUZZ_CHECK(count >= 0 && count < reccount);
    }

    // Single fields: every catalogue id in turn over the body, then the raw ids the body names.
    const unsigned char* cur = buffer + kPackHeadSize;
    const unsigned char* end = buffer + msgSize;
    std::memset(&w.single, 0, sizeof w.single);
    for (int i = 0; i < kFieldCount && cur < end; ++i) {
        const unsigned char* before = cur;
        int used = -1;
        if (decodesingleitemex(FieldAt(i).id, &w.single, &cur, end, &used)) {
            ZV_FUZZ_CHECK(cur >= before && cur <= end && used == cur - before);
        } else {
            ZV_FUZZ_CHECK(cur == before && used == 0);
            break;
        }
    }
    for (int i = 0; i + 1 < msgSize - kPackHeadSize && i < 64; i += 2) {
        const int id = buffer[kPackHeadSize + i] | (buffer[kPackHeadSize + i + 1] << 8);
        const unsigned char* c = buffer + kPackHeadSize;
        decodesingleitem(id, &w.single, &c, end);
        ZV_FUZZ_CHECK(c >= buffer + kPackHeadSize && c <= end);
    }
    return 0;
}
