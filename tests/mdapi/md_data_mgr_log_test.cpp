// Data manager log lines as they come back from the API log file: null
// registrations at level 1 (suppressed at level 0), and a bad port noted with
// the proxy password masked.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mdapi/data/md_data_mgr.h"
#include "support/log/apilog.h"
#include "support/log/apilog_reader.h"
#include "support/log/zlg_reader.h"

namespace fs = std::filesystem;

namespace {

class DataMgrLogTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        static int counter = 0;
        const std::string tag = std::to_string(getpid()) + "_" + std::to_string(++counter);
        dir_ = fs::temp_directory_path() / ("md_data_mgr_log_test_" + tag);
        fs::create_directories(dir_);
        name_ = "ZVDataMgrLogTest" + tag;
        ASSERT_TRUE(g_APILog.Open(dir_.string().c_str(), name_.c_str(), GetParam(), 3));
        std::vector<std::string> texts;
        ReadCurrentApiLogTexts(&texts);
        baseline_ = texts.size();
    }
    void TearDown() override {
        g_APILog.Close();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> texts;
        EXPECT_EQ(ReadCurrentApiLogTexts(&texts), zlg::kReadOk);
        if (texts.size() < baseline_) return {};
        return std::vector<std::string>(texts.begin() + static_cast<long>(baseline_), texts.end());
    }
    static bool HasLine(const std::vector<std::string>& lines, const std::string& start) {
        for (const auto& l : lines)
            if (l.compare(0, start.size(), start) == 0) return true;
        return false;
    }

    fs::path dir_;
    std::string name_;
    size_t baseline_ = 0;
};

TEST_P(DataMgrLogTest, NullRegistrationAndBadPort) {
    SMdInstanceInfoField info;
    std::memset(&info, 0, sizeof(info));
    CMdDataMgr dm(nullptr, info);
    dm.ParseFront(nullptr);
    dm.ParseNameServer(nullptr);
    dm.SetUserInfo(nullptr);
    dm.ParseFront("socks5://192.0.2.1:70000/u:secret@192.0.2.9:1080");
    const std::vector<std::string> lines = Lines();
    if (GetParam() == 0) {
        EXPECT_TRUE(lines.empty());
        return;
    }
    EXPECT_TRUE(HasLine(lines, "CMdDataMgr::ParseFront:NULL|"));
    EXPECT_TRUE(HasLine(lines, "CMdDataMgr::ParseNameServer:NULL|"));
    EXPECT_TRUE(HasLine(lines, "CMdDataMgr::SetUserInfo:NULL|"));
    EXPECT_TRUE(
        HasLine(lines, "CMdDataMgr::ParseFront:$port out of range|socks5://192.0.2.1:70000/u:******@"));
    for (const auto& l : lines) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
}

INSTANTIATE_TEST_SUITE_P(Levels, DataMgrLogTest, ::testing::Values(0, 1));

}  // namespace
