// Connection open against the simulated front: CONNECT handshake then login, failover over the three
// server entries, the one status callback per open, and the open's failure codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/transport/qrx_fixture.h"
#include "tools/simfront/sim_front.h"
#include "transport/connection/qrx_socket.h"
#include "transport/zvi/zvi_api.h"

namespace qrx_test {
namespace {

using simfront::FunctionIs;
using simfront::SimFront;

// The front records a CONNECT as packet type 1, so counting with this predicate gives the
// handshakes begun, refused ones included.
bool IsConnect(const simfront::RecordedLine& l) { return l.type == 1; }

TEST_F(QrxTest, OpenSendsConnectThenLoginAndReportsOnce) {
    SimFront front;
    ASSERT_TRUE(front.Start());
    Init(TestParam());
    // Set before the open, because the login line sent during the open already carries the code.
    ASSERT_EQ(ZVI_SetOrderType_MDV3N(0, "OT"), 0);
    ASSERT_EQ(Open(0, Servers(front.Port())), 0);
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(0), 5);
    // Each pair is the old and the new status. The single pair shows that the open reports no step
    // between 2 and 5.
    EXPECT_EQ(ChangesOf(0), (std::vector<std::pair<int, int>>{{2, 5}}));
    EXPECT_EQ(std::string(answer_).substr(0, 12), "A|00AABBCCDD");
    EXPECT_NE(std::string(answer_).find("|Y|"), std::string::npos);

    auto lines = front.Records().Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].type, 1);
    EXPECT_EQ(lines[0].text.rfind("CONNECT|||ZVINTER.DLL|", 0), 0u) << lines[0].text;
    EXPECT_NE(lines[0].text.find("|u1001|pw1001|"), std::string::npos);
    EXPECT_EQ(lines[1].function, 6011);
    // Field 5 carries the order-type code; empty fields travel as one blank, a final blank too.
    EXPECT_EQ(lines[1].text,
              "R|00AABBCCDDEE|7|6011|9999|OT|u1001|pw1001|127.0.0.1| | |2|20130815|20130815| ");

    char ip[kZviHostSize];
    // 9 lies outside the valid entries 0 to 2, so an index the call left unwritten would fail the
    // check for 0.
    std::uint32_t port = 0, index = 9;
    ASSERT_EQ(ZVI_GetCurrentServer_MDV3N(0, ip, &port, &index), 0);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(port, front.Port());
    EXPECT_EQ(ZVI_Close_MDV3N(0), 0);
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(0), 2);
}

TEST_F(QrxTest, FailoverPassesARefusingAndAFailingEntry) {
    SimFront bad;
    bad.Faults().SetRefuseHandshake(true);
    SimFront good;
    ASSERT_TRUE(bad.Start());
    ASSERT_TRUE(good.Start());
    Init(TestParam());
    ASSERT_EQ(Open(0, Servers(DeadPort(), bad.Port(), good.Port())), 0);
    // The two failed entries bring no callback of their own; only the outcome of the whole open is
    // reported.
    EXPECT_EQ(ChangesOf(0), (std::vector<std::pair<int, int>>{{2, 5}}));
    // One CONNECT and no 6011: a front that refuses the handshake is not tried again and never
    // gets the login line with its password.
    EXPECT_EQ(bad.Records().Count(IsConnect), 1u);
    EXPECT_EQ(bad.Records().Count(FunctionIs(6011)), 0u);
    EXPECT_EQ(good.Records().Count(FunctionIs(6011)), 1u);
    char ip[kZviHostSize];
    std::uint32_t port = 0, index = 9;
    ASSERT_EQ(ZVI_GetCurrentServer_MDV3N(0, ip, &port, &index), 0);
    EXPECT_EQ(index, 2u);
}

// Each row: a fault of the only other front, the open's result.
struct OpenFailure {
    const char* name;
    // Runs before the front starts, so the fault is in place for the first link. The lambdas in
    // the table capture nothing, which lets them convert to this plain pointer.
    void (*arrange)(SimFront&);
    int result;
};

