// MdOpenDual and CheckAndSend against the simulated front: the broker-name query first, the key
// seed folded from the broker's name, MAC and IP filled in, the password masked in the log and
// wiped at close, a retry after a failed open starting from the zero seed, the query's failure,
// the user check of request lines, and pushed lines reaching RtnQueue.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "binding_fixture.h"
#include "mdapi/binding/md_binding.h"
#include "support/strings/slist.h"
#include "tools/simfront/sim_front.h"

namespace {

using namespace std::chrono_literals;
using bindingtest::CBindingApiTest;

// Login line with empty MAC (field 1) and IP (field 8), as the instance builds it.
std::string LoginLine(const std::string& user, const std::string& password) {
    return "R||1|6011|9999|other#ZVF|" + user + "|" + password + "||||||2.4.60627.0|";
}

std::string Field(const std::string& line, int index) {
    CSList items;
    items.Split(line.c_str(), '|');
    return items.GetAt(index);
}

std::vector<uint8_t> Folded(const std::string& name) {
    std::vector<uint8_t> seed(kMdSeedSize, 0);
    FoldKeySeed(name.c_str(), seed.data(), kMdSeedSize);
    return seed;
}

class OpenDualTest : public CBindingApiTest {
  protected:
    void SetUp() override {
        CBindingApiTest::SetUp();
        api_ = Create();
        ASSERT_NE(api_, nullptr);
        ASSERT_EQ(api_->Init(), 0);  // starts the connection; nothing registered, so no selection
        conn_ = api_->GetPoolId();
    }
    int Open(simfront::SimFront& front, const std::string& line, std::string* answer = nullptr) {
        char buf[8193] = {0};
        const int rc = MdOpenDual(conn_, "127.0.0.1", front.Port(), 0, "", 0, "", "", line.c_str(), buf, sizeof(buf));
        if (answer != nullptr) *answer = buf;
        return rc;
    }
    std::vector<std::string> Logins(simfront::SimFront& front) {
        std::vector<std::string> out;
        for (const simfront::RecordedLine& l : front.Records().Lines()) {
            if (l.function == 6011) out.push_back(l.text);
        }
        return out;
    }

    CMdApiImpl* api_ = nullptr;
    int conn_ = -1;
};

TEST_F(OpenDualTest, QueryFirstThenTheCompletedLoginWithTheFoldedSeed) {
    simfront::SimFront front;
    ASSERT_TRUE(front.Start());
    std::string answer;
    ASSERT_EQ(Open(front, LoginLine("user1", "secret1"), &answer), 0);
    EXPECT_EQ(Field(answer, 3), "Y");

    const std::vector<std::string> logins = Logins(front);
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(Field(logins[0], 6), "qmzo");  // the broker-name query came first
    EXPECT_EQ(Field(logins[1], 6), "user1");
    EXPECT_EQ(Field(logins[1], 1), g_TerminalMAC);
    EXPECT_EQ(Field(logins[1], 8), g_TerminalIP);
    EXPECT_EQ(std::strlen(g_TerminalMAC), 12u);

    EXPECT_STREQ(MdCustomerNo(conn_), "user1");
    const MdConnRecord* rec = MdGetConnRecord(conn_);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(rec->keySeed, rec->keySeed + kMdSeedSize), Folded(front.Config().broker_name));
    EXPECT_STREQ(rec->customerNo, "user1");
    EXPECT_STREQ(rec->server.servers[2].ip, "127.0.0.1");
    EXPECT_EQ(rec->server.servers[2].port, front.Port());

    // The password is masked in the API log and never appears there.
    bool masked = false;
    for (const std::string& t : LogTexts()) {
        EXPECT_EQ(t.find("secret1"), std::string::npos) << t;
        if (t.find("]R|" + std::string(g_TerminalMAC)) != std::string::npos && t.find("********") != std::string::npos)
            masked = true;
    }
    EXPECT_TRUE(masked);

    // Closing wipes the stored password.
    EXPECT_STREQ(rec->password, "secret1");
    EXPECT_EQ(MdClose(conn_), 0);
    EXPECT_STREQ(rec->password, "");
}

TEST_F(OpenDualTest, TheLastReleaseWipesThePassword) {
    simfront::SimFront front;
    ASSERT_TRUE(front.Start());
    ASSERT_EQ(Open(front, LoginLine("user7", "secret7")), 0);
    const MdConnRecord* rec = MdGetConnRecord(conn_);
    EXPECT_STREQ(rec->password, "secret7");
    Release(api_);  // the last instance: the transport is cleaned up
    api_ = nullptr;
    EXPECT_STREQ(rec->password, "");
    EXPECT_STREQ(rec->customerNo, "user7");
}

