// mdcli against the simulated front: the CSV header and records on standard output, a login
// refusal reported in UTF-8 on standard error with exit code 2, the password from standard
// input, and a reconnect in the middle of the stream. mdcli runs as a child program without a
// shell (testos::RunChild), on Linux and on Windows alike.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/os/test_os.h"
#include "tools/simfront/sim_front.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The fields of SZVFMarketDataField in record order.
const char* const kHeader =
    "TradingDay,InstrumentID,ExchangeID,InstrumentCode,Price1,Price2,Price3,Price4,Price5,Price6,Price7,"
    "Volume,Turnover,Quantity,Price8,Price9,Price10,Price11,Price12,Price13,UpdateTime,UpdateMillisec,"
    "BidPrice1,BidVolume1,AskPrice1,AskVolume1,BidPrice2,BidVolume2,AskPrice2,AskVolume2,BidPrice3,"
    "BidVolume3,AskPrice3,AskVolume3,BidPrice4,BidVolume4,AskPrice4,AskVolume4,BidPrice5,BidVolume5,"
    "AskPrice5,AskVolume5,AveragePrice,FeedNumber";

std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ',')) cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.push_back("");
    return cells;
}

class MdcliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mdcli(.exe) of the same build: tools/mdcli/ beside the tests' folder.
        const fs::path self(testos::ProgramPath());
        exe_ = self.parent_path().parent_path() / "tools" / "mdcli" / ("mdcli" + self.extension().string());
        if (!fs::exists(exe_)) GTEST_SKIP() << "mdcli not built: " << exe_;
        // Unique per process: other build trees may run the same test at the same time.
        dir_ = fs::path(::testing::TempDir()) /
               (std::string("mdcli_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                "_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        front_.Config().accounts["u1"] = "p1";
        ASSERT_TRUE(front_.Start());
        front_.StartFeed({/*rate_hz=*/20});
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Runs mdcli against the front with the password variable set to password (null: removed),
    // the given standard input and further arguments; keeps its standard error and exit code.
    std::vector<std::string> Run(const char* password, const std::string& input,
                                 std::vector<std::string> more,
                                 const std::function<void(size_t)>& onLine = {}) {
        std::vector<std::string> args{"-f",         "tcp://127.0.0.1:" + std::to_string(front_.Port()),
                                      "-b",         "9999",
                                      "-u",         "u1",
                                      "-d",         "30",
                                      "--flow-dir", dir_.string()};
        args.insert(args.end(), more.begin(), more.end());
        testos::ChildResult r = testos::RunChild(exe_.string(), args, {{"MDCLI_PASSWORD", password}}, input,
                                                 dir_.string(), onLine);
        code_ = r.code;
        err_ = r.err;
        return r.lines;
    }
    int ExitCode() { return code_; }
    std::string Stderr() { return err_; }

    fs::path exe_, dir_;
    simfront::SimFront front_;
    int code_ = -1;
    std::string err_;
};

TEST_F(MdcliTest, PrintsHeaderAndRecords) {
    auto lines = Run("p1", "", {"-n", "6", "cu2609", "au2612"});
    EXPECT_EQ(ExitCode(), 0) << Stderr();
    ASSERT_EQ(lines.size(), 7u) << Stderr();
    EXPECT_EQ(lines[0], kHeader);
    const auto names = SplitCsv(kHeader);
    for (size_t k = 1; k < lines.size(); ++k) {
        const auto cells = SplitCsv(lines[k]);
        ASSERT_EQ(cells.size(), names.size()) << lines[k];
        EXPECT_EQ(cells[0].size(), 8u);  // trading day
        EXPECT_TRUE(cells[1] == "cu2609" || cells[1] == "au2612") << lines[k];
        EXPECT_EQ(cells[2], "SHFE");
        EXPECT_EQ(cells[15], "") << "Price9 has no value in these lines: an empty cell";
        EXPECT_NE(cells[4], "");                                 // last price
        EXPECT_EQ(cells[20].size(), 8u);                         // HH:MM:SS
        EXPECT_EQ(lines[k].find("1.79769"), std::string::npos);  // no "no value" number
    }
    const std::string err = Stderr();
    EXPECT_NE(err.find("logged in"), std::string::npos) << err;
    EXPECT_NE(err.find("subscribed cu2609"), std::string::npos) << err;
    EXPECT_EQ(err.find("p1"), std::string::npos) << "the password must not be printed";
}

TEST_F(MdcliTest, PasswordFromStandardInputAndRefusalInUtf8) {
    auto lines = Run(nullptr, "p1\n", {"--password-stdin", "-n", "2", "cu2609"});
    EXPECT_EQ(ExitCode(), 0) << Stderr();
    EXPECT_EQ(lines.size(), 3u) << Stderr();

    lines = Run("wrong", "", {"-n", "2", "cu2609"});
    EXPECT_EQ(ExitCode(), 2);
    EXPECT_EQ(lines.size(), 1u);  // the header only
    EXPECT_NE(Stderr().find(u8"用户名或密码错误"), std::string::npos) << Stderr();

    // No password at all: refused before anything starts.
    lines = Run(nullptr, "", {"-n", "2", "cu2609"});
    EXPECT_EQ(ExitCode(), 1);
    EXPECT_TRUE(lines.empty());
}

TEST_F(MdcliTest, LogsInAgainAfterAReconnect) {
    auto lines = Run("p1", "", {"-n", "30", "cu2609"}, [&](size_t n) {
        if (n == 4) front_.DropLinks();
    });
    EXPECT_EQ(ExitCode(), 0) << Stderr();
    EXPECT_EQ(lines.size(), 31u) << Stderr();
    const std::string err = Stderr();
    EXPECT_NE(err.find("front disconnected (0x1001)"), std::string::npos) << err;
    size_t logins = 0;
    for (size_t at = err.find("logged in"); at != std::string::npos; at = err.find("logged in", at + 1))
        ++logins;
    EXPECT_EQ(logins, 2u) << err;
}

}  // namespace