TEST_F(QrxTest, OpenFailuresEndInStatusTwoWithOneCallback) {
    const OpenFailure cases[] = {
        {"handshake refused", [](SimFront& f) { f.Faults().SetRefuseHandshake(true); }, -11},
        {"bytes glued behind the CONNECT answer", [](SimFront& f) { f.Faults().SetGlueAfterConnect(true); },
         -11},
        {"link dropped at CONNECT", [](SimFront& f) { f.Faults().SetDropOnConnect(true); }, -11},
        {"silent front", [](SimFront& f) { f.Faults().SetSilent(true); }, -11},
        {"login answer with another sequence", [](SimFront& f) { f.Faults().SetWrongPacketSeq(true); }, -12},
    };
    // The fourth argument shortens the time-out to 1500 ms; the silent front answers nothing, so
    // its row can only end by running into it.
    Init(TestParam(0, 0, 0, 1500));
    for (const OpenFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // A new front for each row keeps the fault of one row out of the next.
        SimFront front;
        c.arrange(front);
        ASSERT_TRUE(front.Start());
        ClearStatuses();
        // Both entries name the same faulty front, so failover cannot rescue the open.
        EXPECT_EQ(Open(0, Servers(front.Port(), front.Port())), c.result);
        EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(0), 2);
        // The status was 2 and stays 2, yet the callback still comes once, so a failed open is
        // reported even without a change.
        EXPECT_EQ(ChangesOf(0), (std::vector<std::pair<int, int>>{{2, 2}}));
    }
    ClearStatuses();
    // With no front to connect to the result is -3, apart from -11 for a failed handshake and -12
    // for a failed login.
    EXPECT_EQ(Open(0, Servers(DeadPort())), -3);
    EXPECT_EQ(ChangesOf(0), (std::vector<std::pair<int, int>>{{2, 2}}));
}

TEST_F(QrxTest, HandshakeFailsOnEveryEntryAfterThreeConnects) {
    SimFront front;
    front.Faults().SetRefuseHandshake(true);
    ASSERT_TRUE(front.Start());
    Init(TestParam());
    EXPECT_EQ(Open(0, Servers(front.Port(), front.Port(), front.Port())), -11);
    // Three entries give three handshakes: each entry is tried once and the list is not gone
    // through a second time.
    EXPECT_EQ(front.Records().Count(IsConnect), 3u);
}

TEST_F(QrxTest, OpenCheckRefusesLinesThatAreNoLogin) {
    SimFront front;
    ASSERT_TRUE(front.Start());
    Init(TestParam());
    const std::string query = "R|x|0|9901|broker|prod|user|secret99|ip|";
    EXPECT_EQ(Open(0, Servers(front.Port()), query), -14);
    EXPECT_TRUE(
        Logged("[ZVI][0]szLoginCmd[R|x|0|9901|broker|prod|user|********|********|********] is not a Login "
               "Command."));
    EXPECT_FALSE(Logged("secret99")) << "the password never reaches the log";
    EXPECT_EQ(Open(0, Servers(front.Port()), "R|1|6011"), -14);  // shorter than 9 characters
    // 4294973307 is 6011 plus 2 to the 32nd: a wrapping reader would take it for the login.
    EXPECT_EQ(Open(0, Servers(front.Port()), "R|x|0|4294973307|b|p|user|pw|ip|"), -14);
    EXPECT_EQ(ChangesOf(0), (std::vector<std::pair<int, int>>{{2, 2}, {2, 2}, {2, 2}}));
    EXPECT_EQ(front.Records().LineCount(), 0u);
}

TEST_F(QrxTest, UnknownProtocolRunsPlainAndStopFlagEndsTheOpen) {
    SimFront front;
    ASSERT_TRUE(front.Start());
    Init(TestParam());
    ASSERT_EQ(Open(0, Servers(front.Port()), LoginLine(), 1005), 0);
    // The Chinese part of the message says that the communication protocol is not supported.
    EXPECT_TRUE(Logged("[0]不支持的通讯协议[1005]，reset to 0."));
    EXPECT_EQ(front.Records().Count(IsConnect), 0u) << "plain: no CONNECT";
    // Without a handshake the login is the first recorded line, at index 0 instead of 1.
    EXPECT_EQ(front.Records().Lines().at(0).text, LoginLine()) << "plain: the line goes unchanged";
    char answer[8192];
    ASSERT_EQ(ZVI_SendToServer_MDV3N(0, 9901, "R||0|9901|b|p|u1001|pw|", answer, nullptr, 5000), 0);
    EXPECT_EQ(std::string(answer).rfind("A||0|Y|", 0), 0u) << answer;

    // The flag is set before the open begins, so the open must give up with -1000 although the
    // front would accept it. Connection 0 was not closed after the plain run, and it too ends in
    // status 2.
    std::uint32_t stop = 1;
    EXPECT_EQ(Open(0, Servers(front.Port()), LoginLine(), 1256, &stop), -1000);
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(0), 2);
}

}  // namespace
}  // namespace qrx_test

