// MdLineFields::Walk: where the fields of a line begin and end, at the edges of the 16-character
// blocks it scans, for long fields, many fields and bytes above 0x7F, and against a plain split
// on random lines; each line walked as a terminated text, as a room it fills without a
// terminator, and as a room with more '|' after its terminator. Each buffer is a heap block of
// exactly its size, so a read past its end shows under the address sanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mdapi/threads/md_market_line.h"

namespace {

constexpr int kFields = 64;     // fields a walk finds at most
constexpr size_t kKept = 4096;  // characters kept of a field

// The three buffers a line is walked in.
struct SBuffers {
    std::unique_ptr<char[]> terminated;  // the line and its terminator
    std::unique_ptr<char[]> full;        // the line alone, no terminator: room = its length
    std::unique_ptr<char[]> trailing;    // the line, its terminator, then kTrailing
    size_t size;
};
const char kTrailing[] = "|x|y|0123456789abcdef|z|";  // read as nothing

SBuffers Buffers(const std::string& line) {
    const size_t n = line.size();
    SBuffers b{std::unique_ptr<char[]>(new char[n + 1]), std::unique_ptr<char[]>(new char[n]),
               std::unique_ptr<char[]>(new char[n + sizeof(kTrailing)]), n};
    std::memcpy(b.terminated.get(), line.c_str(), n + 1);
    std::memcpy(b.full.get(), line.data(), n);
    std::memcpy(b.trailing.get(), line.c_str(), n + 1);
    std::memcpy(b.trailing.get() + n + 1, kTrailing, sizeof(kTrailing) - 1);
    return b;
}

// Walks the line in each buffer and calls check(fields, buffer, what) for each.
template <typename Check>
void WalkEach(const std::string& line, Check check) {
    const SBuffers b = Buffers(line);
    MdLineFields f;
    f.Walk(b.terminated.get());
    check(f, b.terminated.get(), "terminated");
    f.Walk(b.full.get(), b.size);
    check(f, b.full.get(), "full room");
    f.Walk(b.trailing.get(), b.size + sizeof(kTrailing));
    check(f, b.trailing.get(), "room with more after the terminator");
}

// Checks every index from -1 to 64 against the expected texts (" " beyond them).
void ExpectFields(const MdLineFields& f, const std::vector<std::string>& expected, const std::string& what) {
    for (int i = -1; i <= kFields; ++i) {
        const std::string want = i >= 0 && i < static_cast<int>(expected.size()) ? expected[i] : " ";
        ASSERT_EQ(f.Length(i), want.size()) << what << " field " << i;
        ASSERT_EQ(std::string(f.Begin(i), f.End(i)), want) << what << " field " << i;
    }
}

TEST(MdLineWalk, EdgesOfTheScan) {
    std::string numbered;  // "0|1|...|69|"
    std::vector<std::string> first64;
    for (int i = 0; i < 70; ++i) {
        numbered += std::to_string(i) + "|";
        if (i < 64) first64.push_back(std::to_string(i));
    }
    std::string exactly64 = "0";  // 64 fields, the last one without a closing '|'
    for (int i = 1; i < 64; ++i) exactly64 += "|" + std::to_string(i);

    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"", {" "}},
        {"|", {" ", " "}},
        {"||", {" ", " ", " "}},
        {"ab|", {"ab", " "}},
        {"|ab", {" ", "ab"}},
        {"a||b", {"a", " ", "b"}},
        {" | |x ", {" ", " ", "x "}},
        // '|' at positions 15, 16, 17 (around the end of the first block).
        {"aaaaaaaaaaaaaaa|b", {"aaaaaaaaaaaaaaa", "b"}},
        {"aaaaaaaaaaaaaaaa|b", {"aaaaaaaaaaaaaaaa", "b"}},
        {"aaaaaaaaaaaaaaaaa|b", {"aaaaaaaaaaaaaaaaa", "b"}},
        // '|' at positions 31 and 32, and lines of exactly 16 and 32 characters ending in '|'.
        {"0123456789abcdef0123456789abcde|z", {"0123456789abcdef0123456789abcde", "z"}},
        {"0123456789abcdef0123456789abcdef|z", {"0123456789abcdef0123456789abcdef", "z"}},
        {"0123456789abcde|", {"0123456789abcde", " "}},
        {"0123456789abcdef0123456789abcde|", {"0123456789abcdef0123456789abcde", " "}},
        {"||||||||||||||||||", std::vector<std::string>(19, " ")},
        // '|' at positions 63, 64, 65 (around the end of the first 64 characters), and lines
        // of 63, 64 and 65 characters.
        {std::string(63, 'c') + "|d", {std::string(63, 'c'), "d"}},
        {std::string(64, 'c') + "|d", {std::string(64, 'c'), "d"}},
        {std::string(65, 'c') + "|d", {std::string(65, 'c'), "d"}},
        {std::string(62, 'c') + "|", {std::string(62, 'c'), " "}},
        {std::string(63, 'c') + "|", {std::string(63, 'c'), " "}},
        {std::string(64, 'c') + "|", {std::string(64, 'c'), " "}},
        {std::string(40, 'c') + "|" + std::string(40, 'e') + "|" + std::string(40, 'f'),
         {std::string(40, 'c'), std::string(40, 'e'), std::string(40, 'f')}},
        // A field of 5,000 characters keeps 4,096; the next field is still found.
        {"x|" + std::string(5000, 'y') + "|z", {"x", std::string(4096, 'y'), "z"}},
        {std::string(4096, 'q'), {std::string(4096, 'q')}},
        {std::string(4097, 'q') + "|", {std::string(4096, 'q'), " "}},
        // Beyond 64 fields nothing is read; field 63 ends at its '|'.
        {numbered, first64},
        {exactly64, first64},
        {numbered.substr(0, numbered.find("63|")) + std::string(5000, 'w') + "|64|",
         [&] {
             std::vector<std::string> v(first64.begin(), first64.end() - 1);
             v.push_back(std::string(4096, 'w'));
             return v;
         }()},
        // Bytes above 0x7F: 0xFC differs from '|' (0x7C) in the top bit only.
        {"\xB0\xA1|\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC|\x80\xFF",
         {"\xB0\xA1", "\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC",
          "\x80\xFF"}},
        {"\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC|\xFC",
         {"\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC\xFC", "\xFC"}},
    };
    for (const Case& c : cases) {
        WalkEach(c.line, [&c](const MdLineFields& f, const char*, const char* how) {
            ExpectFields(f, c.fields, "line \"" + c.line.substr(0, 40) + "\" " + how);
        });
    }
    MdLineFields none;
    none.Walk(nullptr);
    ExpectFields(none, {" "}, "null line");
    none.Walk(nullptr, 10);
    ExpectFields(none, {" "}, "null room");
    none.Walk("a|b", 0);
    ExpectFields(none, {" "}, "room of 0");
    none.Walk("a|bc|d", 4);
    ExpectFields(none, {"a", "bc"}, "room ending inside the line");
}

