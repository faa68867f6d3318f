// The CMUTEX_ex test fixture: names of this process in a folder of its own, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/platform/platform.h"
#include "tests/support/lock_file.h"

// Names carry the pid so that test runs in parallel never share a lock (on
// Windows the names are machine-wide); the folder holds the lock files.
class CMUTEXExTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static int counter = 0;
        const std::string tag = std::to_string(plat::ProcessId()) + "_" + std::to_string(++counter);
        dir_ = (std::filesystem::temp_directory_path() / ("zvlock_test_" + tag)).string();
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string UniqueName(const char* tag) {
        return std::string("zvtest_") + tag + "_" + std::to_string(plat::ProcessId());
    }
    const char* Dir() const { return dir_.c_str(); }
    std::string dir_;
};
