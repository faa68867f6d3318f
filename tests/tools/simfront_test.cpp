// The simulated front's own behaviour, checked with a raw client: handshake,
// login, continuation rows, subscriptions, pushes and heartbeats.
#include <gtest/gtest.h>

#include <thread>

#include "tests/tools/simfront_raw_client.h"
#include "tools/simfront/sim_front.h"

namespace simfront_test {
namespace {

using namespace std::chrono_literals;
using simfront::SimFront;

// Fills fields 4 to 7 of a request line, so u1 lands in field 6 and p1 in field 7, the places
// where a handler finds them.
const char kCreds[] = "9999|other#ZVF|u1|p1";

// The tail starts at field 8 and the closing blank is a field of its own when the tail ends in a
// bar. Query(6168, "|a|") ends in "|u1|p1||a| ", which leaves field 8 empty and puts "a" in field
// 9.
std::string Query(int function, const std::string& tail = "") {
    return "R| |0|" + std::to_string(function) + "|" + kCreds + "|" + tail + " ";
}
// Function 0 asks for the next row of the answer before it, one row per request. A row has no Y
// flag: its own data starts at field 3, the same field that holds "N" once no rows are left.
const std::string kNext = std::string("R| |0|0|") + kCreds + "| ";

// Each test gets a front of its own, already running when the body starts. A test that needs other
// settings stops it, edits Config() and starts it again, and reads Port() only after that.
class SimFrontTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(front_.Start()); }
    // A raw client logged in as u1; its next request makes the session ready
    // for pushes.
    void LoginU1(RawClient& c) {
        // The ASSERT macros return without a value, so this helper has to be void and hands its
        // client back through the reference.
        ASSERT_TRUE(c.Connect(front_.Port()));
        std::string a = c.Login("u1", "p1");
        ASSERT_EQ(Field(a, 3), "Y") << a;
        // A login alone leaves the session out of pushes. Without this extra query a test that
        // pushes straight after LoginU1 would find no ready session.
        ASSERT_EQ(Field(c.Request(Query(6030)), 3), "Y");
    }
    SimFront front_;
};

// Handshake() itself compares the sequence number of the answer with the one it sent (101 for a
// new client), so its true result covers the first half of the test's name.
TEST_F(SimFrontTest, HandshakeAnswersWithSameSequenceAndRecordsTheLine) {
    RawClient c;
    ASSERT_TRUE(c.Connect(front_.Port()));
    RawPacket answer;
    ASSERT_TRUE(c.Handshake("u1", "p1", &answer));
    EXPECT_EQ(Field(answer.text, 1), "Y");
    // The CONNECT answer is all the front sends at this point; a second packet in the same read
    // would leave bytes pending.
    EXPECT_EQ(c.Pending(), 0u);
    auto l = front_.WaitForLine([](const simfront::RecordedLine& r) { return r.type == 1; }, 5s);
    ASSERT_TRUE(l);
    EXPECT_EQ(Field(l->text, 0), "CONNECT");
    // Field 8 is the user in the CONNECT line that Handshake() builds: seven fields of client
    // details and address follow the word CONNECT.
    EXPECT_EQ(Field(l->text, 8), "u1");
}

TEST_F(SimFrontTest, HandshakeWithBrokerSeedKeyIsAccepted) {
    // The client's key is folded from the broker name here, while a default client uses the zero
    // seed. The front takes both.
    RawClient c(front_.Config().broker_name);
    ASSERT_TRUE(c.Connect(front_.Port()));
    ASSERT_TRUE(c.Handshake());
    EXPECT_EQ(Field(c.Request(Query(6030)), 0), "A");  // the server reads what this key sent
}

