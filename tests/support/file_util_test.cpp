// File helpers against a private temporary directory: the purge of old files,
// directories and path texts, serial-number files and the debug log.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/util/debug_log.h"
#include "support/util/file_purge.h"
#include "support/util/paths.h"
#include "support/util/serial_no.h"

namespace fs = std::filesystem;

namespace {

// Runs the file helpers against real files, in a randomly named directory that SetUp makes for
// each fixture test and TearDown deletes with its contents. Tests build C-string arguments by
// adding text to prefix_, which already ends in a separator, and use dir_ where a path object
// serves better. MakeFile plants files of a chosen age, a helper is called, and Has or a size
// check shows what is left on disk. The path-text test touches no files and so does without the
// fixture.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("zv_util_test_" + std::to_string(rd()) + std::to_string(rd()));
        // create_directory returns false for a directory that already exists, so a name clash ends
        // the test here instead of letting two runs share files.
        ASSERT_TRUE(fs::create_directory(dir_));
        prefix_ = dir_.string() + "/";
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        fs::remove_all(dir_, ec);
    }
    // Creates a file whose last write lies `age` seconds in the past.
    void MakeFile(const std::string& name, std::chrono::seconds age) {
        const fs::path p = dir_ / name;
        // The temporary stream is closed at the end of this statement. The order matters: a write
        // flushed after the next line would set the time back to now.
        std::ofstream(p) << "x";
        fs::last_write_time(p, fs::file_time_type::clock::now() - age);
    }
    bool Has(const std::string& name) const { return fs::exists(dir_ / name); }

    fs::path dir_;
    std::string prefix_;  // the directory with its trailing separator
};

using std::chrono::hours;

TEST_F(TempDirTest, PurgeDeletesOnlyOldFilesOfTheKind) {
    MakeFile("old1.zlg", hours(100));
    MakeFile("old2.zlg", hours(80));
    MakeFile("new.zlg", hours(1));
    MakeFile("old.txt", hours(100));
    MakeFile("old.zlg.txt", hours(100));  // does not end with the suffix
    fs::create_directory(dir_ / "sub.zlg");
    // The limit of 3 * 86400 seconds is 72 hours, so the files aged 100 and 80 hours go and the
    // one aged 1 hour stays. The result counts the deleted files.
    EXPECT_EQ(PurgeOldFiles(prefix_.c_str(), ".zlg", 3 * 86400), 2);
    EXPECT_FALSE(Has("old1.zlg"));
    EXPECT_FALSE(Has("old2.zlg"));
    EXPECT_TRUE(Has("new.zlg"));
    EXPECT_TRUE(Has("old.txt"));
    EXPECT_TRUE(Has("old.zlg.txt"));
    EXPECT_TRUE(Has("sub.zlg"));
}

TEST_F(TempDirTest, PurgeRefusals) {
    MakeFile("old.zlg", hours(100));
    // The file is far older than 60 seconds, so only the refusal of the suffix or of the zero age
    // can keep it through the calls up to the check below.
    EXPECT_EQ(PurgeOldFiles(prefix_.c_str(), "", 60), 0);
    EXPECT_EQ(PurgeOldFiles(prefix_.c_str(), nullptr, 60), 0);
    EXPECT_EQ(PurgeOldFiles(prefix_.c_str(), ".*", 60), 0);
    EXPECT_EQ(PurgeOldFiles(prefix_.c_str(), ".*zlg", 60), 0);
    EXPECT_EQ(PurgeOldFiles(prefix_.c_str(), ".zlg", 0), 0);
    PurgeOldFilesDays(prefix_.c_str(), ".zlg", 0);
    EXPECT_TRUE(Has("old.zlg"));
    const std::string longDir = prefix_ + std::string(3000, 'd') + "/";
    EXPECT_EQ(PurgeOldFiles(longDir.c_str(), ".zlg", 60), 0);
    EXPECT_EQ(PurgeOldFiles((prefix_ + "missing/").c_str(), ".zlg", 60), 0);
    // Three days are 72 hours and the file is 100 hours old. That it goes now shows that the
    // earlier calls spared it by refusing, not because it could not be deleted.
    PurgeOldFilesDays(prefix_.c_str(), ".zlg", 3);
    EXPECT_FALSE(Has("old.zlg"));
}

