// Fuzz target of CSList: Split of any line at any separator, item access in and out of range,
// edits, and GetBuff into buffers of every size, with and without trim.
//
// Input: byte 0 bit 0 set: separator '|', else byte 1 is the separator; byte 2: the room of the
// small join buffer (1 to 256); byte 3: the number of edits; the rest, up to its first NUL, is the
// line. Properties checked: every item is non-empty, holds at most 4096 characters and no
// separator (but for the blank of an empty field); out-of-range reads give " "; a '|' line joined
// and split again gives the same items; a join cut short is a prefix of the full join; no join
// passes its buffer.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "support/strings/slist.h"

namespace {

// The full join (no trim) with its final '|' kept, for comparing cut joins against.
std::string FullJoin(CSList& list) {
    size_t total = 1;
    for (int k = 0; k < list.GetCount(); ++k) total += std::strlen(list.GetAt(k)) + 1;
    std::vector<char> buf(total + 1);
    const int written = list.GetBuff(buf.data(), static_cast<int>(buf.size()), false);
    const size_t len = std::strlen(buf.data());
    ZV_FUZZ_CHECK(len + 1 < buf.size());
    // The join fitted: the final '|' was dropped and counted.
    ZV_FUZZ_CHECK(written == (list.GetCount() > 0 ? static_cast<int>(len) + 1 : 0));
    std::string s(buf.data(), len);
    if (list.GetCount() > 0) s += '|';
    return s;
}

void CheckJoins(CSList& list, int smallRoom) {
    const std::string full = FullJoin(list);
    std::vector<char> small(static_cast<size_t>(smallRoom) + 8, 'x');
    list.GetBuff(small.data(), smallRoom, false);
    const size_t len = std::strlen(small.data());
    ZV_FUZZ_CHECK(len <= static_cast<size_t>(smallRoom) - 1);
    ZV_FUZZ_CHECK(small[static_cast<size_t>(smallRoom)] == 'x');  // nothing past the room
    ZV_FUZZ_CHECK(full.compare(0, len, small.data(), len) == 0);

    std::vector<char> trimmed(full.size() + 1);
    list.GetBuff(trimmed.data(), static_cast<int>(trimmed.size()), true);
    ZV_FUZZ_CHECK(std::strlen(trimmed.data()) <= full.size());

    ZV_FUZZ_CHECK(list.GetBuff(nullptr, 10, false) == 0);
    char one = 'x';
    ZV_FUZZ_CHECK(list.GetBuff(&one, 1, false) == 0 && one == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t b0 = in.Byte();
    const uint8_t b1 = in.Byte();
    const char sep = (b0 & 1) ? '|' : static_cast<char>(b1);
    const int smallRoom = in.Byte() + 1;
    const int edits = in.Byte() & 15;
    const std::string text(reinterpret_cast<const char*>(in.data()), in.size());
    const char* line = text.c_str();  // up to the first NUL

    CSList list;
    ZV_FUZZ_CHECK(list.Split(line, sep));
    const int count = list.GetCount();
    ZV_FUZZ_CHECK(count >= 1);
    for (int k = 0; k < count; ++k) {
        const char* item = list.GetAt(k);
        const size_t len = std::strlen(item);
        ZV_FUZZ_CHECK(len >= 1 && len <= static_cast<size_t>(CSList::kMaxSplitField));
        // An empty field is stored as " ", even when the separator is a blank.
        ZV_FUZZ_CHECK(std::strcmp(item, " ") == 0 || std::memchr(item, sep, len) == nullptr);
    }
    ZV_FUZZ_CHECK(std::strcmp(list.GetAt(-1), " ") == 0);
    list.GetAt(count)[0] = '\0';  // a caller shortening the out-of-range answer
    ZV_FUZZ_CHECK(std::strcmp(list.GetAt(count), " ") == 0);

    if (sep == '|') {
        const std::string full = FullJoin(list);
        CSList again;
        again.Split(full.substr(0, full.size() - 1).c_str(), '|');
        ZV_FUZZ_CHECK(again.GetCount() == count);
        for (int k = 0; k < count; ++k) ZV_FUZZ_CHECK(std::strcmp(again.GetAt(k), list.GetAt(k)) == 0);
    }
    CheckJoins(list, smallRoom);

    // Edits: texts are pieces of the line, so long, short and empty items all come up.
    for (int e = 0; e < edits; ++e) {
        const size_t from = text.empty() ? 0 : (static_cast<size_t>(e) * 977u) % text.size();
        const std::string piece = text.substr(from, static_cast<size_t>(e) * 61u);
        const int index = static_cast<int>(static_cast<size_t>(e) * 37u % (static_cast<size_t>(count) + 2)) - 1;
        switch (e % 4) {
            case 0:
                list.SetAt(piece.c_str(), index);
                break;
            case 1:
                list.Add(piece.c_str());
                break;
            case 2:
                list.SetAt(nullptr, index);
                break;
            default:
                if (char* item = list.GetAt(index)) item[std::strlen(item) / 2] = '\0';  // shortened in place
                break;
        }
    }
    CheckJoins(list, smallRoom);
    list.Clear();
    ZV_FUZZ_CHECK(list.GetCount() == 0);
    CheckJoins(list, smallRoom);
    return 0;
}