TEST_F(OpenDualTest, FilledMacAndIpFieldsAreSentTrimmed) {
    simfront::SimFront front;
    ASSERT_TRUE(front.Start());
    const std::string line = "R|  AABBCCDDEEFF |1|6011|9999|other#ZVF|user2|pw2| 10.1.2.3 |||||2.4.60627.0|";
    ASSERT_EQ(Open(front, line), 0);
    const std::vector<std::string> logins = Logins(front);
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(Field(logins[1], 1), "AABBCCDDEEFF");
    EXPECT_EQ(Field(logins[1], 8), "10.1.2.3");
}

TEST_F(OpenDualTest, ARetryAfterAFailedLoginHandshakesWithTheZeroSeed) {
    simfront::ServerConfig a;
    a.broker_name = "甲期货经纪有限公司";
    simfront::SimFront first(a);
    first.Faults().RefuseLogins(1, 1001, "no");
    ASSERT_TRUE(first.Start());
    // The transport opens; the login answer "N" is the request thread's failed login.
    std::string answer;
    EXPECT_EQ(Open(first, LoginLine("user3", "pw3"), &answer), 0);
    EXPECT_EQ(Field(answer, 3), "N");
    EXPECT_STREQ(MdCustomerNo(conn_), "user3");

    // Another front knows only the zero seed and its own name's: the query must not carry the
    // seed of the failed attempt.
    simfront::ServerConfig b;
    b.broker_name = "乙期货经纪有限公司";
    simfront::SimFront second(b);
    ASSERT_TRUE(second.Start());
    ASSERT_EQ(Open(second, LoginLine("user3", "pw3")), 0);
    EXPECT_EQ(std::vector<uint8_t>(MdGetConnRecord(conn_)->keySeed, MdGetConnRecord(conn_)->keySeed + kMdSeedSize),
              Folded(b.broker_name));
}

TEST_F(OpenDualTest, AFailingBrokerQueryReturnsMinus3AndLogsItsOwnCode) {
    simfront::SimFront front;
    front.Faults().SetDropOnConnect(true);
    ASSERT_TRUE(front.Start());
    EXPECT_EQ(Open(front, LoginLine("user4", "pw4")), -3);
    EXPECT_TRUE(Logins(front).empty());
    // The line carries the query's own code (a failed handshake), not the -3 returned.
    EXPECT_TRUE(WaitLog("[" + std::to_string(conn_) + "]ZVI_QueryBrokerName_MDV3N error:-11,", 1, 5s));
}

TEST_F(OpenDualTest, RequestsOfAnotherUserAreRefusedAndNotSent) {
    simfront::SimFront front;
    ASSERT_TRUE(front.Start());
    ASSERT_EQ(Open(front, LoginLine("user5", "pw5")), 0);
    char answer[8192] = {0};
    EXPECT_EQ(CheckAndSend(conn_, "R||2|6030|9999|other#ZVF|intruder|pw5|", answer, sizeof(answer), -2),
              kMdErrCustomerCheck);
    EXPECT_EQ(MdSendToServer(conn_, "R||3|6030|9999|other#ZVF|intruder|pw5|", answer, sizeof(answer)),
              kMdErrCustomerCheck);
    EXPECT_EQ(front.Records().Count(simfront::FunctionIs(6030)), 0u);
    EXPECT_EQ(MdSendToServer(conn_, "R||4|6030|9999|other#ZVF|user5|pw5|", answer, sizeof(answer)), 0);
    EXPECT_EQ(Field(answer, 3), "Y");
    EXPECT_EQ(front.Records().Count(simfront::FunctionIs(6030)), 1u);
}

TEST_F(OpenDualTest, PushedLinesReachTheEventQueue) {
    simfront::SimFront front;
    ASSERT_TRUE(front.Start());
    ASSERT_EQ(Open(front, LoginLine("user6", "pw6")), 0);
    char answer[8192] = {0};
    ASSERT_EQ(MdSendToServer(conn_, "R||5|6030|9999|other#ZVF|user6|pw6|", answer, sizeof(answer)), 0);
    ASSERT_TRUE(front.WaitForLogins(1, 5s));
    ASSERT_GE(front.PushLines({"B|||15001|one|", "B|||15006|two|"}), 1);
    std::vector<SZVFMsgField> got;
    SZVFMsgField msg;
    while (got.size() < 2 && CMdApiMgr::GetInstance()->GetQueue(kRtnQueue)->Pop(&msg, 5000)) got.push_back(msg);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Serial, api_->GetSerial());
    EXPECT_EQ(got[0].MsgType, 16001);
    EXPECT_EQ(got[1].MsgType, 16006);
    EXPECT_EQ(Field(got[1].Text, 4), "two");
}

}  // namespace
