// CZVLog and the ZLG reader: file layout, rotation, continuation, refusal of
// foreign or damaged files, and the purge. Everything runs in temp folders.
// Longer than most files: every case runs on the one temp-folder fixture (ZVLogTest).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/log/zlg_reader.h"
#include "support/log/zvlog.h"
#include "support/platform/platform.h"
#include "tests/os/test_os.h"
#include "tests/support/zvlog_fixture.h"

namespace fs = std::filesystem;

namespace {

// Pins the layout with numbers worked out by hand. A record takes its text plus 22 bytes: the
// opening text has 16, so the second record starts at 560 + 38 = 598, and with its 11 characters
// the data ends at 598 + 33 = 631.
TEST_F(ZVLogTest, RoundTripHeaderAndRecordOffsets) {
    CZVLog log;
    ASSERT_TRUE(OpenWriter(&log));
    ASSERT_TRUE(log.WriteText(7, "%s|%d", "ten chars", 0));  // kind argument ignored
    ASSERT_TRUE(log.Flush());
    zlg::Header mem;
    // The writer's own copy of the header supplies the key and the plain image that the bytes on
    // disk are compared with below.
    log.GetHeader(&mem);

    std::vector<zlg::Record> recs;
    zlg::Header disk;
    std::string msg;
    ASSERT_EQ(zlg::ReadAll(TodayName(0).c_str(), &recs, &disk, &msg), zlg::kReadOk) << msg;
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].offset, 560u);
    EXPECT_EQ(recs[0].data, "ZLG is opened...");
    EXPECT_EQ(recs[1].offset, 560u + 16 + 22);
    EXPECT_EQ(recs[1].kind, 0);
    EXPECT_EQ(recs[1].data, "ten chars|0");
    // The stamp is an eight digit date, a space and hh:mm:ss, 17 characters together. Other tests
    // use substr(9) to get at the time.
    EXPECT_EQ(recs[1].stamp.size(), 17u);
    EXPECT_EQ(recs[1].stamp[8], ' ');
    EXPECT_EQ(recs[1].stamp[11], ':');
    EXPECT_EQ(disk.dataEnd, 560u + 16 + 22 + 11 + 22);
    EXPECT_EQ(disk.highWater, disk.dataEnd);
    EXPECT_EQ(disk.recordCount, 2u);
    EXPECT_EQ(disk.headerSize, 560u);
    EXPECT_STREQ(disk.magic, "Zorvanta");
    EXPECT_STREQ(disk.title, "Log file");
    EXPECT_EQ(std::memcmp(disk.key, mem.key, zlg::kTextFieldSize), 0);
    // Fatal, because the lines below index the kinds.
    ASSERT_EQ(disk.kindCount, 3);
    EXPECT_EQ(disk.kinds[0].id, 0);
    EXPECT_STREQ(disk.kinds[0].name, "日志系统日志");
    EXPECT_EQ(disk.kinds[1].id, 15);
    EXPECT_STREQ(disk.kinds[1].name, "VELDO包日志");
    EXPECT_EQ(disk.kinds[2].id, 11);
    EXPECT_EQ(disk.kinds[2].enabled, 1);

    // On disk: every header byte outside the key field is the plain image XOR
    // the key; the record's length field is clear, the rest scrambled.
    std::vector<char> bytes = Bytes(TodayName(0));
    uint8_t plain[zlg::kHeaderSize];
    zlg::EncodeHeader(mem, plain);
    // The key's eleven characters repeat by position in the header, so byte 11 uses key[0] again.
    // The key field is left out because it is scrambled with something other than itself.
    for (size_t i = 0; i < zlg::kHeaderSize; ++i) {
        if (i >= zlg::kOffKey && i < zlg::kOffKey + zlg::kTextFieldSize) continue;
        ASSERT_EQ(static_cast<uint8_t>(bytes[i]), plain[i] ^ static_cast<uint8_t>(mem.key[i % 11])) << i;
    }
    // The length does not count its own two bytes: 36 for the opening record, which occupies 38.
    EXPECT_EQ(zlg::GetU16(reinterpret_cast<uint8_t*>(bytes.data()) + 560), 16 + 20);
    // The string is built with an explicit size, since the file may hold zero bytes at which a C
    // string search would stop.
    EXPECT_EQ(std::string(bytes.data(), bytes.size()).find("ZLG is opened"), std::string::npos);
    EXPECT_EQ(std::string(bytes.data(), bytes.size()).find("Zorvanta"), std::string::npos);
}

