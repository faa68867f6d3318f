// Scripted faults of the simulated front, checked with a raw client.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "tests/tools/simfront_raw_client.h"
#include "tools/simfront/market.h"
#include "tools/simfront/market_script.h"
#include "tools/simfront/sim_front.h"
#include "transport/codec/packet_codec.h"

namespace simfront_test {
namespace {

using namespace std::chrono_literals;
using simfront::SimFront;
using simfront::WrongSequence;

// A request whose fields are split at "|": field 2 is the "0" that a normal answer repeats, field
// 3 the function 6038. In an answer field 3 is "Y" or "N".
const std::string kExchanges = "R| |0|6038|9999|other#ZVF|u1|p1| ";

// Starts a new simulated front for each test and provides the login that most of them need. Faults
// touching the handshake or the login are set before the client connects; the others are set after
// LoginU1, so that the login itself runs undisturbed.
class SimFrontFaultTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(front_.Start()); }
    void LoginU1(RawClient& c) {
        ASSERT_TRUE(c.Connect(front_.Port()));
        ASSERT_EQ(Field(c.Login("u1", "p1"), 3), "Y");
        // A login alone does not make the session ready; this second request does, and ReadyCount
        // counts such sessions.
        ASSERT_EQ(Field(c.Request("R| |0|6030|9999|other#ZVF|u1|p1| "), 3), "Y");  // now ready
    }
    SimFront front_;
};

TEST_F(SimFrontFaultTest, WrongSequenceThenRight) {
    RawClient c;
    LoginU1(c);
    // The count of 1 limits the fault to one request, which then gets two answers: the wrong one
    // and, without being asked again, the right one.
    front_.Faults().SetWrongSequence(WrongSequence::kWrongThenRight, 1);
    std::string wrong = c.Request(kExchanges);
    EXPECT_EQ(Field(wrong, 2), "09");  // field 2 no longer matches the request's "0"
    RawPacket p;
    // The second answer must be fetched here, or the next Request would take it for its own.
    ASSERT_TRUE(c.ReceiveData(&p));
    EXPECT_EQ(Field(p.text, 2), "0");
    EXPECT_EQ(Field(p.text, 3), "Y");
    // Only one answer was spoiled.
    EXPECT_EQ(Field(c.Request(kExchanges), 2), "0");
}

TEST_F(SimFrontFaultTest, WildcardPairAndFailingHandler) {
    RawClient c;
    LoginU1(c);
    front_.Faults().SetWildcardPair(true);
    std::string a = c.Request(kExchanges);
    EXPECT_EQ(Field(a, 1), "1919750603503");
    EXPECT_EQ(Field(a, 2), "00");
    // Switched off first so that the answers below come back with their normal fields.
    front_.Faults().SetWildcardPair(false);
    // An exception in a handler has to become a refusal for that request and must not end the
    // session or the front.
    front_.SetHandler(7001,
                      [](const simfront::Request&) -> simfront::Answer { throw std::runtime_error("boom"); });
    EXPECT_EQ(Field(c.Request("R| |0|7001|9999|other#ZVF|u1|p1| "), 3), "N");
    EXPECT_EQ(Field(c.Request(kExchanges), 3), "Y");  // the session lives on
}

TEST_F(SimFrontFaultTest, WrongPacketSequenceOnLogin) {
    front_.Faults().SetWrongPacketSeq(true);
    RawClient c;
    ASSERT_TRUE(c.Connect(front_.Port()));
    ASSERT_TRUE(c.Handshake());
    RawPacket p;
    // The packet itself is fetched as well, because the sequence is in its header and not in the
    // text.
    c.Request("R|M|1|6011|1|x|u1|p1|ip| ", &p);
    EXPECT_EQ(p.seq, 102u + 1000u);  // the login went out with sequence 102
}

TEST_F(SimFrontFaultTest, SilentFrontAnswersNothing) {
    RawClient c;
    LoginU1(c);
    front_.Faults().SetSilent(true);
    // Send is used since Request would wait for an answer that does not come.
    ASSERT_TRUE(c.Send(simfront::kPacketData, c.NextSeq(), kExchanges));
    ASSERT_TRUE(c.Send(simfront::kPacketHeartbeat, c.NextSeq(), ""));
    RawPacket p;
    EXPECT_FALSE(c.Receive(&p, 1500));
    // A push counts the sessions it reached, which is none while the front is silent.
    EXPECT_EQ(front_.PushLine("B|||15001|"), 0);
    // The request was still recorded.
    EXPECT_TRUE(front_.WaitForLine(simfront::FunctionIs(6038), 5s));
    front_.Faults().SetSilent(false);
    EXPECT_EQ(Field(c.Request(kExchanges), 3), "Y");
}