TEST_F(TempDirTest, MakeDirsCreatesParents) {
    const std::string deep = prefix_ + "a/b/c/";
    EXPECT_TRUE(MakeDirs(deep.c_str()));
    EXPECT_TRUE(DirectoryExists((prefix_ + "a/b/c").c_str()));
    EXPECT_TRUE(MakeDirs(deep.c_str()));  // already there
    EXPECT_FALSE(MakeDirs(""));
    EXPECT_FALSE(MakeDirs("zv_no_such_component_here"));  // relative, no parent
    EXPECT_FALSE(fs::exists("zv_no_such_component_here"));
    EXPECT_FALSE(MakeDirs((prefix_ + std::string(1100, 'x')).c_str()));
    MakeFile("file", hours(0));
    // A regular file stands where a parent directory is needed, so the call must fail.
    EXPECT_FALSE(MakeDirs((prefix_ + "file/sub").c_str()));
}

TEST_F(TempDirTest, EnsureDirectory) {
    char path[512];
    std::snprintf(path, sizeof path, "%snew", prefix_.c_str());
    // The helper adds the separator in the caller's own buffer, which is why it takes the capacity
    // and why the text is compared after the call.
    EXPECT_EQ(EnsureDirectory(path, sizeof path, nullptr), 0);
    EXPECT_EQ(std::string(path), prefix_ + "new/");
    EXPECT_TRUE(DirectoryExists(path));
    EXPECT_EQ(EnsureDirectory(path, sizeof path, nullptr), 0);  // exists, keeps one '/'
    EXPECT_EQ(std::string(path), prefix_ + "new/");

    // The result would not fit: refused, buffer unchanged.
    char small[64];
    std::snprintf(small, sizeof small, "%s", (prefix_ + "n2").c_str());
    const std::string before = small;
    // This capacity holds the text and its terminating NUL but not the added '/': a path of 40
    // characters needs 42 bytes and is given 41.
    EXPECT_EQ(EnsureDirectory(small, before.size() + 1, nullptr), -1);
    EXPECT_EQ(std::string(small), before);
    EXPECT_FALSE(fs::exists(dir_ / "n2")) << "a refused path creates nothing";

    std::snprintf(path, sizeof path, "%smissing/child", prefix_.c_str());
    // Unlike MakeDirs, this helper makes only the last level, so a missing parent is an error.
    EXPECT_EQ(EnsureDirectory(path, sizeof path, nullptr), -1);
}

TEST_F(TempDirTest, FileAndDirectoryChecks) {
    MakeFile("f.txt", hours(0));
    EXPECT_TRUE(FileExists((prefix_ + "f.txt").c_str()));
    EXPECT_FALSE(FileExists(prefix_.c_str()));
    EXPECT_FALSE(FileExists((prefix_ + "none").c_str()));
    EXPECT_TRUE(DirectoryExists(prefix_.c_str()));
    EXPECT_FALSE(DirectoryExists((prefix_ + "f.txt").c_str()));
}