// The header as a reader that knows only the documented format sees it: the key field XOR
// the fixed constant gives the key, and the other bytes XOR that key give the header.
TEST_F(ZVLogTest, HeaderOnDiskOpensWithTheFixedConstant) {
    const char kConstant[] = "q7#Lz@9Kv";  // nine characters, the same in every file
    const uint8_t kTextKindName[] = {0xC8, 0xD5, 0xD6, 0xBE, 0xCF, 0xB5, 0xCD,
                                     0xB3, 0xC8, 0xD5, 0xD6, 0xBE, 0x00};
    CZVLog log;
    ASSERT_TRUE(OpenWriter(&log));
    ASSERT_TRUE(log.Flush());
    zlg::Header mem;
    log.GetHeader(&mem);
    const std::vector<char> raw = Bytes(TodayName(0));
    ASSERT_GE(raw.size(), 560u);
    auto at = [&](size_t i) { return static_cast<uint8_t>(raw[i]); };

    char key[12];
    for (size_t j = 0; j < 12; ++j)
        key[j] = static_cast<char>(at(28 + j) ^ static_cast<uint8_t>(kConstant[j % 9]));
    ASSERT_EQ(key[11], '\0');
    for (size_t j = 0; j < 11; ++j) {
        EXPECT_GE(key[j], ' ') << j;
        EXPECT_LE(key[j], 'y') << j;
    }
    EXPECT_EQ(std::memcmp(key, mem.key, 12), 0) << "the key the writer scrambles its records with";

    std::vector<uint8_t> plain(560);
    for (size_t i = 0; i < 560; ++i) plain[i] = at(i) ^ static_cast<uint8_t>(key[i % 11]);
    auto u16 = [&](size_t o) { return static_cast<unsigned>(plain[o] | plain[o + 1] << 8); };
    auto u32 = [&](size_t o) { return static_cast<unsigned>(u16(o) | u16(o + 2) << 16); };
    EXPECT_EQ(u16(0), 100u);
    EXPECT_EQ(u16(2), 3u);
    EXPECT_EQ(std::memcmp(&plain[4], "Zorvanta\0\0\0\0", 12), 0);
    EXPECT_EQ(std::memcmp(&plain[16], "Log file\0\0\0\0", 12), 0);
    EXPECT_EQ(u32(40), 560u);
    EXPECT_EQ(u32(44), raw.size());  // dataEnd: right after the opening record
    EXPECT_EQ(u32(48), raw.size());
    EXPECT_EQ(u32(52), 1u);
    EXPECT_EQ(u16(60), 0u);
    EXPECT_EQ(std::memcmp(&plain[62], kTextKindName, sizeof(kTextKindName)), 0);
    EXPECT_EQ(u16(60 + 23), 1u);
    EXPECT_EQ(u16(60 + 25), 15u);
    EXPECT_EQ(u16(60 + 50), 11u);
}

// A clock of the test's own: the local time the writer reads.
plat::LocalTimeParts g_fakeNow{};
// Tests move time by assigning g_fakeNow between two writes; the writer sees the new value at its
// next reading.
bool FakeClock(plat::LocalTimeParts* out) {
    *out = g_fakeNow;
    return true;
}

// The first record after midnight goes into a file of the new date with sequence 0, even when
// the evening's file had moved on to sequence 1; each record carries its own time.
TEST_F(ZVLogTest, FirstRecordAfterMidnightStartsTheNewDaysFile) {
    g_fakeNow = {2026, 1, 5, 23, 59, 59, 0, 1, 4};
    const std::string full = dirText_ + "T_20260105_0.zlg";
    { std::ofstream(full, std::ios::binary); }
    fs::resize_file(full, 2000000000);  // sparse: the evening's first file is full
    CZVLog log;
    log.SetClock(FakeClock);
    ASSERT_TRUE(OpenWriter(&log));
    // Without this starting point the sequence 0 expected after midnight would prove nothing.
    EXPECT_EQ(log.GetSequence(), 1u);
    ASSERT_TRUE(log.WriteString("evening", true));
    // Two seconds later on the next day. The writer stays open, so the change of file has to
    // happen inside WriteString.
    g_fakeNow = {2026, 1, 6, 0, 0, 1, 0, 2, 5};
    ASSERT_TRUE(log.WriteString("morning", true));
    EXPECT_EQ(log.GetSequence(), 0u);
    // Closing comes before reading so that both files are complete. It adds no record of its own,
    // otherwise back() would not find the test's texts.
    log.CloseFile();

    std::vector<zlg::Record> evening, morning;
    ASSERT_EQ(zlg::ReadAll((dirText_ + "T_20260105_1.zlg").c_str(), &evening), zlg::kReadOk);
    ASSERT_EQ(zlg::ReadAll((dirText_ + "T_20260106_0.zlg").c_str(), &morning), zlg::kReadOk);
    // Fatal, since back() on an empty vector is undefined.
    ASSERT_FALSE(evening.empty());
    ASSERT_FALSE(morning.empty());
    EXPECT_EQ(evening.back().data, "evening");
    EXPECT_EQ(evening.back().stamp.substr(9), "23:59:59");
    EXPECT_EQ(morning.back().data, "morning");
    EXPECT_EQ(morning.back().stamp.substr(9), "00:00:01");
    // The evening's text must not be carried into the new file.
    for (const zlg::Record& r : morning) EXPECT_NE(r.data, "evening");
}

