// CMdLog: the trace lines of calls and callbacks as they come back from the API log file:
// their form, their level (run at configured levels 0, 1 and 3) and the masks of passwords.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mdapi/calllog/md_log.h"
#include "tests/mdapi/api_log_scope.h"
#include "support/log/apilog.h"
#include "support/log/apilog_reader.h"
#include "support/log/zlg_reader.h"

using ZorvantaAPI::CMdSpecificInstrumentField;

namespace {

// Overrides nothing: the table needs only a non-null address to set against the null case. It can
// be instantiated only while every callback in the base class has a body.
struct SpiStub : ZorvantaAPI::CMdEventSpi {};
struct ExtSpiStub : ZorvantaAPI::CMdExtEventSpi {};

// Fields not set here stay zeroed and come back in the trace as a single blank, as in "$7|
// |9999|u01|". The password must fit its field with a terminator, since strcpy does not check.
CMdLoginRequestField LoginRecord(const char* password) {
    CMdLoginRequestField r;
    std::memset(&r, 0, sizeof(r));
    std::strcpy(r.BrokerId, "9999");
    std::strcpy(r.UserId, "u01");
    std::strcpy(r.Password, password);
    std::strcpy(r.ProductName, "prod");
    std::strcpy(r.MacAddress, "00-11-22-33-44-55");
    std::strcpy(r.IpAddress, "10.0.0.8");
    // Has no counterpart in the expected login lines, so a writer that began to trace this field
    // would fail the table comparison.
    std::strcpy(r.LoginText, "never logged");
    return r;
}

// The code decides what a reply writer traces: with 0 the table expects the reply's own fields at
// level 3, with -3 the code and text instead, at level 0.
CMdReplyInfoField Info(int code, const char* text) {
    CMdReplyInfoField i;
    std::memset(&i, 0, sizeof(i));
    i.ErrorCode = code;
    std::strcpy(i.ErrorText, text);
    return i;
}

CMdSpecificInstrumentField Instrument(const char* id) {
    CMdSpecificInstrumentField f;
    std::memset(&f, 0, sizeof(f));
    std::strcpy(f.InstrumentID, id);
    return f;
}

// One writer call and the lines it must leave, all at one level.
struct Case {
    const char* what;
    std::function<void()> write;
    // The lowest configured level at which the lines appear: a case of level 1 shows at 1 and 3
    // but not at 0.
    int level;
    // Empty for a call that must write nothing at any level, such as a subscription with a count
    // of 0.
    std::vector<std::string> lines;
};

std::vector<Case> Cases() {
    static SpiStub spi;
    static ExtSpiStub extSpi;
    static char id1[] = "cu2401", id2[] = "IF2403", id3[] = "m2405";
    static char* ids[] = {id1, id2, id3};
    static char* idsWithNull[] = {id1, nullptr};
    static char front[] = "socks5://10.1.1.1:41213/alice:S3cr|et@10.2.2.2:1080";
    static char nameServer[] = "http://ns.example:7001/bob:hunter2@10.3.3.3:3128,QCT=2";

    CMdLoginReplyField reply;
    std::memset(&reply, 0, sizeof(reply));
    std::strcpy(reply.TradingDay, "20240105");
    std::strcpy(reply.LoginTime, "09:00:01");
    std::strcpy(reply.UserId, "u01");
    std::strcpy(reply.SystemName, "前置系统");
    reply.ServerHash = 42;
    std::strcpy(reply.ShfeTime, "09:00:02");
    std::strcpy(reply.DceTime, "09:00:03");
    std::strcpy(reply.CzceTime, "09:00:04");
    std::strcpy(reply.CffexTime, "09:00:05");
    std::strcpy(reply.IneTime, "09:00:06");  // not traced
    CMdLogoutField logout;
    std::memset(&logout, 0, sizeof(logout));
    std::strcpy(logout.BrokerId, "9999");
    std::strcpy(logout.UserId, "u01");
    CMdEMailLoginField mail;
    std::memset(&mail, 0, sizeof(mail));
    std::strcpy(mail.BrokerId, "9999");
    std::strcpy(mail.EMailAddress, "a@b.c");
    std::strcpy(mail.Password, "mailpw");
    std::strcpy(mail.Text4, "t4");
    SZVFMarketDataField md;
    std::memset(&md, 0, sizeof(md));
    std::strcpy(md.InstrumentID, "cu2401");
    std::strcpy(md.ExchangeID, "SHFE");
    std::strcpy(md.TradingDay, "20240105");
    // Every text field full, none terminated: read up to the field's size only.
    CMdLoginRequestField full;
    std::memset(&full, 'A', sizeof(full));
    const CMdReplyInfoField ok = Info(0, "正确");
    const CMdReplyInfoField refused = Info(-3, "[ZVF]合约不存在");
    const CMdSpecificInstrumentField cu = Instrument("cu2401");

    return {
        {"create",
         [] { CMdLog::CreateMdApi_Log(nullptr, true, false); },
         3,
         {"CMdLog::CreateMdApi_Log:$NULL|true|false| "}},
        {"create path",
         [] { CMdLog::CreateMdApi_Log("/flow/", false, true); },
         3,
         {"CMdLog::CreateMdApi_Log:$/flow/|false|true| "}},
        {"release", [] { CMdLog::Release_Log(); }, 3, {"CMdLog::Release_Log"}},
        {"init", [] { CMdLog::Init_Log(); }, 3, {"CMdLog::Init_Log"}},
        {"join", [] { CMdLog::Join_Log(); }, 3, {"CMdLog::Join_Log"}},
        {"trading day", [] { CMdLog::GetTradingDay_Log(); }, 3, {"CMdLog::GetTradingDay_Log"}},
        {"front, proxy password masked",
         [] { CMdLog::RegisterFront_Log(front); },
         3,
         {"CMdLog::RegisterFront_Log:$socks5://10.1.1.1:41213/alice:******@10.2.2.2:1080| "}},
        {"front plain",
         [] { CMdLog::RegisterFront_Log("tcp://127.0.0.1:7001"); },
         3,
         {"CMdLog::RegisterFront_Log:$tcp://127.0.0.1:7001| "}},
        {"front null", [] { CMdLog::RegisterFront_Log(nullptr); }, 1, {"CMdLog::RegisterFront_Log:$NULL| "}},
        {"name server, proxy password masked",
         [] { CMdLog::RegisterNameServer_Log(nameServer); },
         3,
         {"CMdLog::RegisterNameServer_Log:$http://ns.example:7001/bob:******@10.3.3.3:3128,QCT=2| "}},
        {"name server null",
         [] { CMdLog::RegisterNameServer_Log(nullptr); },
         1,
         {"CMdLog::RegisterNameServer_Log:$NULL| "}},
        {"user info", [] { CMdLog::RegisterUserInfo_Log(nullptr); }, 3, {}},
        {"spi", [] { CMdLog::RegisterSpi_Log(&spi); }, 3, {"CMdLog::RegisterSpi_Log"}},
        {"spi null", [] { CMdLog::RegisterSpi_Log(nullptr); }, 1, {"CMdLog::RegisterSpi_Log:NULL"}},
        {"subscribe three",
         [] { CMdLog::SubscribeMarketData_Log(ids, 3); },
         3,
         {"CMdLog::SubscribeMarketData_Log:$cu2401|3| ", "CMdLog::SubscribeMarketData_Log:$IF2403|3| ",
          "CMdLog::SubscribeMarketData_Log:$m2405|3| "}},
        {"unsubscribe",
         [] { CMdLog::UnSubscribeMarketData_Log(ids, 1); },
         3,
         {"CMdLog::UnSubscribeMarketData_Log:$cu2401|1| "}},
        {"for-quote",
         [] { CMdLog::SubscribeForQuoteRsp_Log(ids + 1, 1); },
         3,
         {"CMdLog::SubscribeForQuoteRsp_Log:$IF2403|1| "}},
        {"for-quote off",
         [] { CMdLog::UnSubscribeForQuoteRsp_Log(ids + 2, 1); },
         3,
         {"CMdLog::UnSubscribeForQuoteRsp_Log:$m2405|1| "}},
        {"subscribe none", [] { CMdLog::SubscribeMarketData_Log(ids, 0); }, 3, {}},
        {"subscribe negative", [] { CMdLog::SubscribeMarketData_Log(nullptr, -1); }, 3, {}},
        {"subscribe null array",
         [] { CMdLog::SubscribeMarketData_Log(nullptr, 2); },
         1,
         {"CMdLog::SubscribeMarketData_Log:NULL"}},
        {"subscribe null entry, id part",
         [] { CMdLog::SubscribeMarketData_Log(idsWithNull, 1); },
         3,
         {"CMdLog::SubscribeMarketData_Log:$cu2401|1| "}},
        {"subscribe null entry",
         [] { CMdLog::SubscribeMarketData_Log(idsWithNull + 1, 1); },
         1,
         {"CMdLog::SubscribeMarketData_Log:$NULL|1| "}},
        {"login, password masked",
         [] {
             auto r = LoginRecord("Secret9");
             CMdLog::ReqUserLogin_Log(&r, 7);
         },
         3,
         {"CMdLog::ReqUserLogin_Log:$7| |9999|u01|******|prod| | |00-11-22-33-44-55| |10.0.0.8| "}},
        {"login, password with '|' masked",
         [] {
             auto r = LoginRecord("a|b|c");
             CMdLog::ReqUserLogin_Log(&r, 8);
         },
         3,
         {"CMdLog::ReqUserLogin_Log:$8| |9999|u01|******|prod| | |00-11-22-33-44-55| |10.0.0.8| "}},
        {"login, unterminated fields",
         [full] { CMdLog::ReqUserLogin_Log(&full, 9); },
         3,
         {"CMdLog::ReqUserLogin_Log:$9|" + std::string(9, 'A') + "|" + std::string(11, 'A') + "|" +
          std::string(16, 'A') + "|******|" + std::string(11, 'A') + "|" + std::string(11, 'A') + "|" +
          std::string(11, 'A') + "|" + std::string(41, 'A') + "|" + std::string(41, 'A') + "|" +
          std::string(104, 'A') + "| "}},
        {"login null", [] { CMdLog::ReqUserLogin_Log(nullptr, 1); }, 1, {"CMdLog::ReqUserLogin_Log:NULL"}},
        {"logout",
         [logout] { CMdLog::ReqUserLogout_Log(&logout, 3); },
         3,
         {"CMdLog::ReqUserLogout_Log:$3|9999|u01| "}},
        {"logout null", [] { CMdLog::ReqUserLogout_Log(nullptr, 3); }, 1, {"CMdLog::ReqUserLogout_Log:NULL"}},
        {"ext", [] { CMdLog::LoadExtMdApi_Log(&extSpi, 3); }, 3, {"LoadExtMdApi"}},
        {"ext null", [] { CMdLog::LoadExtMdApi_Log(nullptr, 3); }, 1, {"LoadExtMdApi is NULL!"}},
        {"e-mail, password masked",
         [mail] { CMdLog::ReqZVEMailLogin_Log(&mail, 4); },
         3,
         {"CMdLog::ReqZVEMailLogin_Log:$4|9999|a@b.c|******| | | |t4| "}},
        {"e-mail null",
         [] { CMdLog::ReqZVEMailLogin_Log(nullptr, 4); },
         1,
         {"The input parameters of function ReqZVEMailLogin is NULL!"}},
        {"connected", [] { CMdLog::OnFrontConnected_Log(); }, 3, {"CMdLog::OnFrontConnected_Log"}},
        {"disconnected",
         [] { CMdLog::OnFrontDisconnected_Log(0x2004); },
         3,
         {"CMdLog::OnFrontDisconnected_Log:$0x2004| "}},
        {"login reply",
         [reply, ok] { CMdLog::OnRspUserLogin_Log(&reply, &ok, 7, true); },
         3,
         {"CMdLog::OnRspUserLogin_Log:$7|true|20240105|09:00:01| |u01|前置系统|42|0| |09:00:02|09:00:03|"
          "09:00:04|09:00:05| "}},
        {"login reply refused",
         [] {
             auto e = Info(-3, "[ZVF]登录失败");
             CMdLog::OnRspUserLogin_Log(nullptr, &e, 7, true);
         },
         0,
         {"CMdLog::OnRspUserLogin_Log:$7|true|-3|[ZVF]登录失败| "}},
        {"logout reply",
         [logout, ok] { CMdLog::OnRspUserLogout_Log(&logout, &ok, 3, false); },
         3,
         {"CMdLog::OnRspUserLogout_Log:$3|false|9999|u01| "}},
        {"logout reply refused",
         [logout, refused] { CMdLog::OnRspUserLogout_Log(&logout, &refused, 3, true); },
         0,
         {"CMdLog::OnRspUserLogout_Log:$3|true|-3|[ZVF]合约不存在| "}},
        {"error",
         [refused] { CMdLog::OnRspError_Log(&refused, 5, false); },
         0,
         {"CMdLog::OnRspError_Log:$5|false|-3|[ZVF]合约不存在| "}},
        {"sub reply",
         [cu, ok] { CMdLog::OnRspSubMarketData_Log(&cu, &ok, 11, true); },
         3,
         {"CMdLog::OnRspSubMarketData_Log:$11|true|cu2401| "}},
        {"sub reply refused",
         [cu, refused] { CMdLog::OnRspSubMarketData_Log(&cu, &refused, 12, false); },
         0,
         {"CMdLog::OnRspSubMarketData_Log:$12|false|-3|[ZVF]合约不存在| "}},
        {"unsub reply",
         [cu, ok] { CMdLog::OnRspUnSubMarketData_Log(&cu, &ok, 13, false); },
         3,
         {"CMdLog::OnRspUnSubMarketData_Log:$13|false|cu2401| "}},
        {"quote reply",
         [cu, ok] { CMdLog::OnRspSubForQuoteRsp_Log(&cu, &ok, 14, true); },
         3,
         {"CMdLog::OnRspSubForQuoteRsp_Log:$14|true|cu2401| "}},
        {"unquote reply refused",
         [cu, refused] { CMdLog::OnRspUnSubForQuoteRsp_Log(&cu, &refused, 15, true); },
         0,
         {"CMdLog::OnRspUnSubForQuoteRsp_Log:$15|true|-3|[ZVF]合约不存在| "}},
        {"depth",
         [md] { CMdLog::OnRtnDepthMarketData_Log(&md); },
         3,
         {"CMdLog::OnRtnDepthMarketData_Log:$cu2401|SHFE|20240105| "}},
        {"formatted", [] { LogFormatted("%s:%d|", "status", 5); }, 1, {"status:5| "}},
        {"formatted null", [] { LogFormatted(nullptr); }, 1, {}},
    };
}

class CMdLogLevelTest : public ::testing::TestWithParam<int> {
  protected:
    void TearDown() override { log_.Close(); }
    CApiLogScope log_;
};

}  // namespace