TEST_F(SimFrontTest, ConnectWithAnUnknownKeyIsClosed) {
    RawClient c("some other broker");
    ASSERT_TRUE(c.Connect(front_.Port()));
    // No answer can be matched to this client, so Receive() fails inside Handshake(). WaitClosed()
    // then tells a link that was ended from one that merely stayed silent.
    EXPECT_FALSE(c.Handshake());
    EXPECT_TRUE(c.WaitClosed());
    EXPECT_TRUE(front_.Records().WaitForEvents("bad-connect", 1, 5s));
}

TEST_F(SimFrontTest, PlainProtocolLinesTravelAsTheyAre) {
    // RawClient would wrap the text in packets, so this test drives the socket itself and sends
    // bare lines.
    auto fd = simfront::ConnectLoopback(front_.Port(), 3000);
    ASSERT_GE(fd, 0);
    simfront::SimSocket s(fd);
    // The request number 7 differs from the 0 that Query() sends, which makes the echo in field 2
    // of the answer meaningful.
    const std::string login = "R|M|7|6011|1|x|u1|p1|ip| ";
    ASSERT_TRUE(s.SendAll(login.data(), login.size()));
    char buf[8193];
    ASSERT_EQ(simfront::WaitReadable(fd, nullptr, 5000), simfront::WaitResult::kReadable);
    long n = s.Receive(buf, 8192);
    ASSERT_GT(n, 0);
    std::string a(buf, static_cast<size_t>(n));
    EXPECT_EQ(Field(a, 2), "7");
    EXPECT_EQ(Field(a, 3), "Y");
    const std::string q = Query(6030);
    ASSERT_TRUE(s.SendAll(q.data(), q.size()));
    ASSERT_EQ(simfront::WaitReadable(fd, nullptr, 5000), simfront::WaitResult::kReadable);
    n = s.Receive(buf, 8192);
    ASSERT_GT(n, 0);
    EXPECT_EQ(Field(std::string(buf, static_cast<size_t>(n)), 3), "Y");
    EXPECT_TRUE(front_.WaitForLogins(1, 5s));
    // The query above made this session ready, and the wait for the login comes before the push so
    // that the push has a session to go to.
    ASSERT_EQ(front_.PushLine("B|||15006|x|"), 1);
    ASSERT_EQ(simfront::WaitReadable(fd, nullptr, 5000), simfront::WaitResult::kReadable);
    n = s.Receive(buf, 8192);
    // The pushed line arrives byte for byte, with no header in front and no NUL behind it.
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "B|||15006|x|");
}

// One row of the login table. The flag is expected in field 3 of the answer; the code is compared
// with field 4 only when the flag is not "Y", so accepted cases leave it empty.
struct LoginCase {
    const char* name;
    const char* user;
    const char* password;
    bool with_accounts;
    int refusals;
    const char* flag;
    const char* code;
};

class SimFrontLoginTest : public SimFrontTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(SimFrontLoginTest, LoginAnswer) {
    const LoginCase& k = GetParam();
    // SetUp has already started the front, so it is stopped before the account table changes.
    front_.Stop();
    // With no account entered, any user and password pass, as the case AnyUser shows. One entry is
    // enough to make the front check both.
    if (k.with_accounts) front_.Config().accounts["u1"] = "p1";
    ASSERT_TRUE(front_.Start());
    // Arms the next k.refusals logins to fail with code 17, whatever the credentials; the case
    // Refused sends a pair that would otherwise pass.
    if (k.refusals) front_.Faults().RefuseLogins(k.refusals, 17, "拒绝登录");
    RawClient c;
    ASSERT_TRUE(c.Connect(front_.Port()));
    std::string a = c.Login(k.user, k.password);
    EXPECT_EQ(Field(a, 0), "A");
    EXPECT_EQ(Field(a, 2), "1");  // request number echoed
    EXPECT_EQ(Field(a, 3), k.flag) << a;
    if (std::string(k.flag) == "Y") {
        EXPECT_EQ(Field(a, 8), front_.GetMarket().TradingDay());
        // The query account logs in although the table holds just u1, and its answer carries the
        // broker name in field 23 where an ordinary login gets the system name.
        if (std::string(k.user) == "qmzo") {
            EXPECT_EQ(Field(a, 23), front_.Config().broker_name);
        } else {
            EXPECT_EQ(Field(a, 23), front_.Config().system_name);
            EXPECT_EQ(Field(a, 43), front_.Config().login_answer_text);
            EXPECT_EQ(Field(a, 44).size(), 8u);
            EXPECT_EQ(front_.ReadyCount(), 0u);  // no pushes before the client's next packet
            EXPECT_EQ(Field(c.Request(Query(6030)), 3), "Y");
            EXPECT_TRUE(front_.WaitForLogins(1, 5s));
            EXPECT_EQ(front_.ReadyCount(), 1u);
        }
    } else {
        // A wrong password and an unknown user both give 1001, so the code does not tell which of
        // the two was wrong.
        EXPECT_EQ(Field(a, 4), k.code);
        EXPECT_FALSE(Field(a, 5).empty());
    }
}