// A clock that turns midnight after a number of readings (the writer reads it before every
// record).
int g_readingsBeforeMidnight = 0;
// The counter is tested before it is lowered: with 2, two readings give the evening and the third
// gives midnight. It then goes on below zero, so the clock stays on the new day.
bool MidnightClock(plat::LocalTimeParts* out) {
    *out = g_readingsBeforeMidnight-- > 0 ? plat::LocalTimeParts{2026, 1, 5, 23, 59, 59, 0, 1, 4}
                                          : plat::LocalTimeParts{2026, 1, 6, 0, 0, 0, 0, 2, 5};
    return true;
}

// Texts written together: each its own record, one after another from dataEnd, the refused
// ones dropped, and the header on disk counting exactly what the file holds; more than the
// batch buffer holds, and a midnight in the middle, change none of that.
TEST_F(ZVLogTest, TextsWrittenTogetherAreRecordsAsIfWrittenOneByOne) {
    // A count that opening cannot use up; the exact number is set once the file is open.
    g_readingsBeforeMidnight = 1 << 30;
    CZVLog log;
    log.SetClock(MidnightClock);
    // One text of the greatest accepted length and one a single byte longer, which must be refused
    // without disturbing its neighbours.
    const std::string full(10218, 'f'), tooLong(10219, 'x');
    std::vector<std::string> texts = {"a", full, tooLong, "", "z"};
    for (int i = 0; i < 8; ++i) texts.push_back(std::string(10218, static_cast<char>('0' + i)));  // 80 KB
    texts.push_back("evening");
    texts.push_back("morning");
    // The pointers are taken after the last push_back, because a growing vector moves its strings
    // and would leave earlier pointers dangling.
    std::vector<const char*> ptrs;
    for (const std::string& t : texts) ptrs.push_back(t.c_str());
    ASSERT_TRUE(OpenWriter(&log));
    // Every written text reads the clock once, the two refused ones never: "morning" is the first
    // after midnight.
    g_readingsBeforeMidnight = static_cast<int>(texts.size()) - 3;
    // Of 15 texts two are refused and 13 written. The counter stands at 12, so "evening" takes the
    // last reading of the old day and "morning" gets midnight. A reading spent on a refused text
    // would push "evening" into the new file. The result is false although the other texts are
    // written.
    EXPECT_FALSE(log.WriteStrings(ptrs.data(), ptrs.size())) << "two texts refused";
    log.CloseFile();

    std::vector<zlg::Record> evening, morning;
    zlg::Header disk;
    ASSERT_EQ(zlg::ReadAll((dirText_ + "T_20260105_0.zlg").c_str(), &evening, &disk), zlg::kReadOk);
    // The opening record and then the accepted texts in their order; the digit texts begin at
    // index 5 of the list.
    std::vector<std::string> expected = {"ZLG is opened...", "a", full, "z"};
    for (int i = 0; i < 8; ++i) expected.push_back(texts[5 + i]);
    expected.push_back("evening");
    ASSERT_EQ(evening.size(), expected.size());
    // Follows the records by text size plus 22: 560 for the opening record, 598 for "a", 621 for
    // the next one. A gap or an overlap shows at the first wrong index.
    uint32_t offset = zlg::kHeaderSize;
    for (size_t i = 0; i < evening.size(); ++i) {
        EXPECT_EQ(evening[i].data, expected[i]) << i;
        EXPECT_EQ(evening[i].offset, offset) << i;
        offset += static_cast<uint32_t>(expected[i].size() + 22);
    }
    EXPECT_EQ(disk.recordCount, expected.size());
    EXPECT_EQ(disk.dataEnd, offset);
    // The file ends where the data ends, with no spare bytes after the last record.
    EXPECT_EQ(fs::file_size(dirText_ + "T_20260105_0.zlg"), offset);
    ASSERT_EQ(zlg::ReadAll((dirText_ + "T_20260106_0.zlg").c_str(), &morning, &disk), zlg::kReadOk);
    // A file begun by a change of date holds no "ZLG is opened...", unlike one begun by Open.
    ASSERT_EQ(morning.size(), 1u);
    EXPECT_EQ(morning[0].data, "morning");
    EXPECT_EQ(morning[0].stamp.substr(9), "00:00:00");
    EXPECT_EQ(disk.recordCount, 1u);
}

