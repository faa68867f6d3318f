// Transport binding without a front: key-seed folding, error texts, the version block, the
// push-line walk, the server record, the request gate before a login, initialisation and the
// "Yet" lines of stopped connections.
#include "mdapi/binding/md_binding.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mdapi/protocol/line_sender.h"
#include "support/log/apilog.h"
#include "support/log/apilog_reader.h"
#include "support/platform/net.h"
#include "transport/connection/qrx_socket.h"
#include "transport/utils/tcp.h"
#include "transport/zvi/zvi_api.h"

namespace fs = std::filesystem;

namespace {

// Opens the API log in a directory of its own for the test's lifetime.
class CLogScope {
  public:
    explicit CLogScope(const std::string& tag, int level = 3) {
        static int counter = 0;
        const std::string unique = std::to_string(getpid()) + "_" + std::to_string(++counter);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("md_binding_test_" + tag + "_" + (info != nullptr ? std::string(info->name()) : std::string("x")) + "_" +
                unique);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A log name of its own: the slot locks of a name are shared by every process of the user,
        // and other test processes and real logs may hold all of the library's own.
        name_ = "ZVBindingTest" + unique;
        ok_ = g_APILog.Open(dir_.string().c_str(), name_.c_str(), level, 3);
    }
    ~CLogScope() {
        g_APILog.Close();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    bool ok() const { return ok_; }
    std::vector<std::string> Texts() {
        std::vector<std::string> t;
        ReadCurrentApiLogTexts(&t);
        return t;
    }
    bool Has(const std::string& needle) {
        for (const std::string& t : Texts()) {
            if (t.find(needle) != std::string::npos) return true;
        }
        return false;
    }

  private:
    fs::path dir_;
    std::string name_;
    bool ok_ = false;
};

// The seed byte i is the XOR of the text's tail from i mod L.
std::vector<uint8_t> Expected(const std::string& text, int n) {
    std::vector<uint8_t> out(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        for (size_t k = static_cast<size_t>(i) % text.size(); k < text.size(); ++k) out[i] ^= static_cast<uint8_t>(text[k]);
    }
    return out;
}

TEST(MdBindingTest, FoldKeySeedIsTheXorOfEachTail) {
    for (const std::string text : {"A", "AB", "岑沃泰模拟期货有限公司", "a-long-broker-name-longer-than-24-bytes"}) {
        uint8_t seed[kMdSeedSize] = {0};
        FoldKeySeed(text.c_str(), seed, kMdSeedSize);
        EXPECT_EQ(std::vector<uint8_t>(seed, seed + kMdSeedSize), Expected(text, kMdSeedSize)) << text;
    }
    uint8_t two[kMdSeedSize] = {0};
    FoldKeySeed("AB", two, kMdSeedSize);
    EXPECT_EQ(two[0], 'A' ^ 'B');
    EXPECT_EQ(two[1], 'B');
    EXPECT_EQ(two[2], 'A' ^ 'B');
}

TEST(MdBindingTest, FoldKeySeedOfAnEmptyOrNullTextLeavesTheSeedZero) {
    uint8_t seed[kMdSeedSize] = {0};
    FoldKeySeed("", seed, kMdSeedSize);
    FoldKeySeed(nullptr, seed, kMdSeedSize);
    FoldKeySeed("x", seed, 0);
    for (uint8_t b : seed) EXPECT_EQ(b, 0);
}

TEST(MdBindingTest, ApiErrorTexts) {
    struct Row {
        int code;
        const char* utf8;
    };
    const Row rows[] = {{-3001, "[ZVF]客户号校验失败."},     {-3003, "[ZVF]订阅行情失败."},
                        {-3004, "[ZVF]注销行情失败."},       {-3005, "[ZVF]订阅行情个数超限."},
                        {-3007, "[ZVF]超出流控."}};
    for (const Row& r : rows) {
        char buf[1024];
        EXPECT_EQ(GetApiErrorText(r.code, buf, sizeof(buf)), r.code);
        EXPECT_STREQ(buf, r.utf8) << r.code;  // the literal is GBK here as well
    }
    char small[6];
    GetApiErrorText(-3001, small, sizeof(small));
    EXPECT_STREQ(small, "[ZVF]");
    char buf[1024];
    char expected[1024];
    ZVI_GetErrorMsg_MDV3N(-2, expected, sizeof(expected));
    EXPECT_EQ(GetApiErrorText(-2, buf, sizeof(buf)), -2);
    EXPECT_STREQ(buf, expected);
    EXPECT_EQ(std::strncmp(buf, "[ZVI]", 5), 0);
}

ZVIVersionInfo Block(const char* version, const std::vector<std::string>& entries) {
    ZVIVersionInfo v;
    std::memset(&v, 0, sizeof(v));
    std::strncpy(v.version, version, sizeof(v.version) - 1);
    size_t at = 0;
    for (const std::string& e : entries) {
        std::memcpy(v.entries + at, e.data(), e.size());
        at += e.size() + 1;
    }
    return v;
}

TEST(MdBindingTest, VersionBlockTable) {
    struct Row {
        const char* version;
        std::vector<std::string> entries;
        bool ipv6;
        const char* text;
    };
    const Row rows[] = {
        {"2.0.2014.531", {"TimeOut=15000"}, true, ""},
        {"1.8.2019.731", {}, true, ""},
        {"1.8.2019.73", {}, false, ""},
        {"1.7.9", {"TimeOut=1", "IPV6=[fe80::1]", "IPV6=[::2]"}, false, "fe80::1"},
        {"1.9", {"Server[0]=[1.2.3.4][5]", "IPV6=[::1"}, true, "::1"},
    };
    for (const Row& r : rows) {
        ZVIVersionInfo v = Block(r.version, r.entries);
        bool ipv6 = !r.ipv6;
        char text[68] = "junk";
        MdReadVersionBlock(&v, &ipv6, text, sizeof(text));
        EXPECT_EQ(ipv6, r.ipv6) << r.version;
        EXPECT_STREQ(text, r.text) << r.version;
    }
}

TEST(MdBindingTest, VersionBlockWalkStaysInsideTheBlock) {
    ZVIVersionInfo v;
    std::memset(&v, 'x', sizeof(v));  // no terminator anywhere
    bool ipv6 = false;
    char text[68];
    MdReadVersionBlock(&v, &ipv6, text, sizeof(text));
    EXPECT_STREQ(text, "");
    // An IPv6 entry that runs to the very end of the block is cut at the block's end.
    std::memset(v.entries, 'f', sizeof(v.entries));
    std::memcpy(v.entries, "IPV6=[", 6);
    MdReadVersionBlock(&v, &ipv6, text, sizeof(text));
    EXPECT_EQ(std::strlen(text), 67u);
}

TEST(MdBindingTest, PushLinesAreLoggedOneByOneWithinTheBuffer) {
    CLogScope log("push");
    ASSERT_TRUE(log.ok());
    const char two[] = "B|||16001|a|\0B|||16006|b|\0";
    EXPECT_EQ(MdLogPushLines(7, two, sizeof(two) - 1, sizeof(two)), 2);
    // Logged lines show each empty field as one blank.
    EXPECT_TRUE(log.Has("[7]B| | |16001|a|"));
    EXPECT_TRUE(log.Has("[7]B| | |16006|b|"));
    // A length beyond the buffer and a last line without NUL read only the buffer.
    const char cut[5] = {'B', '|', 'x', 'y', 'z'};
    EXPECT_EQ(MdLogPushLines(8, cut, 100000, sizeof(cut)), 1);
    EXPECT_TRUE(log.Has("[8]B|xyz"));
}

TEST(MdBindingTest, FillServerInfoRepeatsTheFront) {
    ZVIServerInfo rec;
    std::memset(&rec, 0x55, sizeof(rec));
    // 31 characters: more than the 19 of older builds, kept whole.
    FillServerInfo(&rec, "md-front1.example-futures.com", 4100, true);
    EXPECT_EQ(rec.currentIndex, 0);
    for (const ZVIServerAddr& a : rec.servers) {
        EXPECT_STREQ(a.ip, "md-front1.example-futures.com");
        EXPECT_EQ(a.port, 4100);
    }
    EXPECT_EQ(rec.proxyType, 0);
    EXPECT_STREQ(rec.proxyPassword, "");
    FillServerInfo(&rec, "h", 1, false);
    EXPECT_STREQ(rec.servers[1].ip, "");
}

// The transport initialised through the binding, cleaned up at the end.
class MdBindingInitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(log_.ok());
        ASSERT_EQ(MdInitSystem(1, nullptr), 0);
    }
    void TearDown() override { EXPECT_EQ(MdCleanUp(), 0); }
    CLogScope log_{"init"};
};