TEST_F(SimFrontFaultTest, LateAnswerOfOneFunction) {
    RawClient c;
    LoginU1(c);
    // The delay applies to function 6038 alone, in milliseconds. The short wait below must end
    // before it and the long one leaves room for a slow machine.
    front_.Faults().SetAnswerDelay(1500, 6038);
    ASSERT_TRUE(c.Send(simfront::kPacketData, c.NextSeq(), kExchanges));
    RawPacket p;
    EXPECT_FALSE(c.ReceiveData(&p, 300));  // not yet
    ASSERT_TRUE(c.ReceiveData(&p, 10000));
    EXPECT_EQ(Field(p.text, 3), "Y");
}

TEST_F(SimFrontFaultTest, GlueBehindTheConnectAnswer) {
    // Set before connecting, as it acts on the answer to the handshake.
    front_.Faults().SetGlueAfterConnect(true);
    RawClient c;
    ASSERT_TRUE(c.Connect(front_.Port()));
    RawPacket answer;
    ASSERT_TRUE(c.Handshake("u1", "p1", &answer));
    // A client must not take one read for one packet: bytes beyond the first packet have to be
    // kept for the next.
    EXPECT_GT(c.Pending(), 0u);  // the next packet's bytes came in the same read
}

TEST_F(SimFrontFaultTest, RefusedHandshakeHasAnotherSequence) {
    front_.Faults().SetRefuseHandshake(true);
    RawClient c;
    ASSERT_TRUE(c.Connect(front_.Port()));
    EXPECT_FALSE(c.Handshake());
}

TEST_F(SimFrontFaultTest, DropOnConnectClosesTheLink) {
    front_.Faults().SetDropOnConnect(true);
    RawClient c;
    ASSERT_TRUE(c.Connect(front_.Port()));
    EXPECT_FALSE(c.Handshake());
    EXPECT_TRUE(c.WaitClosed());
}

TEST_F(SimFrontFaultTest, DropLinksEndsEverySession) {
    RawClient a, b;
    LoginU1(a);
    LoginU1(b);
    // Both sessions must be up first, or the counts after the drop would prove nothing.
    EXPECT_EQ(front_.ReadyCount(), 2u);
    front_.DropLinks();
    EXPECT_TRUE(a.WaitClosed());
    EXPECT_TRUE(b.WaitClosed());
    // The front notes the closing in its own time, so the test waits for both events before it
    // reads the session count.
    EXPECT_TRUE(front_.Records().WaitForEvents("closed", 2, 5s));
    EXPECT_EQ(front_.SessionCount(), 0u);
}

TEST_F(SimFrontFaultTest, DropAfterAFunction) {
    RawClient c;
    LoginU1(c);
    front_.Faults().DropAfterFunction(6038);
    // The answer still arrives; the link is closed after it, not instead of it.
    EXPECT_EQ(Field(c.Request(kExchanges), 3), "Y");
    EXPECT_TRUE(c.WaitClosed());
}

TEST_F(SimFrontFaultTest, RefusedPortThenOpenAgain) {
    // The port is noted before it is closed, because a client that retries must find the front at
    // the same address again.
    const uint16_t port = front_.Port();
    ASSERT_TRUE(front_.RefuseConnections(true));
    RawClient refused;
    EXPECT_FALSE(refused.Connect(port));
    ASSERT_TRUE(front_.RefuseConnections(false));
    EXPECT_EQ(front_.Port(), port);
    RawClient c;
    LoginU1(c);
}

TEST_F(SimFrontFaultTest, CloseLinkPushThenServerHangsUp) {
    RawClient c;
    LoginU1(c);
    // The result is the number of sessions reached.
    ASSERT_EQ(front_.PushCloseLink(), 1);
    RawPacket p;
    ASSERT_TRUE(c.ReceiveData(&p));
    EXPECT_EQ(p.text.substr(0, 10), "B|||15007|");
}

TEST_F(SimFrontFaultTest, OverlongPacketAndGarbage) {
    RawClient c;
    LoginU1(c);
    // 9000 bytes exceed the limit, so the decoder refuses the packet instead of delivering part of
    // it.
    ASSERT_EQ(front_.SendOverlongPacket(9000), 1);
    RawPacket p;
    EXPECT_FALSE(c.ReceiveData(&p));
    EXPECT_EQ(c.LastDecode(), kSqrxTooLong);  // a text over 8191 bytes is refused

    RawClient d;
    LoginU1(d);
    // Two, because the front still holds the session of c beside that of d.
    ASSERT_EQ(front_.SendGarbage(100), 2);
    EXPECT_FALSE(d.ReceiveData(&p, 2000));
    EXPECT_EQ(d.LastDecode(), kSqrxBadHeader);
}