// A text of 10218 bytes makes a record of 10240 with the 22 bytes around it. One byte more is
// dropped whole, not shortened, and an empty text is refused as well.
TEST_F(ZVLogTest, LongestTextKeptFirstTooLongDropped) {
    CZVLog log;
    ASSERT_TRUE(OpenWriter(&log));
    std::string longest(10218, 'a'), tooLong(10219, 'b');
    EXPECT_TRUE(log.WriteString(longest.c_str(), true));
    EXPECT_FALSE(log.WriteString(tooLong.c_str(), true));
    // The formatted path keeps the same limit: the text counts after formatting, not the short
    // format string.
    EXPECT_FALSE(log.WriteText(0, "%s", tooLong.c_str()));
    EXPECT_FALSE(log.WriteString("", true));
    std::vector<std::string> texts;
    ASSERT_EQ(zlg::ReadTexts(TodayName(0).c_str(), &texts), zlg::kReadOk);
    // The opening record and the longest text; the three refused writes left no trace.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], longest);
}

TEST_F(ZVLogTest, ReopenContinuesWithKeyAndCounters) {
    // Declared outside the block so that the key outlives the first writer.
    zlg::Header first;
    {
        CZVLog log;
        ASSERT_TRUE(OpenWriter(&log));
        ASSERT_TRUE(log.WriteString("before", true));
        log.GetHeader(&first);
    }  // the destructor closes the file
    CZVLog again;
    ASSERT_TRUE(OpenWriter(&again));
    ASSERT_TRUE(again.WriteString("after", true));
    zlg::Header second;
    again.GetHeader(&second);
    // The key must be taken over from the file, because the records already there are scrambled
    // with it.
    EXPECT_EQ(std::memcmp(first.key, second.key, zlg::kTextFieldSize), 0);
    EXPECT_EQ(again.GetSequence(), 0u);
    std::vector<std::string> texts;
    zlg::Header disk;
    std::vector<zlg::Record> recs;
    ASSERT_EQ(zlg::ReadAll(TodayName(0).c_str(), &recs, &disk), zlg::kReadOk);
    // Each open adds its own opening record, so two sessions with one text each make four.
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[1].data, "before");
    EXPECT_EQ(recs[2].data, "ZLG is opened...");
    EXPECT_EQ(recs[3].data, "after");
    EXPECT_EQ(disk.recordCount, 4u);
}

// The limit is checked before a record is written, not for what it would become. With dataEnd at
// the limit less 10, the 38 bytes of the opening record still go into file 0 and end 28 past the
// limit; the following record finds the file full.
TEST_F(ZVLogTest, FullDataEndRotatesToNextSequenceWithSameKey) {
    // A sparse file whose intact header says the data ends just below the
    // limit: it is continued, then the next record goes to sequence 1.
    {
        CZVLog log;
        ASSERT_TRUE(OpenWriter(&log));
    }
    const uint32_t nearEnd = zlg::kRotateSize - 10;
    // The limit is written out again because a lambda that captures nearEnd would not convert to
    // the plain function pointer PatchHeader takes.
    PatchHeader(TodayName(0), [](zlg::Header* h) { h->dataEnd = h->highWater = zlg::kRotateSize - 10; });
    // The file must reach as far as its header claims, or the writer would treat it as damaged and
    // pass over it.
    fs::resize_file(TodayName(0), nearEnd);

    CZVLog log;
    ASSERT_TRUE(OpenWriter(&log));  // "ZLG is opened..." goes past the limit
    EXPECT_EQ(log.GetSequence(), 0u);
    zlg::Header before;
    log.GetHeader(&before);
    EXPECT_GE(before.dataEnd, zlg::kRotateSize);
    ASSERT_TRUE(log.WriteString("next file", true));
    EXPECT_EQ(log.GetSequence(), 1u);

    std::vector<zlg::Record> recs;
    zlg::Header disk;
    ASSERT_EQ(zlg::ReadAll(TodayName(1).c_str(), &recs, &disk), zlg::kReadOk);
    // Moving on to the next sequence writes no opening record, so the new file starts directly
    // with the text.
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].offset, 560u);
    EXPECT_EQ(recs[0].data, "next file");
    EXPECT_EQ(disk.recordCount, 1u);
    // Key and kinds go along into the new file.
    EXPECT_EQ(std::memcmp(disk.key, before.key, zlg::kTextFieldSize), 0);
    EXPECT_EQ(disk.kindCount, 3);
}