TEST(PathTextTest, Parts) {
    char out[64];
    // The cut is at the last separator, so the dot in "b.c" plays no part; the next case shows
    // that a backslash counts as a separator too.
    EXPECT_STREQ(GetDirPart(out, "/a/b.c/d.zlg"), "/a/b.c/");
    EXPECT_STREQ(GetDirPart(out, "c:\\x\\y"), "c:\\x\\");
    EXPECT_STREQ(GetDirPart(out, "plain"), "");
    EXPECT_STREQ(GetFilePart(out, "/a/b.c/d.zlg"), "d.zlg");
    EXPECT_STREQ(GetFilePart(out, "plain"), "plain");
    char p[32] = "dir";
    EXPECT_STREQ(AppendBackslash(p), "dir\\");
    EXPECT_STREQ(AppendBackslash(p), "dir\\");
    char e[32] = "";
    EXPECT_STREQ(AppendBackslash(e), "\\");
    // Only one separator is taken off per call, so "dir//" keeps its first.
    char s[32] = "dir//";
    EXPECT_STREQ(StripTrailingSeparator(s), "dir/");
    char r[32] = "/a.b/log.txt";
    EXPECT_STREQ(ReplaceExtension(r, ".zlg"), "/a.b/log.zlg");
    // The only dot belongs to the directory "a.b", so the file has no extension to replace and the
    // new one is appended.
    char r2[32] = "/a.b/log";
    EXPECT_STREQ(ReplaceExtension(r2, ".zlg"), "/a.b/log.zlg");
}

TEST_F(TempDirTest, SerialNumbersAndAppends) {
    const fs::path cwd = fs::current_path();
    // The serial-number files are opened by bare names, so the working directory has to be the
    // temporary one for them to land there.
    fs::current_path(dir_);
    int v = -1;
    EXPECT_EQ(ReadSerialNo(7, 0, &v), 0);
    EXPECT_EQ(v, -1) << "no file: unchanged";
    WriteSerialNo(7, 3, 42);
    // Entry 3 is the fourth of 4 bytes each, so the file ends at (3 + 1) * 4 = 16. The skipped
    // entries read as 0, as entry 1 shows below, while entry 9 would start at byte 36, past the
    // end.
    EXPECT_EQ(fs::file_size("gateserialno7.dat"), 16u);
    ReadSerialNo(7, 3, &v);
    EXPECT_EQ(v, 42);
    ReadSerialNo(7, 1, &v);
    EXPECT_EQ(v, 0);
    v = -1;
    ReadSerialNo(7, 9, &v);
    EXPECT_EQ(v, -1) << "beyond the file: unchanged";
    WriteConnSerialNo("gw", "u1", 0, 5);
    ReadConnSerialNo("gw", "u1", 0, &v);
    EXPECT_EQ(v, 5);
    WriteConnSerialNo("../x", "u1", 0, 5);  // would leave the directory
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "SerialNo.._x_u1.conn"));
    EXPECT_FALSE(fs::exists("SerialNo../x_u1.conn"));

    EXPECT_EQ(AppendToFile("raw.bin", "ab", 2), 0);
    EXPECT_EQ(AppendToFile("raw.bin", "cd", 2), 0);
    // A negative length reports 0 like a success but adds nothing, so the size stays at 2 + 2
    // bytes.
    EXPECT_EQ(AppendToFile("raw.bin", "xx", -1), 0);
    EXPECT_EQ(fs::file_size("raw.bin"), 4u);
    // The working directory belongs to the whole process: later tests would inherit it, and some
    // systems refuse to remove a directory in use.
    fs::current_path(cwd);
}

TEST_F(TempDirTest, DebugLogLine) {
    const std::string file = prefix_ + "RuntimeError";
    DebugLog(file.c_str(), "Can not init socket", "tcp_startup.cpp", 42);
    std::ifstream in(file);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // "MM/DD hh:mm:ss FILE:... LINENO:42 -- [message]"
    ASSERT_GE(line.size(), 15u);
    EXPECT_EQ(line[2], '/');
    // The stamp takes 5 + 1 + 8 = 14 characters, so the fixed text starts at index 14. The stamp
    // changes with each run, so only its first slash is checked.
    EXPECT_EQ(line.substr(14), " FILE:tcp_startup.cpp LINENO:42 -- [Can not init socket]");
    DebugLog((prefix_ + "missing/x").c_str(), "m", "f", 1);  // cannot open: nothing happens
}

}  // namespace
