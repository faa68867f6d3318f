// Request and answer exchange: request rewriting (field 5, blanks, request pairs), answer matching
// with stale answers and the wildcard, rows fetched by continuations, and refused request lines.
#include <gtest/gtest.h>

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

// Tests how a request line is rewritten and how its answer is recognised. The first tests call
// PrepareRequest and CheckAnswerSeq on a CQrxSocket without opening a connection. The others open
// connection 0 to a SimFront, tell it how to answer or misbehave, and send through Ask. Preparing
// a request also remembers its fields 1 and 2, counted from zero, and later answers are matched
// against them.
struct Rewrite {
    const char* orderType;
    const char* line;
    const char* expected;
};

TEST(QrxPrepareRequest, FieldFiveAndBlanks) {
    // Empty fields become one blank, also the one after the last bar, so the first line grows from
    // 18 to 21 characters. With "#" in the code, the old field keeps its part from the second "#"
    // on: "X#2#3" gives "AB#1#" + "#3", while "X#2" has no such part. A field 5 emptied by the
    // code stays without a blank.
    const Rewrite cases[] = {
        {"OT", "R||0|5459|b|X|u|p|", "R| |0|5459|b|OT|u|p| "},
        {"OT", "R||0|9901|b|X|u|p|", "R| |0|9901|b|X|u|p| "},  // 9000 and above keep field 5
        {"", "R||0|6250|b|X|u|p|", "R| |0|6250|b||u|p| "},     // an empty code empties it
        {"AB#1#", "R||0|5459|b|X#2#3|u|p|", "R| |0|5459|b|AB#1##3|u|p| "},
        {"AB#1#", "R||0|5459|b|X#2|u|p|", "R| |0|5459|b|AB#1#|u|p| "},
        {"OT", "R||3|0|b|X|u|p|", "R| |3|0|b|OT|u|p| "},  // continuation
    };
    for (const Rewrite& c : cases) {
        SCOPED_TRACE(c.line);
        CQrxSocket s(0);
        s.SetOrderType(c.orderType);
        char line[8192];
        // The line is rewritten in place and may grow, so it is copied into a larger buffer whose
        // size is passed along.
        std::strcpy(line, c.line);
        std::uint32_t len = 0;
        EXPECT_EQ(s.PrepareRequest(line, &len, sizeof line), static_cast<int>(std::strlen(c.expected)));
        EXPECT_STREQ(line, c.expected);
        EXPECT_EQ(len, std::strlen(c.expected));
    }
}

TEST(QrxPrepareRequest, PairsDecideWhichAnswersBelong) {
    CQrxSocket s(0);
    EXPECT_TRUE(s.CheckAnswerSeq("A|x|y|Y|")) << "nothing remembered";
    char line[8192];
    // The blanks around "mac" do not count in the comparison, as the answer "A|mac|12|" must
    // match.
    std::strcpy(line, "R| mac |12|6250|b|p|u|pw|");
    ASSERT_GT(s.PrepareRequest(line, nullptr, sizeof line), 0);
    EXPECT_TRUE(s.CheckAnswerSeq("A|mac|12|Y|"));
    EXPECT_FALSE(s.CheckAnswerSeq("A|mac|13|Y|"));
    EXPECT_TRUE(s.CheckAnswerSeq("A| 1919750603503 |00|Y|")) << "the wildcard";
    // Function 0 is a continuation. It is remembered as a second pair and leaves the first in
    // force, so answers to either request are accepted.
    std::strcpy(line, "R||4|0|b|p|u|pw|");
    ASSERT_GT(s.PrepareRequest(line, nullptr, sizeof line), 0);
    EXPECT_TRUE(s.CheckAnswerSeq("A||4|row|")) << "pair B";
    EXPECT_TRUE(s.CheckAnswerSeq("A|mac|12|row|")) << "pair A still";
    EXPECT_FALSE(s.CheckAnswerSeq("A||5|row|"));

    // A line whose rebuilt form would not fit is refused whole; the pairs stay.
    std::string big = "R|z|1|5459|";
    // The line itself fits with 5011 characters, but a blank in about 5000 empty fields brings it
    // to about 10000, past the 8192 of the buffer.
    big.append(5000, '|');
    std::strcpy(line, big.c_str());
    EXPECT_EQ(s.PrepareRequest(line, nullptr, sizeof line), -1);
    EXPECT_EQ(std::string(line), big) << "left unchanged, not cut";
    EXPECT_TRUE(s.CheckAnswerSeq("A||4|row|"));
    // A field longer than the string list keeps would be cut: refused too.
    big = "R|z|1|5459|" + std::string(5000, 'x') + "|";
    std::strcpy(line, big.c_str());
    EXPECT_EQ(s.PrepareRequest(line, nullptr, sizeof line), -1);
}