TEST_F(ZVLogTest, FileOfRotateSizeIsSkippedWhenOpening) {
    { std::ofstream touch(TodayName(0), std::ios::binary); }
    // Exactly the limit, the smallest size that counts as full.
    fs::resize_file(TodayName(0), zlg::kRotateSize);
    CZVLog log;
    ASSERT_TRUE(OpenWriter(&log));
    EXPECT_EQ(log.GetSequence(), 1u);
    // The unchanged size shows that the writer added nothing to the file it passed over.
    EXPECT_EQ(fs::file_size(TodayName(0)), zlg::kRotateSize);
    EXPECT_TRUE(fs::exists(TodayName(1)));
}

// Files of today's name that are no intact ZLG file stay byte for byte.
TEST_F(ZVLogTest, DamagedOrForeignFileOfTodaysNameIsLeftAlone) {
    struct Case {
        const char* what;
        void (*patch)(zlg::Header*);
        size_t cutTo;  // 0: keep the size
    };
    const Case cases[] = {
        {"dataEnd below the header", [](zlg::Header* h) { h->dataEnd = 100; }, 0},
        {"dataEnd beyond the file", [](zlg::Header* h) { h->dataEnd = h->highWater = 90000; }, 0},
        {"highWater below dataEnd",
         [](zlg::Header* h) {
             h->highWater = 560;
             h->dataEnd = 600;
         },
         0},
        {"kindCount above 20", [](zlg::Header* h) { h->kindCount = 21; }, 0},
        {"wrong title", [](zlg::Header* h) { std::memcpy(h->title, "Other!", 7); }, 0},
        {"header size", [](zlg::Header* h) { h->headerSize = 600; }, 0},
        // A header cut short is taken over (zvlog_disk_test.cpp); past the header, a cut is damage.
        {"cut inside the first record", [](zlg::Header*) {}, 570},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        {
            CZVLog log;
            ASSERT_TRUE(OpenWriter(&log));
            ASSERT_TRUE(log.WriteString("someone's data", true));
        }
        PatchHeader(TodayName(0), c.patch);
        if (c.cutTo != 0) fs::resize_file(TodayName(0), c.cutTo);
        std::vector<char> before = Bytes(TodayName(0));
        CZVLog log;
        ASSERT_TRUE(OpenWriter(&log));
        ASSERT_TRUE(log.WriteString("mine", true));
        EXPECT_EQ(log.GetSequence(), 1u);
        EXPECT_EQ(Bytes(TodayName(0)), before);
    }
    // Plain text and a directory of that name.
    TearDown();
    SetUp();
    std::vector<char> text(2000, 'x');
    WriteBytes(TodayName(0), text);
    fs::create_directories(TodayName(1));
    CZVLog log;
    ASSERT_TRUE(OpenWriter(&log));
    EXPECT_EQ(log.GetSequence(), 2u);
    EXPECT_EQ(Bytes(TodayName(0)), text);
    EXPECT_TRUE(fs::is_directory(TodayName(1)));
}

// A shortened path would put logs in a folder nobody asked for, so the call fails, leaves a
// message, and a later Open fails too.
TEST_F(ZVLogTest, DirectoryTooLongIsRefusedNotCut) {
    CZVLog log;
    std::string longDir = dirText_ + std::string(240, 'd');
    EXPECT_FALSE(log.SetFileNames(longDir.c_str(), "T_", ".zlg"));
    char err[CZVLog::kErrorSize];
    log.GetLastError(err, sizeof(err));
    EXPECT_NE(std::strstr(err, "too long"), nullptr) << err;
    EXPECT_FALSE(log.Open(nullptr));
    // No folder with a cut name was created on the way.
    EXPECT_TRUE(fs::is_empty(dir_));
    // The limit holds for the prefix too, here with a folder that was accepted elsewhere.
    EXPECT_FALSE(log.SetFileNames(dirText_.c_str(), std::string(50, 'p').c_str(), ".zlg"));
}

