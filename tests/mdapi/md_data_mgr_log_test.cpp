// Data manager log lines as they come back from the API log file: null
// registrations at level 1 (suppressed at level 0), and a bad port noted with
// the proxy password masked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mdapi/data/md_data_mgr.h"
#include "tests/mdapi/api_log_scope.h"

namespace {

class DataMgrLogTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { ASSERT_TRUE(log_.Open("md_data_mgr_log_test", "ZVDataMgrLogTest", GetParam())); }
    void TearDown() override { log_.Close(); }
    std::vector<std::string> Lines() const { return log_.Lines(); }
    static bool HasLine(const std::vector<std::string>& lines, const std::string& start) {
        for (const auto& l : lines)
            if (l.compare(0, start.size(), start) == 0) return true;
        return false;
    }

    CApiLogScope log_;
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
    // The refused port is a level-0 line; the null registrations are level 1.
    EXPECT_TRUE(
        HasLine(lines, "CMdDataMgr::ParseFront:$port out of range|socks5://192.0.2.1:70000/u:******@"));
    if (GetParam() == 0) {
        EXPECT_EQ(lines.size(), 1u);
        return;
    }
    EXPECT_TRUE(HasLine(lines, "CMdDataMgr::ParseFront:NULL|"));
    EXPECT_TRUE(HasLine(lines, "CMdDataMgr::ParseNameServer:NULL|"));
    EXPECT_TRUE(HasLine(lines, "CMdDataMgr::SetUserInfo:NULL|"));
    EXPECT_TRUE(
        HasLine(lines, "CMdDataMgr::ParseFront:$port out of range|socks5://192.0.2.1:70000/u:******@"));
    for (const auto& l : lines) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
}

// An address whose port is outside 0..65535 or whose host does not fit its 68-byte field (67
// characters) is refused where it is registered: nothing is stored (no front, no name server,
// no UDP setting) and one level-0 line says why. The limits pass.
TEST_P(DataMgrLogTest, AnAddressThatCannotBeUsedAsWrittenIsRefused) {
    const std::string host67(67, 'h');
    const std::string host68(68, 'h');
    struct Row {
        bool nameServer;
        std::string address;
        const char* line;  // expected level-0 line (start); nullptr: stored
    };
    const Row rows[] = {
        {false, "tcp://127.0.0.1:107537",
         "CMdDataMgr::ParseFront:$port out of range|tcp://127.0.0.1:107537|107537|"},
        {false, "tcp://127.0.0.1:-23535",
         "CMdDataMgr::ParseFront:$port out of range|tcp://127.0.0.1:-23535|-23535|"},
        {false, "tcp://127.0.0.1:65536", "CMdDataMgr::ParseFront:$port out of range|"},
        {false, "tcp://192.0.2.1:99999999999999", "CMdDataMgr::ParseFront:$port out of range|"},
        {false, "udp://0.0.0.0:70000", "CMdDataMgr::ParseFront:$port out of range|udp://0.0.0.0:70000|"},
        {false, "tcp://" + host68 + ":7000", "CMdDataMgr::ParseFront:$host too long|"},
        {false, "socks5://" + host68 + ":7000/u:pw@192.0.2.9:1080", "CMdDataMgr::ParseFront:$host too long|"},
        {true, "tcp://127.0.0.1:107537,QCT=3", "CMdDataMgr::ParseNameServer:$port out of range|"},
        {true, "tcp://127.0.0.1:-1", "CMdDataMgr::ParseNameServer:$port out of range|"},
        {true, "tcp://" + host68 + ":9000", "CMdDataMgr::ParseNameServer:$host too long|"},
        {false, "tcp://127.0.0.1:65535", nullptr},
        {false, "tcp://127.0.0.1:0", nullptr},
        {false, "tcp://" + host67 + ":7000", nullptr},
        {true, "tcp://" + host67 + ":9000", nullptr},
        {true, "tcp://127.0.0.1:65535", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.address);
        const size_t before = Lines().size();
        SMdInstanceInfoField info;
        std::memset(&info, 0, sizeof(info));
        CMdDataMgr dm(nullptr, info);
        if (r.nameServer) {
            dm.ParseNameServer(r.address.c_str());
        } else {
            dm.ParseFront(r.address.c_str());
        }
        const int stored = dm.GetFrontTable()->GetCount() + dm.GetNsTable()->GetCount() +
                           static_cast<int>(dm.GetUdpSetting().Enabled);
        const std::vector<std::string> all = Lines();
        const std::vector<std::string> lines(all.begin() + static_cast<long>(before), all.end());
        if (r.line == nullptr) {
            EXPECT_EQ(stored, 1);
            EXPECT_TRUE(lines.empty());
            if (r.nameServer) {
                EXPECT_STREQ((*dm.GetNsTable())[0]->Servers.Hosts[0].Host,
                             r.address.substr(6, r.address.rfind(':') - 6).c_str());
            } else {
                EXPECT_STREQ((*dm.GetFrontTable())[0]->Host,
                             r.address.substr(6, r.address.rfind(':') - 6).c_str());
            }
            continue;
        }
        EXPECT_EQ(stored, 0);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].compare(0, std::strlen(r.line), r.line), 0) << lines[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, DataMgrLogTest, ::testing::Values(0, 1));

}  // namespace