class QrxExchangeTest : public QrxTest {
  protected:
    // The front must run before Open, which needs its port. Heartbeats are off with the default
    // settings, so they do not mix into the exchanges.
    void OpenFront() {
        ASSERT_TRUE(front_.Start());
        Init(TestParam());
        ASSERT_EQ(Open(0, Servers(front_.Port())), 0);
    }
    int Ask(int func, const std::string& line, int timeoutMs = 5000) {
        return ZVI_SendToServer_MDV3N(0, func, line.c_str(), reply_, nullptr, timeoutMs);
    }
    SimFront front_;
    char reply_[8192] = {};
};

TEST_F(QrxExchangeTest, StaleAnswerIsDroppedAndLogged) {
    OpenFront();
    // The front first sends an answer numbered 09 to request 0, then the right one. The wait has
    // to skip the first and go on.
    front_.Faults().SetWrongSequence(simfront::WrongSequence::kWrongThenRight, 1);
    ASSERT_EQ(Ask(9901, "R||0|9901|b|p|u1001|pw|"), 0);
    EXPECT_EQ(std::string(reply_).rfind("A| |0|Y|", 0), 0u) << reply_;
    EXPECT_TRUE(Logged("[ZVI][0]丢弃一个序号不对的应答包[A| |09|Y|"));

    // With no right answer following, the call lasts its full timeout, hence only 1000 ms.
    front_.Faults().SetWrongSequence(simfront::WrongSequence::kWrongOnly, 1);
    EXPECT_EQ(Ask(9901, "R||0|9901|b|p|u1001|pw|", 1000), -2) << "a wrong answer never ends the wait";

    front_.Faults().SetWildcardPair(true);
    ASSERT_EQ(Ask(9901, "R||0|9901|b|p|u1001|pw|"), 0);
    EXPECT_EQ(std::string(reply_).rfind("A|1919750603503|00|Y|", 0), 0u) << reply_;
}

TEST_F(QrxExchangeTest, RowsComeByContinuationAndQueuedRecordsFirst) {
    front_.SetHandler(7001, [](const simfront::Request&) { return simfront::Yes({"r1|a|", "r2|b|"}); });
    // One answer packet with two records: the head and a row behind a NUL.
    front_.SetHandler(7002, [](const simfront::Request&) {
        simfront::Answer a;
        // Appending '\0' as a character keeps it in the string; inside one literal it would end
        // the text there.
        a.head = std::string("Y|1|") + '\0' + "A| |5|queued|";
        return a;
    });
    OpenFront();
    ASSERT_EQ(Ask(7001, "R||5|7001|b|p|u1001|pw|"), 0);
    EXPECT_STREQ(reply_, "A| |5|Y|2|");
    ASSERT_EQ(Ask(0, "R||5|0|b|p|u1001|pw|"), 0);
    EXPECT_STREQ(reply_, "A| |5|r1|a|");
    ASSERT_EQ(Ask(0, "R||5|0|b|p|u1001|pw|"), 0);
    EXPECT_STREQ(reply_, "A| |5|r2|b|");
    EXPECT_EQ(front_.Records().Count(FunctionIs(0)), 2u);

    ASSERT_EQ(Ask(7002, "R||5|7002|b|p|u1001|pw|"), 0);
    EXPECT_STREQ(reply_, "A| |5|Y|1|");
    // Counted before the continuation, because the two row requests above are already in the
    // records.
    const std::size_t before = front_.Records().Count(FunctionIs(0));
    ASSERT_EQ(Ask(0, "R||5|0|b|p|u1001|pw|"), 0);
    EXPECT_STREQ(reply_, "A| |5|queued|");
    EXPECT_EQ(front_.Records().Count(FunctionIs(0)), before) << "served from the queue, nothing sent";
}

TEST_F(QrxExchangeTest, OverlongRequestIsRefusedNotCut) {
    OpenFront();
    std::string big = "R||0|5459|";
    big.append(4500, '|');  // 4500 empty fields: 9000 characters once each is a blank
    EXPECT_EQ(ZVI_Send_MDV3N(0, big.c_str()), -4);
    // 8192 characters need 8193 bytes with their NUL.
    EXPECT_EQ(ZVI_Send_MDV3N(0, std::string(8192, 'R').c_str()), -4);
    EXPECT_EQ(front_.Records().Count(FunctionIs(5459)), 0u);
    ASSERT_EQ(Ask(9901, "R||0|9901|b|p|u1001|pw|"), 0) << "the connection is still usable";
}

TEST_F(QrxExchangeTest, AnswerWaitEndsWhenTheLinkCloses) {
    OpenFront();
    // Set only after Open, because the login needs an answer.
    front_.Faults().SetSilent(true);
    std::thread closer([] {
        std::this_thread::sleep_for(300ms);
        ZVI_Close_MDV3N(0);
    });
    // The limit of 30 s is far beyond the close at 300 ms, so -5 tells a closed link from a
    // timeout, which would give -2.
    EXPECT_EQ(Ask(9901, "R||0|9901|b|p|u1001|pw|", 30000), -5);
    closer.join();
}

}  // namespace
}  // namespace qrx_test