// NormalizeDir works in the caller's buffer and adds a slash unless the text already ends in a
// slash or backslash; an empty text becomes "./".
TEST_F(ZVLogTest, EmptyDirectoryMeansCurrentAndNormalizing) {
    char buf[CZVLog::kPathSize];
    const std::pair<const char*, const char*> cases[] = {
        {"", "./"}, {"a", "a/"}, {"a/", "a/"}, {"a\\", "a\\"}};
    for (const auto& c : cases) {
        std::snprintf(buf, sizeof(buf), "%s", c.first);
        ASSERT_TRUE(CZVLog::NormalizeDir(buf, sizeof(buf)));
        EXPECT_STREQ(buf, c.second);
    }
    // Two characters and the terminator fill the array, so the slash has no room and the call must
    // fail.
    char tiny[3] = "ab";
    EXPECT_FALSE(CZVLog::NormalizeDir(tiny, sizeof(tiny)));
    // None of the three levels exists yet; MakeDirs has to create them one below the other.
    std::string nested = dirText_ + "x/y/z";
    std::snprintf(buf, sizeof(buf), "%s", nested.c_str());
    EXPECT_TRUE(CZVLog::MakeDirs(buf, sizeof(buf)));
    EXPECT_TRUE(fs::is_directory(nested));
}

TEST_F(ZVLogTest, PurgeDeletesOnlyOldFilesOfThisLog) {
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 10);
    // A purgeable name has the log's prefix, a date, a sequence and the extension, and may carry a
    // further part such as "00_" before the date. The first, second and last names fit; the others
    // differ in prefix, in the missing date or in the extension.
    const char* names[] = {"T_20200101_0.zlg", "T_00_20200101_3.zlg", "other_20200101_0.zlg",
                           "T_notes.zlg",      "T_20200101_0.txt",    "T_20200102_0.zlg"};
    for (const char* n : names) {
        // The temporary stream closes at the end of the statement, so the time set next is not
        // renewed by a late write.
        std::ofstream(dirText_ + n) << "x";
        fs::last_write_time(dirText_ + n, old);
    }
    // A directory with a fitting name must survive, as the purge is for files.
    fs::create_directories(dirText_ + "T_20200103_0.zlg");
    // Windows' runtime cannot set a directory's time: there it stays recent, kept either way.
    std::error_code ec;
    fs::last_write_time(dirText_ + "T_20200103_0.zlg", old, ec);
    std::ofstream(dirText_ + "T_20990101_0.zlg") << "recent";

    CZVLog log;
    ASSERT_TRUE(OpenWriter(&log));
    // Zero deletes nothing instead of everything, although old files are present.
    EXPECT_EQ(log.PurgeOldFiles(0), 0);
    // The result is the number of files deleted, the three fitting names.
    EXPECT_EQ(log.PurgeOldFiles(3), 3);
    EXPECT_FALSE(fs::exists(dirText_ + "T_20200101_0.zlg"));
    EXPECT_FALSE(fs::exists(dirText_ + "T_00_20200101_3.zlg"));
    EXPECT_FALSE(fs::exists(dirText_ + "T_20200102_0.zlg"));
    EXPECT_TRUE(fs::exists(dirText_ + "other_20200101_0.zlg"));
    EXPECT_TRUE(fs::exists(dirText_ + "T_notes.zlg"));
    EXPECT_TRUE(fs::exists(dirText_ + "T_20200101_0.txt"));
    EXPECT_TRUE(fs::is_directory(dirText_ + "T_20200103_0.zlg"));
    EXPECT_TRUE(fs::exists(dirText_ + "T_20990101_0.zlg"));
    EXPECT_TRUE(fs::exists(TodayName(0)));
}