// Every writer of the table at one configured level: exactly the lines whose level is not above
// it, in order, and no password in clear anywhere.
TEST_P(CMdLogLevelTest, TableOfLines) {
    const int level = GetParam();
    ASSERT_TRUE(log_.Open("md_log_test", "ZVCallLogTest", level));
    std::vector<std::string> expected;
    for (const Case& c : Cases()) {
        c.write();
        if (c.level <= level) expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    }
    const std::vector<std::string> lines = log_.Lines();
    EXPECT_EQ(lines, expected);
    // Line by line, to name the case of a mismatch.
    if (level == 3) {
        size_t at = 0;
        for (const Case& c : Cases()) {
            for (const std::string& want : c.lines) {
                ASSERT_LT(at, lines.size()) << c.what;
                EXPECT_EQ(lines[at++], want) << c.what;
            }
        }
    }
    for (const std::string& line : lines) {
        for (const char* secret : {"Secret9", "S3cr", "hunter2", "mailpw", "a|b|c"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

// These are the levels that occur in the table, so each step adds a group of lines: refusals and
// errors at 0, null arguments and formatted texts at 1, ordinary calls and callbacks at 3.
INSTANTIATE_TEST_SUITE_P(Levels, CMdLogLevelTest, ::testing::Values(0, 1, 3));

// A formatted text beyond the 10,240-byte buffer is cut, then the API log cuts the line to
// 1,023 characters.
TEST(CMdLogTest, LongFormattedTextIsCut) {
    CApiLogScope log;
    ASSERT_TRUE(log.Open("md_log_test", "ZVCallLogTest", 1));
    const std::string longText(20000, 'x');
    LogFormatted("%s", longText.c_str());
    const std::vector<std::string> lines = log.Lines();
    log.Close();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string(CAPILog::kLineSize - 1, 'x'));
}