// The lambda turns the name into the test's suffix, so names must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Cases, SimFrontLoginTest,
                         ::testing::Values(LoginCase{"AnyUser", "u1", "whatever", false, 0, "Y", ""},
                                           LoginCase{"Account", "u1", "p1", true, 0, "Y", ""},
                                           LoginCase{"WrongPassword", "u1", "bad", true, 0, "N", "1001"},
                                           LoginCase{"UnknownUser", "u2", "p1", true, 0, "N", "1001"},
                                           LoginCase{"QueryAccount", "qmzo", "qmzo", true, 0, "Y", ""},
                                           LoginCase{"Refused", "u1", "p1", false, 1, "N", "17"}),
                         [](const ::testing::TestParamInfo<LoginCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(SimFrontTest, RequestBeforeLoginIsRefused) {
    RawClient c;
    ASSERT_TRUE(c.Connect(front_.Port()));
    ASSERT_TRUE(c.Handshake());
    // The query line carries u1 and p1 itself, yet it is refused: credentials inside a request do
    // not replace the login.
    EXPECT_EQ(Field(c.Request(Query(6038)), 3), "N");
}

TEST_F(SimFrontTest, BrokerNameQueryAnswersNameInField11) {
    RawClient c;
    ASSERT_TRUE(c.Connect(front_.Port()));
    ASSERT_EQ(Field(c.Login("qmzo", "qmzo"), 3), "Y");
    // This line is written out because its fields 4 to 7 differ from kCreds: the query account
    // stands in for u1.
    std::string a = c.Request("R|0A0B0C0D0E0F|2|9901|999|WSWT|qmzo|qmzo|127.0.0.1| ");
    EXPECT_EQ(Field(a, 3), "Y");
    EXPECT_EQ(Field(a, 11), front_.Config().broker_name);
    EXPECT_EQ(Field(a, 9), "PA5457=NO");
    EXPECT_EQ(front_.ReadyCount(), 0u);  // the query account does not count as a login
}

TEST_F(SimFrontTest, ExchangeRowsAreFetchedByContinuations) {
    RawClient c;
    LoginU1(c);
    std::string head = c.Request(Query(6038));
    ASSERT_EQ(Field(head, 3), "Y");
    const size_t n = front_.GetMarket().Exchanges().size();
    // The head answer gives the row count in field 4 and no rows; the loop below then fetches
    // exactly that many, in the market's own order.
    ASSERT_EQ(Field(head, 4), std::to_string(n));
    for (size_t i = 0; i < n; ++i) {
        std::string row = c.Request(kNext);
        EXPECT_EQ(Field(row, 2), "0");  // the continuation's pair is echoed
        EXPECT_EQ(Field(row, 3), front_.GetMarket().Exchanges()[i].market_code);
        EXPECT_EQ(Field(row, 5), front_.GetMarket().Exchanges()[i].server_code);
        EXPECT_EQ(Field(row, 7), "1");
    }
    EXPECT_EQ(Field(c.Request(kNext), 3), "N");  // nothing left
}

TEST_F(SimFrontTest, FrontQueryAndTimesAnswers) {
    RawClient c;
    LoginU1(c);
    std::string front_head = c.Request(Query(6250));
    ASSERT_EQ(Field(front_head, 3), "Y");
    // Just the first row is taken here. The rest stay unfetched, and the later futures query must
    // still start with its own first row.
    std::string first = c.Request(kNext);
    EXPECT_EQ(Field(first, 3), "sfe");
    EXPECT_EQ(Field(first, 4), "SF");
    std::string times = c.Request(Query(6030));
    EXPECT_EQ(Field(times, 4), front_.GetMarket().TradingDay());
    EXPECT_EQ(Field(times, 9).size(), 8u);
    std::string futures = c.Request(Query(6168, "|a|"));
    ASSERT_EQ(Field(futures, 3), "Y");
    EXPECT_EQ(Field(c.Request(kNext), 5), "cu2609");
    // A new request drops the rows not fetched.
    std::string options = c.Request(Query(6018, "|||a||||"));
    ASSERT_EQ(Field(options, 3), "Y");
    std::string opt = c.Request(kNext);
    EXPECT_EQ(Field(opt, 5), "m2609-C-3000");
    EXPECT_EQ(Field(opt, 22), "1");
}

// Turning this one setting off affects function 6250 alone here: the login and the 6030 query
// inside LoginU1() still have to succeed.
TEST_F(SimFrontTest, FrontQueryRefusedInFullSyncMode) {
    front_.Stop();
    front_.Config().front_query_ok = false;
    ASSERT_TRUE(front_.Start());
    RawClient c;
    LoginU1(c);
    std::string a = c.Request(Query(6250));
    EXPECT_EQ(Field(a, 3), "N");
    EXPECT_NE(Field(a, 4), "0");
}

// Builds one line of a 5459 request. total stands in field 2, where Query() has its 0, and counts
// the items of all lines together; code "-2" subscribes and "-3" unsubscribes; last is 1 on the
// closing line. An item is "market,instrument;#;".
std::string SubLine(int total, const std::string& items, const char* code, int last) {
    return std::string("R| |") + std::to_string(total) + "|5459|" + kCreds + "|" + items + "|" + code +
           "|0|0|1|" + std::to_string(last) + "|0| ";
}

TEST_F(SimFrontTest, SubscribeOverTwoLinesAnswersAllItemsOnTheLast) {
    RawClient c;
    LoginU1(c);
    // A line that is not the last gets a bare "Y" with 0 rows and the total echoed. The 3 counts
    // two items here and one on the next line.
    EXPECT_EQ(c.Request(SubLine(3, "SF,cu2609;#;,m2609;#;", "-2", 0)).substr(0, 10), "A| |3|Y|0|");
    std::string last = c.Request(SubLine(3, "XX,nosuch;#;", "-2", 1));
    ASSERT_EQ(Field(last, 3), "Y");
    ASSERT_EQ(Field(last, 4), "2");  // the unknown instrument is not subscribed
    EXPECT_EQ(Field(c.Request(kNext), 3), "SF,cu2609;#;");
    EXPECT_EQ(Field(c.Request(kNext), 3), "DC,m2609;#;");  // market code filled in
    EXPECT_EQ(front_.SubscribedIds(), (std::vector<std::string>{"cu2609", "m2609"}));

    // Unsubscribe answers the instruments that stay subscribed.
    std::string un = c.Request(SubLine(1, "SF,cu2609;#;", "-3", 1));
    // The count is of what remains, not of what was removed: two were subscribed, one left, one
    // row follows.
    ASSERT_EQ(Field(un, 4), "1");
    EXPECT_EQ(Field(c.Request(kNext), 3), "DC,m2609;#;");
    EXPECT_EQ(front_.SubscribedIds(), (std::vector<std::string>{"m2609"}));
}

TEST_F(SimFrontTest, ForQuoteSubscriptionRowsKeepTheDollar) {
    RawClient c;
    LoginU1(c);
    std::string a = c.Request(SubLine(1, "SF,$cu2609;#;", "-2", 1));
    ASSERT_EQ(Field(a, 4), "1");
    EXPECT_EQ(Field(c.Request(kNext), 3), "SF,$cu2609;#;");
    // The dollar selects the for-quote kind. The list of ids drops it, while the answer row above
    // keeps it, and the default kind stays empty.
    EXPECT_EQ(front_.SubscribedIds(simfront::SubKind::kForQuote), (std::vector<std::string>{"cu2609"}));
    EXPECT_TRUE(front_.SubscribedIds().empty());
}

TEST_F(SimFrontTest, PushedLinesShareOnePacket) {
    RawClient c;
    LoginU1(c);
    const std::string notice = SimFront::NoticeLine(0, 3, "QHJYZX", "x");
    EXPECT_EQ(Field(notice, 3), "15006");
    EXPECT_EQ(Field(notice, 15), "QHJYZX");
    // The result is 1 although two lines go in, so it is no count of lines.
    ASSERT_EQ(front_.PushLines({front_.MarketDataLine("cu2609"), notice}), 1);
    RawPacket p;
    ASSERT_TRUE(c.ReceiveData(&p));
    EXPECT_EQ(p.type, simfront::kPacketDataAnswer);
    // A NUL stands between lines but not after the last one: "a\0b" splits into 2 parts, "a\0b\0"
    // would give 3 with an empty one at the end.
    auto lines = SplitNul(p.text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Field(lines[0], 3), "15001");
    EXPECT_EQ(Field(lines[0], 10), "cu2609");
    EXPECT_GE(simfront::LineView(lines[0]).Count(), 63u);
    EXPECT_EQ(Field(lines[1], 3), "15006");
}

TEST_F(SimFrontTest, FeedPushesSubscribedInstrumentsOnly) {
    RawClient c;
    LoginU1(c);
    ASSERT_EQ(Field(c.Request(SubLine(1, "SF,cu2609;#;", "-2", 1)), 4), "1");
    // The answer is 1 and not 2 although cu2609 is subscribed already, so the two kinds are
    // answered separately.
    ASSERT_EQ(Field(c.Request(SubLine(1, "SF,$au2612;#;", "-2", 1)), 4), "1");
    simfront::FeedOptions o;
    o.rate_hz = 50;
    o.ticks = 3;
    front_.StartFeed(o);
    int depth = 0, quotes = 0;
    RawPacket p;
    // Lines are counted rather than packets, since a packet may hold several. Three ticks for two
    // subscriptions make 6 lines; a feed that sends fewer ends the loop through the receive
    // time-out.
    while (depth + quotes < 6 && c.ReceiveData(&p)) {
        for (const auto& l : SplitNul(p.text)) {
            ASSERT_EQ(Field(l, 3), "15001");
            EXPECT_EQ(Field(l, 8), "SF");
            EXPECT_EQ(Field(l, 58), front_.GetMarket().TradingDay());
            // Both kinds arrive as 15001 lines, so the dollar in field 10 is what separates them.
            if (Field(l, 10) == "cu2609")
                ++depth;
            else if (Field(l, 10) == "$au2612")
                ++quotes;
            else
                ADD_FAILURE() << l;
        }
    }
    EXPECT_EQ(depth, 3);
    EXPECT_EQ(quotes, 3);
    // The feed has to be finished before its total is read. A total above 6 would reveal lines
    // sent after the loop stopped reading.
    EXPECT_TRUE(front_.Feed().WaitDone(5s));
    EXPECT_EQ(front_.Feed().LinesSent(), 6u);
}

TEST_F(SimFrontTest, HeartbeatsBothWays) {
    front_.Stop();
    front_.Config().heartbeat_idle_s = 1;
    ASSERT_TRUE(front_.Start());
    RawClient c;
    ASSERT_TRUE(c.Connect(front_.Port()));
    ASSERT_TRUE(c.Handshake());
    const uint32_t seq = c.NextSeq();
    ASSERT_TRUE(c.Send(simfront::kPacketHeartbeat, seq, ""));
    RawPacket p;
    // Receive() is used throughout this test because ReceiveData() would answer heartbeats itself
    // and hide them.
    ASSERT_TRUE(c.Receive(&p));
    EXPECT_EQ(p.type, simfront::kPacketHeartbeatAnswer);
    EXPECT_EQ(p.seq, seq);
    // Silence on the server's side brings its own heartbeat.
    ASSERT_TRUE(c.Receive(&p, 10000));
    EXPECT_EQ(p.type, simfront::kPacketHeartbeat);
    EXPECT_TRUE(p.text.empty());
    // The answer repeats the sequence number of the server's heartbeat, just as the server
    // repeated the client's above.
    ASSERT_TRUE(c.Send(simfront::kPacketHeartbeatAnswer, p.seq, ""));
    EXPECT_TRUE(front_.Records().WaitForEvents("heartbeat-answer", 1, 5s));
    EXPECT_TRUE(front_.Records().WaitForEvents("heartbeat", 1, 5s));
}

size_t TimeOuts(SimFront& front) {
    size_t n = 0;
    for (const auto& e : front.Records().Events()) n += e.what == "client-timeout";
    return n;
}

// A client sends its heartbeat only after seconds without received data: a quiet client behind a
// steady stream is no dead one. Its silence counts once the front is silent too, and the front's
// own heartbeat (which asks for an answer) does not excuse it.
TEST_F(SimFrontTest, ClientSilenceCountsOnlyWhileTheFrontIsSilentToo) {
    front_.Stop();
    front_.Config().client_timeout_s = 2;
    front_.Config().heartbeat_idle_s = 1;
    ASSERT_TRUE(front_.Start());
    RawClient c;
    LoginU1(c);
    // Three time-outs' worth of pushes, one every 200 ms, while the client sends nothing.
    const auto streamEnd = std::chrono::steady_clock::now() + 6s;
    while (std::chrono::steady_clock::now() < streamEnd) {
        ASSERT_EQ(front_.PushLine(front_.MarketDataLine("cu2609")), 1) << "the streaming session was closed";
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(TimeOuts(front_), 0u);
    EXPECT_EQ(front_.ReadyCount(), 1u);
    // Now only the front's heartbeats come and the client answers none of them.
    EXPECT_TRUE(front_.Records().WaitForEvents("client-timeout", 1, 15s));
}

TEST_F(SimFrontTest, HandlerRegistryReplacesAnAnswer) {
    // The handler returns two rows and a text for the head. The head becomes "Y", the row count 2
    // in field 4, then the text from field 5 on, here the user from field 6 of the request.
    front_.SetHandler(7777, [](const simfront::Request& r) {
        return simfront::Yes({"row-a|", "row-b|"}, std::string(r.fields.At(6)) + "|");
    });
    RawClient c;
    LoginU1(c);
    std::string a = c.Request(Query(7777));
    EXPECT_EQ(Field(a, 4), "2");
    EXPECT_EQ(Field(a, 5), "u1");
    EXPECT_EQ(Field(c.Request(kNext), 3), "row-a");
    EXPECT_EQ(Field(c.Request(kNext), 3), "row-b");
    EXPECT_EQ(Field(c.Request(Query(7778)), 3), "N");  // no handler
    // Two continuations were sent, and they are recorded as function 0 rather than under 7777,
    // whose rows they fetched.
    EXPECT_EQ(front_.Records().Count(simfront::FunctionIs(0)), 2u);
}

}  // namespace
}  // namespace simfront_test