// Deleted under the writer, the file is made anew for the next record, whether the texts after
// the deletion are written one by one or together.
TEST_F(ZVLogTest, FileDeletedWhileWritingIsReopened) {
    ZV_SKIP_UNLESS_POSIX("deletes a file that is open for writing, which Windows refuses");
    // Both ways of writing have to notice the loss on their own.
    for (bool together : {false, true}) {
        CZVLog log;
        ASSERT_TRUE(OpenWriter(&log));
        ASSERT_TRUE(log.WriteString("lost", true));
        // On POSIX the open file lives on without a name, so writes to it would succeed and be
        // lost; the writer has to find out that the name is gone.
        fs::remove(TodayName(0));
        const char* texts[] = {"kept", "also kept"};
        if (together) {
            ASSERT_TRUE(log.WriteStrings(texts, 2));
        } else {
            for (const char* t : texts) ASSERT_TRUE(log.WriteString(t, true));
        }
        std::vector<std::string> read;
        ASSERT_EQ(zlg::ReadTexts(TodayName(0).c_str(), &read), zlg::kReadOk);
        // The file made anew has no opening record. The parentheses keep the commas of the list
        // from splitting the macro's arguments.
        EXPECT_EQ(read, (std::vector<std::string>{"kept", "also kept"})) << together;
        log.CloseFile();
        // Clears the way for the second round, whose writer would otherwise continue this file and
        // find the two texts already in it.
        fs::remove(TodayName(0));
    }
}

TEST_F(ZVLogTest, AddKindRules) {
    CZVLog log;
    // Kind 0 is there from the start; adding it again with the same name succeeds and takes no new
    // place.
    EXPECT_TRUE(log.AddKind(0, "日志系统日志"));
    // An id in use is not renamed.
    EXPECT_FALSE(log.AddKind(0, "another"));
    // Read as a signed 16 bit number this id is below zero.
    EXPECT_FALSE(log.AddKind(0x8000, "negative"));
    // The name has 21 bytes, one more than its field holds beside the terminator.
    EXPECT_FALSE(log.AddKind(40, std::string(21, 'n').c_str()));
    // Ids 100 to 116 are 17 kinds; with the three built in they fill the table of 20, so the next
    // one is refused.
    for (unsigned short id = 100; id < 117; ++id) EXPECT_TRUE(log.AddKind(id, "k")) << id;
    EXPECT_FALSE(log.AddKind(200, "21st"));
    zlg::Header h;
    log.GetHeader(&h);
    EXPECT_EQ(h.kindCount, 20);
}

TEST_F(ZVLogTest, DataAndPackRecords) {
    CZVLog log;
    ASSERT_TRUE(OpenWriter(&log));
    const char head[50] = "head";
    // The zero in the middle shows that the data is taken by length and not as a C string.
    const char body[3] = {1, 0, 2};
    // Without an id the record gets kind 11, checked below.
    EXPECT_TRUE(log.WriteData(body, 3));
    EXPECT_TRUE(log.WriteData(42, body, 3));
    EXPECT_FALSE(log.WriteData(0x8001, body, 3));
    EXPECT_TRUE(log.WritePack(body, 3, head));
    // With the 50 byte head this would be 10239 bytes, more than a record takes. The array has 3
    // bytes, so the refusal has to come before anything is copied.
    EXPECT_FALSE(log.WritePack(body, 10189, head));
    EXPECT_FALSE(log.WriteData(body, 0));
    ASSERT_TRUE(log.Flush());
    std::vector<zlg::Record> recs;
    zlg::Header disk;
    ASSERT_EQ(zlg::ReadAll(TodayName(0).c_str(), &recs, &disk), zlg::kReadOk);
    // The opening record and the three accepted writes.
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[1].kind, 11);
    EXPECT_EQ(recs[1].data, std::string(body, 3));
    EXPECT_EQ(recs[2].kind, 42);
    EXPECT_EQ(recs[3].kind, 15);
    // Head and body are stored as one piece, 50 + 3 bytes, with the body starting at 50.
    EXPECT_EQ(recs[3].data.size(), 53u);
    EXPECT_EQ(recs[3].data.substr(50), std::string(body, 3));
    EXPECT_EQ(disk.packCount, 1u);
    EXPECT_EQ(disk.recordCount, 4u);
    log.SetEnabled(false);
    // While disabled, a write reports success and stores nothing.
    EXPECT_TRUE(log.WriteString("off", true));
    log.CloseAndReset();
    // Enabled again so that the refusal below comes from the closed file and not from the switch.
    log.SetEnabled(true);
    EXPECT_FALSE(log.WriteString("closed", true));  // no file any more
    std::vector<std::string> texts;
    ASSERT_EQ(zlg::ReadTexts(TodayName(0).c_str(), &texts), zlg::kReadOk);
    // ReadTexts leaves out the data and pack records, so the opening text is the last one it
    // returns.
    EXPECT_EQ(texts.back(), "ZLG is opened...");  // disabled: no closing record either
}