// Offset of each field in the line (-1 for an empty one, read as a blank) and its kept length:
// a split written out plainly, one character at a time.
struct SRefField {
    long offset;
    size_t length;
};
std::vector<SRefField> ReferenceSplit(const std::string& line) {
    std::vector<SRefField> out;
    size_t start = 0;
    for (size_t i = 0; i <= line.size() && out.size() < static_cast<size_t>(kFields); ++i) {
        if (i < line.size() && line[i] != '|') continue;
        const size_t n = i - start;
        if (n == 0)
            out.push_back({-1, 1});
        else
            out.push_back({static_cast<long>(start), n < kKept ? n : kKept});
        start = i + 1;
    }
    return out;
}

TEST(MdLineWalk, RandomLinesMatchAPlainSplit) {
    std::mt19937 rng(20260105);
    // Mostly '|' and ordinary characters, with bytes above 0x7F and long fields now and then.
    auto pick = [&rng]() -> char {
        const unsigned r = rng() % 16;
        if (r < 4) return '|';
        if (r < 6) return static_cast<char>(0x80 + rng() % 0x80);
        return static_cast<char>(1 + rng() % 0x7F);  // may be '|' too
    };
    for (int round = 0; round < 3000; ++round) {
        std::string line;
        const size_t n = rng() % 8 == 0 ? rng() % 9000 : rng() % 400;
        const bool longFields = rng() % 4 == 0;
        while (line.size() < n) {
            if (longFields && rng() % 64 == 0)
                line.append(4090 + rng() % 12, 'L');
            else
                line.push_back(pick());
        }
        const std::vector<SRefField> ref = ReferenceSplit(line);
        WalkEach(line, [&](const MdLineFields& f, const char* buf, const char* how) {
            for (int i = -1; i <= kFields; ++i) {
                const bool present = i >= 0 && i < static_cast<int>(ref.size());
                const size_t len = present ? ref[i].length : 1;
                ASSERT_EQ(f.Length(i), len) << "round " << round << " " << how << " field " << i;
                ASSERT_EQ(f.End(i) - f.Begin(i), static_cast<long>(len))
                    << "round " << round << " field " << i;
                if (present && ref[i].offset >= 0) {
                    // Found in place, not copied.
                    ASSERT_EQ(f.Begin(i), buf + ref[i].offset)
                        << "round " << round << " " << how << " field " << i;
                } else {
                    ASSERT_EQ(std::string(f.Begin(i), f.End(i)), " ") << "round " << round << " field " << i;
                }
            }
        });
    }
}

}  // namespace
