// The API log test fixture: a log of its own name in a directory of its own
// (which holds its slot lock files too), removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/log/apilog.h"
#include "support/log/zlg_reader.h"
#include "support/platform/platform.h"

class APILogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static int counter = 0;
        std::string tag = std::to_string(plat::ProcessId()) + "_" + std::to_string(++counter);
        dir_ = std::filesystem::temp_directory_path() / ("apilog_test_" + tag);
        std::filesystem::create_directories(dir_);
        // A name of its own keeps the slots apart from other tests and real
        // logs where the locks are machine-wide (Windows' named mutexes).
        name_ = "ZVTestLog" + tag;
    }
    void TearDown() override {
        log_.Close();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);  // the slot lock files with it
    }

    bool Open(int level) { return log_.Open(dir_.string().c_str(), name_.c_str(), level, 3); }

    // The texts of the log's current file.
    std::vector<std::string> Texts() {
        char path[CZVLog::kPathSize];
        EXPECT_TRUE(log_.GetFilePath(path, sizeof(path)));
        std::vector<std::string> texts;
        EXPECT_EQ(zlg::ReadTexts(path, &texts), zlg::kReadOk);
        return texts;
    }

    std::string LastText() {
        std::vector<std::string> t = Texts();
        return t.empty() ? std::string() : t.back();
    }

    std::filesystem::path dir_;
    std::string name_;
    CAPILog log_;
};