namespace qrx_test {
namespace {

// No open comes first: the query makes its own link, sends one 9901 request and leaves the
// connection in status 2.
TEST_F(QrxTest, BrokerNameQueryReadsTheNameAndCloses) {
    simfront::SimFront front;
    ASSERT_TRUE(front.Start());
    Init(TestParam());
    char name[256] = "x";
    ASSERT_EQ(ZVI_QueryBrokerName_MDV3N(0, "127.0.0.1", front.Port(), 0, "", 0, "", "", name), 0);
    EXPECT_EQ(std::string(name), front.Config().broker_name);
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(0), 2);
    EXPECT_EQ(front.Records().Count(simfront::FunctionIs(9901)), 1u);
}

}  // namespace
}  // namespace qrx_test

namespace qrx_test {
namespace {

TEST_F(QrxTest, ServerTestFindsTheFirstReachableEntry) {
    simfront::SimFront front;
    ASSERT_TRUE(front.Start());
    Init(TestParam());
    // Entry 0 cannot be reached and entry 1 can, so the test call succeeds and the stored current
    // index becomes 1.
    ZVIServerInfo s = Servers(DeadPort(), front.Port());
    EXPECT_EQ(ZVI_TestServer_MDV3N(0, &s, 2000), 0);
    ZVIServerInfo got;
    ASSERT_EQ(ZVI_GetServerInfo_MDV3N(0, &got, 1), 0);
    EXPECT_EQ(got.currentIndex, 1);
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(0), 2);
    s = Servers(DeadPort());
    // When no entry can be reached the result is -30, not the -3 that an open gives for the same
    // server list.
    EXPECT_EQ(ZVI_TestServer_MDV3N(0, &s, 2000), -30);
    s = Servers(front.Port());
    s.proxyType = 1;
    std::strcpy(s.proxyHost, "127.0.0.1");
    EXPECT_EQ(ZVI_TestServer_MDV3N(0, &s, 2000), -3) << "no proxy protocol: every connect fails";
    s = Servers(0);
    EXPECT_EQ(ZVI_TestServer_MDV3N(0, &s, 2000), -14);
}

// Reads the key pair of a connection.
class CKeyProbe : public CQrxSocket {
  public:
    CKeyProbe() : CQrxSocket(0) {}
    // The length is passed explicitly because the key holds NUL bytes; a string built from the
    // pointer alone would stop at the first one.
    std::string SendKey() const { return std::string(reinterpret_cast<const char*>(m_sendKey), kKeySize); }
    std::string ReceiveKey() const {
        return std::string(reinterpret_cast<const char*>(m_receiveKey), kKeySize);
    }
};

// Copies the text behind ctx, which must not be null, as the key. The return value is the length
// of the whole text, 13 for "  secret-key ", even if snprintf had to cut it to size.
int KeyFrom(int, void* ctx, const char*, char* key, int size) {
    const char* text = static_cast<const char*>(ctx);
    std::snprintf(key, static_cast<std::size_t>(size), "%s", text);
    return static_cast<int>(std::strlen(text));
}
// Claims 300 characters, more than the 256 key bytes, and writes nothing to the buffer.
int KeyTooLong(int, void*, const char*, char*, int) { return 300; }
// The exception must be caught inside ChangeCommKey; otherwise the test would fail at that call.
int KeyThrows(int, void*, const char*, char*, int) { throw 1; }

TEST_F(QrxTest, CommKeyChangeLeavesBothKeysFullyEqual) {
    Init(TestParam());
    CKeyProbe c;
    const std::string zero(CQrxSocket::kKeySize, '\0');
    c.SetCommKeyCallback(const_cast<char*>("secret-key"), KeyTooLong);
    c.ChangeCommKey("A|x|y|Y|");
    c.SetCommKeyCallback(nullptr, KeyThrows);
    c.ChangeCommKey("A|x|y|Y|");
    EXPECT_EQ(c.SendKey(), zero) << "a refused key text changes nothing";
    c.SetCommKeyCallback(const_cast<char*>("  secret-key "), KeyFrom);
    c.ChangeCommKey("A|x|y|Y|");
    EXPECT_NE(c.ReceiveKey(), zero);
    EXPECT_EQ(c.SendKey(), c.ReceiveKey()) << "all 256 bytes equal";
    const std::size_t end = c.ReceiveKey().find('\0');
    ASSERT_NE(end, std::string::npos);
    // Everything from the first NUL to the end must be zero, so no stray bytes follow the key
    // text. The check for npos above is needed first, since substr would throw on it.
    EXPECT_EQ(c.ReceiveKey().substr(end), std::string(CQrxSocket::kKeySize - end, '\0'));
    EXPECT_TRUE(Logged("[ZVI][0]CommKey changed."));
    EXPECT_FALSE(Logged("secret-key"));
}

}  // namespace
}  // namespace qrx_test
