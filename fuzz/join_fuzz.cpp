// Fuzz target of the one-pass join that the API log writes its lines with, and of the bounded
// copies that fill every fixed-size field.
//
// Input: byte 0 bit 0 set: separator '|', else byte 1 is the separator; bytes 2 and 3: the join
// room (0 to 8999 bytes, little-endian, modulo 9000); byte 4: the room of the copies (0 to 255);
// byte 5: the offset of SubString; the rest, up to its first NUL, is the text.
// Properties checked: CSList::JoinAsSplit writes exactly the text and returns exactly the result
// of Split then GetBuff(no trim) of the same text into the same room, and nothing past the room;
// SafeCopy, CopyBounded and SafeSnprintf("%s") keep the whole text when it is shorter than their
// room, else the text cut to the room, one byte less where a GBK lead byte would be left last; CopyField
// keeps the prefix and pads with NUL to the room; SubString takes exactly the part asked for; none writes
// past its room.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "support/strings/gbk_cut.h"
#include "support/strings/slist.h"
#include "support/util/safe_string.h"

namespace {

constexpr size_t kGuard = 16;  // bytes after each room that no writer may touch
constexpr char kUntouched = '\x5a';

bool GuardIntact(const std::vector<char>& buf, size_t room) {
    for (size_t k = room; k < buf.size(); ++k)
        if (buf[k] != kUntouched) return false;
    return true;
}

void CheckJoin(const char* text, char sep, int room) {
    CSList list;
    list.Split(text, sep);
    std::vector<char> joined(static_cast<size_t>(room) + kGuard, kUntouched);
    const int joinedResult = list.GetBuff(room > 0 ? joined.data() : nullptr, room, false);
    std::vector<char> out(static_cast<size_t>(room) + kGuard, kUntouched);
    const int outResult = CSList::JoinAsSplit(text, sep, room > 0 ? out.data() : nullptr, room);
    ZV_FUZZ_CHECK(outResult == joinedResult);
    ZV_FUZZ_CHECK(GuardIntact(out, static_cast<size_t>(room)));
    if (room > 0) ZV_FUZZ_CHECK(std::strcmp(out.data(), joined.data()) == 0);
}

// The length a text cut to n bytes keeps, read from its start: characters are a lead byte with
// the trail that follows it, or one byte; a lead byte left as the last one goes.
size_t KeptByCut(const char* text, size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i + 1 < n) i += (IsGbkLead(p[i]) && IsGbkTrail(p[i + 1])) ? 2 : 1;
    return i == n - 1 && IsGbkLead(p[i]) ? n - 1 : n;
}

// A copy that keeps the whole text, or (cut) the text cut to room bytes.
void CheckCopy(const char* text, size_t textLen, const char* dst, bool cut, size_t room) {
    const size_t len = std::strlen(dst);
    ZV_FUZZ_CHECK(len == (!cut ? textLen : room == 0 ? 0 : KeptByCut(text, room)));
    ZV_FUZZ_CHECK(std::memcmp(dst, text, len) == 0);
}

void CheckCopies(const char* text, size_t room, size_t offset) {
    const size_t textLen = std::strlen(text);
    std::vector<char> dst(room + 1 + kGuard, kUntouched);

    SafeCopy(dst.data(), text, room);  // dst holds room + 1 bytes
    CheckCopy(text, textLen, dst.data(), textLen >= room,
              room);  // a text of room characters may end in a lead
    ZV_FUZZ_CHECK(GuardIntact(dst, room + 1));

    dst.assign(room + kGuard, kUntouched);
    CopyBounded(dst.data(), text, room);
    if (room > 0) CheckCopy(text, textLen, dst.data(), textLen >= room - 1, room - 1);
    ZV_FUZZ_CHECK(GuardIntact(dst, room));

    dst.assign(room + kGuard, kUntouched);
    CopyField(dst.data(), text, static_cast<int>(room));
    if (room > 0) {
        const size_t kept = textLen < room - 1 ? textLen : room - 1;
        ZV_FUZZ_CHECK(std::strlen(dst.data()) == kept && std::memcmp(dst.data(), text, kept) == 0);
        for (size_t k = kept; k < room; ++k) ZV_FUZZ_CHECK(dst[k] == '\0');
    }
    ZV_FUZZ_CHECK(GuardIntact(dst, room));

    dst.assign(room + kGuard, kUntouched);
    const int formatted = SafeSnprintf(dst.data(), static_cast<int>(room), "%s", text);
    if (room == 0) {
        ZV_FUZZ_CHECK(formatted == -1);
    } else {
        CheckCopy(text, textLen, dst.data(), textLen >= room, room - 1);
        const int expected = textLen < room    ? static_cast<int>(textLen)
                             : textLen == room ? static_cast<int>(room)
                                               : -1;
        ZV_FUZZ_CHECK(formatted == expected);
    }
    ZV_FUZZ_CHECK(GuardIntact(dst, room));

    dst.assign(room + 1 + kGuard, kUntouched);
    SubString(text, dst.data(), static_cast<int>(offset), static_cast<int>(room));  // room + 1 bytes
    const size_t from = offset < textLen ? offset : textLen;
    const size_t part = textLen - from < room ? textLen - from : room;
    ZV_FUZZ_CHECK(std::strlen(dst.data()) == (offset <= textLen ? part : 0));
    if (offset <= textLen) ZV_FUZZ_CHECK(std::memcmp(dst.data(), text + from, part) == 0);
    ZV_FUZZ_CHECK(GuardIntact(dst, room + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t b0 = in.Byte();
    const uint8_t b1 = in.Byte();
    const char sep = (b0 & 1) ? '|' : static_cast<char>(b1);
    const int joinRoom = in.U16() % 9000;
    const size_t copyRoom = in.Byte();
    const size_t offset = in.Byte();
    // The text in a buffer of its own size, cut at its first NUL.
    const size_t len = strnlen(reinterpret_cast<const char*>(in.data()), in.size());
    std::vector<char> text(in.data(), in.data() + len);
    text.push_back('\0');

    CheckJoin(text.data(), sep, joinRoom);
    CheckCopies(text.data(), copyRoom, offset);
    return 0;
}
