// Platform layer: files and directories, local time, clocks, random.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

#include "support/platform/platform.h"
#include "tests/os/test_os.h"

namespace {

TEST(PlatformTest, DirectoryFileStatListRemove) {
  // Process ids repeat quickly on some systems (wine): a random part keeps runs apart.
  const std::string dir = std::filesystem::temp_directory_path().string() + "/zvplat_test_" +
                          std::to_string(plat::ProcessId()) + "_" + std::to_string(plat::Random32());
  int err = 0;
  ASSERT_EQ(plat::MakeDirectory(dir.c_str(), &err), 0) << err;
  EXPECT_EQ(plat::MakeDirectory(dir.c_str(), &err), 1);
  EXPECT_EQ(plat::MakeDirectory((dir + "/no/such").c_str(), &err), -1);
  EXPECT_NE(err, 0);

  const std::string file = dir + "/a.zlg";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("12345", f);
  std::fclose(f);
  ASSERT_EQ(plat::MakeDirectory((dir + "/sub").c_str(), nullptr), 0);

  plat::FileInfo info;
  ASSERT_TRUE(plat::FileStat(file.c_str(), &info));
  EXPECT_TRUE(info.exists);
  EXPECT_TRUE(info.isRegular);
  EXPECT_EQ(info.size, 5u);
  EXPECT_GT(info.mtime, 0);
  ASSERT_TRUE(plat::FileStat((dir + "/missing").c_str(), &info));
  EXPECT_FALSE(info.exists);

  std::set<std::string> regular, dirs;
  int n = plat::ListDirectory(dir.c_str(), [&](const plat::DirEntry& e) {
    (e.isRegular ? regular : dirs).insert(e.name);
    return true;
  });
  EXPECT_EQ(n, 2);
  EXPECT_EQ(regular, std::set<std::string>{"a.zlg"});
  EXPECT_EQ(dirs, std::set<std::string>{"sub"});
  EXPECT_EQ(plat::ListDirectory((dir + "/missing").c_str(), nullptr), -1);

  EXPECT_TRUE(plat::FileRemove(file.c_str()));
  EXPECT_FALSE(plat::FileRemove(file.c_str()));
  // Empty directories (std::remove takes none on Windows).
  EXPECT_TRUE(std::filesystem::remove(dir + "/sub"));
  EXPECT_TRUE(std::filesystem::remove(dir));
}

// A file's watch fires for a deletion and a rename of the file; a watch that could not be had
// (-1) always answers true.
TEST(PlatformTest, FileWatchFiresWhenTheFileLosesItsName) {
  EXPECT_TRUE(plat::FileWatchFired(-1));
  plat::FileWatchClose(-1);
  ZV_SKIP_UNLESS_POSIX("an open file can be neither deleted nor renamed (tests/win32 covers the watch)");
  const std::string base = "/tmp/zvplat_watch_" + std::to_string(plat::ProcessId());
  for (const bool rename : {false, true}) {
    const std::string file = base + ".log";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const int watch = plat::FileWatchOpen(file.c_str());
    std::fputs("record", f);
    std::fflush(f);
    plat::FileWatchFired(watch);  // whatever came before: the change below must show
    if (rename) {
      ASSERT_EQ(std::rename(file.c_str(), (base + ".moved").c_str()), 0);
    } else {
      ASSERT_TRUE(plat::FileRemove(file.c_str()));
    }
    EXPECT_TRUE(plat::FileWatchFired(watch)) << (rename ? "rename" : "deletion");
    EXPECT_EQ(plat::FileDeleted(f), !rename);
    plat::FileWatchClose(watch);
    std::fclose(f);
    std::remove((base + ".moved").c_str());
  }
}

TEST(PlatformTest, LocalTimeAndClocks) {
  plat::LocalTimeParts t;
  ASSERT_TRUE(plat::LocalTime(plat::WallSeconds(), &t));
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  ASSERT_TRUE(plat::LocalTimeNow(&t));
  EXPECT_LT(t.millisecond, 1000);
  // Asked again in a later second, the local time is that second's, not the one seen before
  // (the wall seconds may lag the finer clock by a moment: either of two seconds will do).
  plat::SleepMs(1100);
  const int64_t wall = plat::WallSeconds();
  plat::LocalTimeParts now{}, same{}, next{};
  ASSERT_TRUE(plat::LocalTimeNow(&now));
  ASSERT_TRUE(plat::LocalTime(wall, &same));
  ASSERT_TRUE(plat::LocalTime(wall + 1, &next));
  const auto hms = [](const plat::LocalTimeParts& p) { return std::make_tuple(p.day, p.hour, p.minute, p.second); };
  EXPECT_TRUE(hms(now) == hms(same) || hms(now) == hms(next));
  const uint64_t a = plat::TickMs();
  plat::SleepMs(20);
  EXPECT_GE(plat::TickMs(), a + 20);
  char cwd[4096];
  EXPECT_TRUE(plat::CurrentDirectory(cwd, sizeof(cwd)));
  EXPECT_FALSE(plat::CurrentDirectory(cwd, 1));
}

TEST(PlatformTest, RandomIsSeedableAndBounded) {
  plat::RandomSeed(7);
  const uint32_t first = plat::Random32();
  plat::RandomSeed(7);
  EXPECT_EQ(plat::Random32(), first);
  EXPECT_EQ(plat::RandomBelow(0), 0u);
  for (int i = 0; i < 1000; ++i) EXPECT_LT(plat::RandomBelow(90), 90u);
}

}  // namespace