TEST_F(MdBindingInitTest, InitFillsTheTerminalIdentity) {
    EXPECT_TRUE(log_.Has("ZVI_InitSystem_MDV3N success"));
    EXPECT_TRUE(log_.Has("CheckDLLVer ver="));
    EXPECT_EQ(std::strlen(g_TerminalMAC), 12u);
    EXPECT_NE(g_TerminalIP[0], '\0');
    EXPECT_STREQ(g_IPv6Text, "");
    // A second initialisation is refused by the transport and logged.
    EXPECT_NE(MdInitSystem(1, nullptr), 0);
    EXPECT_TRUE(log_.Has("ZVI_InitSystem_MDV3N error:"));
}

// A 67-character name, as much as a front address holds, looked up whole (a name service stand-in
// knows only this name); a longer one is refused and said once in the API log.
const char kLongHost[] = "md-front1.zone-a.datacentre-one.example-futures-exchange-groups.com";
int ResolveLongHostOnly(const char* host, std::uint32_t* ip) {
    return std::strcmp(host, kLongHost) == 0 && plat::ParseIPv4("127.0.0.1", ip) ? 0 : plat::kWsaHostNotFound;
}

TEST_F(MdBindingInitTest, LongHostNamesReachTheTransportWhole) {
    ASSERT_EQ(std::strlen(kLongHost), 67u);
    CTcpSocket listener;
    std::uint16_t port = 0;
    ASSERT_TRUE(listener.Create() && listener.Listen(0, "127.0.0.1", 4) && listener.GetSockName(nullptr, &port));
    const ZviHostResolver before = ZviSetHostResolver(ResolveLongHostOnly);
    ASSERT_EQ(MdStartConnect(300), 0);
    EXPECT_EQ(MdTestServer(300, kLongHost, port, 0, "", 0, "", "", 5000), 0);
    const std::string tooLong = std::string(kLongHost) + "x";
    EXPECT_NE(MdTestServer(300, tooLong.c_str(), port, 0, "", 0, "", "", 5000), 0);
    EXPECT_NE(MdTestServer(300, tooLong.c_str(), port, 0, "", 0, "", "", 5000), 0);
    int said = 0;
    for (const std::string& t : log_.Texts()) said += t.find("longer than 67 characters and cannot be used") != std::string::npos;
    EXPECT_EQ(said, 1);
    EXPECT_EQ(MdStopConnect(300), 0);
    ZviSetHostResolver(before);
}