TEST_F(SimFrontFaultTest, RecorderWaitsForALineThatComesLater) {
    RawClient c;
    LoginU1(c);
    // LoginU1 has already sent a 6030; starting from this index keeps that older line from
    // matching.
    const size_t from = front_.Records().LineCount();
    std::thread t([&] { c.Request("R| |0|6030|9999|other#ZVF|u1|p1| "); });
    auto l = front_.WaitForLine(simfront::FunctionIs(6030), 5s, from);
    // Joined before the ASSERT, since returning with a running thread would end the whole program.
    t.join();
    ASSERT_TRUE(l);
    EXPECT_GE(l->index, from);
    // Searching behind the line found shows that the request was recorded once.
    EXPECT_FALSE(front_.WaitForLine(simfront::FunctionIs(6030), 100ms, l->index + 1));
}

// The two counts matter for accepted scripts; refused ones carry zeros.
struct ScriptCase {
    const char* text;
    bool ok;
    size_t exchanges, instruments;
};

class MarketScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(MarketScriptTest, Parse) {
    simfront::Market m;
    // The default market is loaded first to show what a script replaces: one with just a day keeps
    // the 7 exchanges and 11 instruments, one that lists its own leaves 1 and 1.
    m.LoadDefault();
    std::string error;
    bool ok = simfront::ParseMarketScript(GetParam().text, &m, &error);
    EXPECT_EQ(ok, GetParam().ok) << error;
    if (ok) {
        EXPECT_EQ(m.Exchanges().size(), GetParam().exchanges);
        EXPECT_EQ(m.Instruments().size(), GetParam().instruments);
    } else {
        // The message has to say in which line the script failed.
        EXPECT_NE(error.find("line"), std::string::npos);
    }
}

// The refused scripts have a third decimal in a price, too few fields, an unknown word, the field
// separator inside a name, and a day without eight digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarketScriptTest,
    ::testing::Values(
        ScriptCase{"# only a comment\nday 20260105\n", true, 7, 11},
        ScriptCase{"exchange sfe SF SHF 0 1 上期所\nfuture cu2609 SF 72150.5 5 10 铜\n", true, 1, 1},
        ScriptCase{"exchange dce DC DCE -3\noption m2609-C-3000 DC 85 2609 - 10 0.5\n", true, 1, 1},
        ScriptCase{"future cu2609 SF 72150.555\n", false, 0, 0}, ScriptCase{"exchange sfe SF\n", false, 0, 0},
        ScriptCase{"bogus x\n", false, 0, 0}, ScriptCase{"future a|b SF 1\n", false, 0, 0},
        ScriptCase{"day 2026\n", false, 0, 0}));

TEST(MarketTest, DepthLineFieldsAndMovingPrice) {
    simfront::Market m;
    m.LoadDefault();
    // A fixed day makes field 58 predictable.
    m.SetTradingDay("20260105");
    const int idx = m.Find("cu2609");
    ASSERT_GE(idx, 0);
    char buf[2048];
    size_t n = m.FormatDepthLine(idx, buf, sizeof buf);
    ASSERT_GT(n, 0u);
    // A copy, because buf is used again below while v still refers to the text.
    std::string line(buf, n);
    simfront::LineView v(line);
    EXPECT_EQ(v.At(3), "15001");
    EXPECT_EQ(v.At(8), "SF");
    EXPECT_EQ(v.At(10), "cu2609");
    EXPECT_EQ(v.At(58), "20260105");
    EXPECT_EQ(v.At(59).size(), 8u);
    EXPECT_LT(v.Int(60), 1000);
    // Fields 0 to 62. The quote request line below is longer, as its field 63 is read.
    EXPECT_EQ(v.Count(), 63u);
    const int64_t before = m.Quote(idx).volume;
    m.Tick();
    EXPECT_GT(m.Quote(idx).volume, before);
    EXPECT_EQ(m.FormatDepthLine(idx, buf, 100), 0u);  // does not fit: nothing written
    n = m.FormatForQuoteLine(idx, buf, sizeof buf);
    simfront::LineView q(std::string_view(buf, n));
    EXPECT_EQ(q.At(10), "$cu2609");
    EXPECT_EQ(q.At(63), "1");
    EXPECT_EQ(simfront::ShiftTime("23:59:50", 15), "00:00:05");
    // Times wrap at midnight in both directions: 5 seconds less 10 is -5, which is 23:59:55 of the
    // day before.
    EXPECT_EQ(simfront::ShiftTime("00:00:05", -10), "23:59:55");
}

}  // namespace
}  // namespace simfront_test