TEST_F(ZVLogTest, ReadModeChecksAndWritesNothing) {
    {
        CZVLog log;
        ASSERT_TRUE(OpenWriter(&log));
    }
    std::vector<char> before = Bytes(TodayName(0));
    CZVLog reader;
    ASSERT_TRUE(reader.Open(TodayName(0).c_str()));
    EXPECT_EQ(reader.GetMode(), CZVLog::kModeRead);
    // In read mode a write reports success but is discarded; the byte comparison below proves it.
    EXPECT_TRUE(reader.WriteText(0, "%s", "ignored"));
    reader.CloseFile();
    EXPECT_EQ(Bytes(TodayName(0)), before);

    // 700 bytes are enough for a header, so the refusal rests on the content.
    WriteBytes(dirText_ + "plain.txt", std::vector<char>(700, 'q'));
    CZVLog other;
    EXPECT_FALSE(other.Open((dirText_ + "plain.txt").c_str()));
    // A failed open leaves no mode behind, and writing then fails instead of being ignored.
    EXPECT_EQ(other.GetMode(), CZVLog::kModeNone);
    EXPECT_FALSE(other.WriteText(0, "%s", "x"));
}

TEST_F(ZVLogTest, ReaderReportsForeignAndCutFiles) {
    {
        CZVLog log;
        ASSERT_TRUE(OpenWriter(&log));
        ASSERT_TRUE(log.WriteString("one", true));
        ASSERT_TRUE(log.WriteString("two", true));
    }
    std::vector<zlg::Record> recs;
    std::string msg;
    const std::string cut = dirText_ + "cut.zlg";
    std::vector<char> bytes = Bytes(TodayName(0));
    // Two bytes less damage the last record alone. The reader reports the cut and still hands over
    // the records before it.
    bytes.resize(bytes.size() - 2);
    WriteBytes(cut, bytes);
    EXPECT_EQ(zlg::ReadAll(cut.c_str(), &recs, nullptr, &msg), zlg::kReadCutShort);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].data, "one");
    EXPECT_NE(msg.find("cut short"), std::string::npos) << msg;

    // One file shorter than a header and one longer; both are reported as foreign, not as cut
    // short.
    WriteBytes(cut, std::vector<char>(100, 'z'));
    EXPECT_EQ(zlg::ReadAll(cut.c_str(), &recs, nullptr, &msg), zlg::kReadNotZlg);
    WriteBytes(cut, std::vector<char>(900, 'z'));
    EXPECT_EQ(zlg::ReadAll(cut.c_str(), &recs, nullptr, &msg), zlg::kReadNotZlg);
    EXPECT_EQ(zlg::ReadAll((dirText_ + "missing.zlg").c_str(), &recs), zlg::kReadNoFile);

    std::string utf8;
    EXPECT_TRUE(zlg::GbkToUtf8("日志", &utf8));
    // Three UTF-8 bytes for each of the two characters.
    EXPECT_EQ(utf8, "\xE6\x97\xA5\xE5\xBF\x97");
}

}  // namespace

namespace {

// Scrambling cycles through the key's characters from the buffer's first byte, for every key
// length and at every length of text (the word-wide walk and its tail): zero bytes come out as
// the key repeated, and scrambling twice gives the text back.
TEST(ZlgFormat, ScrambleCyclesTheKeyOverEveryLength) {
    // The last is cut to its first 11 characters.
    const char* const keys[] = {"K", "Zv", "a1b2c3", "0123456789A", "0123456789ABCDEF"};
    for (const char* key : keys) {
        const size_t keyLen = std::min(std::strlen(key), zlg::kKeyChars);
        for (size_t len = 0; len <= 300; ++len) {
            std::vector<uint8_t> zeros(len, 0);
            zlg::XorScramble(zeros.data(), len, key);
            for (size_t i = 0; i < len; ++i)
                ASSERT_EQ(zeros[i], static_cast<uint8_t>(key[i % keyLen])) << key << " " << len << " " << i;
            std::vector<uint8_t> text(len);
            for (size_t i = 0; i < len; ++i) text[i] = static_cast<uint8_t>(i * 7 + 3);
            std::vector<uint8_t> twice = text;
            zlg::XorScramble(twice.data(), len, key);
            zlg::XorScramble(twice.data(), len, key);
            ASSERT_EQ(twice, text) << key << " " << len;
        }
    }
    uint8_t one[3] = {1, 2, 3};
    zlg::XorScramble(one, sizeof(one), "");  // an empty key changes nothing
    EXPECT_EQ(one[0] + one[1] + one[2], 6);
}

}  // namespace