TEST_F(MdBindingInitTest, StoppedConnectionsOnlyLogYet) {
    EXPECT_EQ(MdGetConnectStatus(3), kZviStopped);
    EXPECT_EQ(MdClose(3), 0);
    EXPECT_EQ(MdStopConnect(3), 0);
    EXPECT_TRUE(log_.Has("[3]ZVI_Close_MDV3N Yet"));
    EXPECT_TRUE(log_.Has("[3]ZVI_StopConnect_MDV3N Yet"));
    EXPECT_EQ(MdStartConnect(3), 0);
    EXPECT_TRUE(log_.Has("[3]ZVI_StartConnect_MDV3N success"));
    EXPECT_EQ(MdStopConnect(3), 0);
    EXPECT_TRUE(log_.Has("[3]ZVI_StopConnect_MDV3N success"));
    EXPECT_NE(MdStartConnect(600), 0);
    EXPECT_TRUE(log_.Has("[600]ZVI_StartConnect_MDV3N error:"));
}

TEST_F(MdBindingInitTest, EveryRequestIsRefusedBeforeTheFirstLogin) {
    char answer[64] = "untouched";
    for (const char* line : {"R||1|6061|b|p||pw|", "R||1|6061|b|p|u|pw|", "R||1|6061", ""}) {
        EXPECT_EQ(CheckAndSend(9, line, answer, sizeof(answer), 100), kMdErrCustomerCheck) << line;
    }
    EXPECT_STREQ(answer, "untouched");
    EXPECT_EQ(MdSendToServer(9, "R||1|6061|b|p|u|pw|", answer, sizeof(answer)), kMdErrCustomerCheck);
    EXPECT_TRUE(log_.Has("[9]ZVI_SendToServer_MDV3N error:" + std::string("[ZVF]客户号校验失败.")));
    // The request line itself is logged with its password masked.
    EXPECT_TRUE(log_.Has("[9]R| |1|6061|b|p|u|********"));
}

}  // namespace

namespace {

int ScriptedSender(int, const char*, char* answer, int) {
    answer[0] = 'S';
    answer[1] = '\0';
    return 0;
}

TEST_F(MdBindingInitTest, TheSyncSendSeamGoesThroughTheGateWhileInitialised) {
    char answer[64];
    EXPECT_EQ(MdSendLine(9, "R||1|6250|b|p|u|pw|", answer, sizeof(answer)), kMdErrCustomerCheck);
    // Clean-up gives the seam back; a sender installed by others survives both.
    EXPECT_EQ(MdCleanUp(), 0);
    EXPECT_EQ(MdSetLineSender(&ScriptedSender), &MdSendLineDirect);
    ASSERT_EQ(MdInitSystem(1, nullptr), 0);
    EXPECT_EQ(MdSendLine(9, "R||1|6250|b|p|u|pw|", answer, sizeof(answer)), 0);
    EXPECT_STREQ(answer, "S");
    MdSetLineSender(nullptr);
}

}  // namespace
