// The process-wide API log (g_APILog) opened for one test in a directory and under a name of its
// own, so that neither the machine-wide slot locks nor the files meet another test's; the lines
// written since the open. Not thread-safe: the test's own thread opens, reads and closes it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/log/apilog.h"
#include "support/log/apilog_reader.h"
#include "support/log/zlg_reader.h"
#include "support/platform/platform.h"

class CApiLogScope {
  public:
    // Opens g_APILog at level in "<dirPrefix>_<process>_<n>" of the temporary directory, under
    // "<logName><process>_<n>"; false when the log did not open.
    bool Open(const char* dirPrefix, const char* logName, int level) {
        static int counter = 0;
        const std::string tag = std::to_string(plat::ProcessId()) + "_" + std::to_string(++counter);
        dir_ = std::filesystem::temp_directory_path() / (dirPrefix + ("_" + tag));
        std::filesystem::create_directories(dir_);
        name_ = logName + tag;
        if (!g_APILog.Open(dir_.string().c_str(), name_.c_str(), level, 3)) return false;
        std::vector<std::string> texts;
        ReadCurrentApiLogTexts(&texts);
        baseline_ = texts.size();  // the opening record
        return true;
    }
    void Close() {
        g_APILog.Close();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // The lines written since Open.
    std::vector<std::string> Lines() const {
        std::vector<std::string> texts;
        EXPECT_EQ(ReadCurrentApiLogTexts(&texts), zlg::kReadOk);
        if (texts.size() < baseline_) return {};
        return std::vector<std::string>(texts.begin() + static_cast<long>(baseline_), texts.end());
    }

  private:
    std::filesystem::path dir_;
    std::string name_;
    size_t baseline_ = 0;
};
