// The front-discovery layer against the simulated name server: lists, an empty list, a refusal,
// a stall, a closed connection, fall-back to the next name server, calls before the start and
// a double exit, one list per owner; and the answer parser on malformed lines.
#include "mdapi/nameserver/japi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "mdapi/nameserver/ns_wire.h"
#include "tools/simns/sim_ns.h"

namespace {

using namespace std::chrono_literals;

SZVFNsHostListField Hosts(std::initializer_list<int> ports) {
    SZVFNsHostListField h;
    std::memset(&h, 0, sizeof(h));
    for (int p : ports) {
        std::strcpy(h.Hosts[h.Count].Host, "127.0.0.1");
        h.Hosts[h.Count].Port = p;
        ++h.Count;
    }
    return h;
}

SZVFNsProxyField NoProxy() {
    SZVFNsProxyField p;
    std::memset(&p, 0, sizeof(p));
    return p;
}

// A port on which nothing listens (taken from a server that is then stopped).
int ClosedPort() {
    simns::SimNameServer ns;
    if (!ns.Start()) return 1;
    const int port = ns.Port();
    ns.Stop();
    return port;
}

class JapiTest : public ::testing::Test {
  protected:
    void SetUp() override { JAPI_ExitInstance(); }
    void TearDown() override { JAPI_ExitInstance(); }

    int Query(SZVFSwitchListField* list, int timeoutMs = 3000) {
        std::memset(list, 0, sizeof(*list));
        list->QCT = 3;
        return JAPI_GetSwitchList("u01", 8, list, timeoutMs, 1, 0, 0);
    }
    std::string Describe(int code) {
        char buf[256];
        std::memset(buf, 0, sizeof(buf));
        JAPI_GetErrorDescribe(code, buf, 255);
        return buf;
    }
};

TEST_F(JapiTest, CallsBeforeTheStartAndAfterTheExitFailCleanly) {
    SZVFSwitchListField list;
    EXPECT_EQ(Query(&list), kJapiNotStarted);
    EXPECT_EQ(list.Count, 0);
    EXPECT_FALSE(Describe(kJapiNotStarted).empty());
    EXPECT_EQ(JAPI_ExitInstance(), 0);
    EXPECT_EQ(JAPI_ExitInstance(), 0);
    EXPECT_FALSE(JapiIsStarted());
    EXPECT_EQ(JAPI_InitInstance(NoProxy(), Hosts({}), 0, 1), kJapiNoServer);
    EXPECT_FALSE(JapiIsStarted());
    EXPECT_EQ(JAPI_GetSwitchList("u", 8, nullptr, 3000, 1, 0, 0), kJapiBadArgument);
}

TEST_F(JapiTest, AListOfFrontsWithTheRequestAsSent) {
    simns::SimNameServer ns;
    ns.SetFronts({{"127.0.0.1", 41205}, {"10.0.0.7", 41206}});
    ASSERT_TRUE(ns.Start());
    ASSERT_EQ(JAPI_InitInstance(NoProxy(), Hosts({ns.Port()}), 5, 1), 0);
    EXPECT_TRUE(JapiIsStarted());
    SZVFSwitchListField list;
    ASSERT_EQ(Query(&list), 0);
    ASSERT_EQ(list.Count, 2);
    EXPECT_STREQ(list.Hosts[0].Host, "127.0.0.1");
    EXPECT_EQ(list.Hosts[0].Port, 41205);
    EXPECT_STREQ(list.Hosts[1].Host, "10.0.0.7");
    EXPECT_EQ(list.QCT, 3);  // the caller's input is left alone
    ASSERT_EQ(ns.RequestCount(), 1u);
    EXPECT_EQ(ns.Requests()[0], "NSQ|1|u01|8|3|5|");
}

TEST_F(JapiTest, AnEmptyListIsASuccessWithNoFront) {
    simns::SimNameServer ns;
    ns.SetMode(simns::Mode::kEmpty);
    ASSERT_TRUE(ns.Start());
    ASSERT_EQ(JAPI_InitInstance(NoProxy(), Hosts({ns.Port()}), 0, 1), 0);
    SZVFSwitchListField list;
    EXPECT_EQ(Query(&list), 0);
    EXPECT_EQ(list.Count, 0);
}

TEST_F(JapiTest, ARefusalGivesItsCodeAndText) {
    simns::SimNameServer ns;
    ns.SetError(17, "user unknown");
    ASSERT_TRUE(ns.Start());
    ASSERT_EQ(JAPI_InitInstance(NoProxy(), Hosts({ns.Port()}), 0, 1), 0);
    SZVFSwitchListField list;
    EXPECT_EQ(Query(&list), 17);
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(Describe(17), "[17]user unknown");
}

TEST_F(JapiTest, FailuresOfTheLink) {
    struct Row {
        simns::Mode mode;
        int code;
    };
    for (const Row& r : {Row{simns::Mode::kStall, kJapiTimeout}, Row{simns::Mode::kClose, kJapiClosed}}) {
        simns::SimNameServer ns;
        ns.SetMode(r.mode);
        ASSERT_TRUE(ns.Start());
        ASSERT_EQ(JAPI_InitInstance(NoProxy(), Hosts({ns.Port()}), 0, 1), 0);
        SZVFSwitchListField list;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Query(&list, 1000), r.code);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // bounded, not hanging
        EXPECT_FALSE(Describe(r.code).empty());
        JAPI_ExitInstance();
    }
    ASSERT_EQ(JAPI_InitInstance(NoProxy(), Hosts({ClosedPort()}), 0, 1), 0);
    SZVFSwitchListField list;
    EXPECT_EQ(Query(&list), kJapiConnectFailed);
}

TEST_F(JapiTest, TheNextNameServerAnswersWhenTheFirstFails) {
    simns::SimNameServer bad, good;
    bad.SetMode(simns::Mode::kClose);
    good.SetFronts({{"127.0.0.1", 5000}});
    ASSERT_TRUE(bad.Start());
    ASSERT_TRUE(good.Start());
    ASSERT_EQ(JAPI_InitInstance(NoProxy(), Hosts({ClosedPort(), bad.Port(), good.Port()}), 0, 1), 0);
    SZVFSwitchListField list;
    ASSERT_EQ(Query(&list), 0);
    EXPECT_EQ(list.Count, 1);
    EXPECT_EQ(list.Hosts[0].Port, 5000);
    EXPECT_EQ(bad.RequestCount(), 1u);
}

TEST_F(JapiTest, AProxyIsNotSpoken) {
    SZVFNsProxyField proxy = NoProxy();
    proxy.ProxyType = 2;
    ASSERT_EQ(JAPI_InitInstance(proxy, Hosts({1234}), 0, 1), 0);
    SZVFSwitchListField list;
    EXPECT_EQ(Query(&list), kJapiProxyUnsupported);
}

// Each owner is served by its own list only: a later start of another owner neither adds to it
// nor replaces it; a second start of the same owner replaces its list; a forgotten owner (or
// one that never started) is not started for the layer, while the others go on.
TEST_F(JapiTest, EachOwnerAsksOnlyItsOwnList) {
    simns::SimNameServer a, b, c;
    a.SetFronts({{"127.0.0.1", 5001}});
    b.SetFronts({{"127.0.0.1", 5002}});
    c.SetFronts({{"127.0.0.1", 5003}});
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    ASSERT_TRUE(c.Start());
    ASSERT_EQ(JAPI_InitInstanceOf(7, NoProxy(), Hosts({a.Port()}), 0, 1), 0);
    ASSERT_EQ(JAPI_InitInstanceOf(8, NoProxy(), Hosts({b.Port()}), 0, 1), 0);
    const auto front = [](uint32_t owner) {
        SZVFSwitchListField list;
        std::memset(&list, 0, sizeof(list));
        const int rc = JAPI_GetSwitchListOf(owner, "u", 8, &list, 3000, 1, 0, 0);
        return rc != 0 ? rc : list.Hosts[0].Port;
    };
    EXPECT_EQ(front(7), 5001);
    EXPECT_EQ(front(8), 5002);
    EXPECT_EQ(front(9), kJapiNotStarted);
    SZVFSwitchListField list;
    EXPECT_EQ(Query(&list), kJapiNotStarted);  // owner 0 never started
    ASSERT_EQ(JAPI_InitInstanceOf(7, NoProxy(), Hosts({c.Port()}), 0, 1), 0);
    EXPECT_EQ(front(7), 5003);
    JAPI_ForgetInstance(7);
    EXPECT_EQ(front(7), kJapiNotStarted);
    EXPECT_EQ(front(8), 5002);
    EXPECT_TRUE(JapiIsStarted());
    EXPECT_EQ(a.RequestCount(), 1u);
    EXPECT_EQ(b.RequestCount(), 2u);
    JAPI_ExitInstance();
    EXPECT_EQ(front(8), kJapiNotStarted);
}

TEST(NsWireTest, MalformedAnswersAreRefused) {
    const char* bad[] = {
        "",
        "NSA|1|0|",                    // no count
        "NSA|2|0|0|",                  // version
        "NSB|1|0|0|",                  // tag
        "NSA|1|x|0|",                  // code
        "NSA|1|-1|t|",                 // negative code
        "NSA|1|0|-1|",                 // negative count
        "NSA|1|0|2|h|1|",              // fewer pairs than the count
        "NSA|1|0|1||1|",               // empty host
        "NSA|1|0|1|h\tx|1|",           // control byte in the host
        "NSA|1|0|1|h|0|",              // port 0
        "NSA|1|0|1|h|65536|",          // port too large
        "NSA|1|0|1|h|12x|",            // port not a number
        "NSA|1|17|no end bar",         // refusal without its bar
        "NSA|1|0|1|"                   // pair missing entirely
        "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh|1|",  // host of 68
    };
    for (const char* line : bad) {
        SNsAnswer a{};
        SZVFSwitchListField list;
        std::memset(&list, 0x11, sizeof(list));
        EXPECT_EQ(NsParseAnswer(line, std::strlen(line), &a, &list), kJapiBadAnswer) << line;
        EXPECT_EQ(list.Count, 0x11111111) << line;  // nothing written
    }
}

TEST(NsWireTest, GoodAnswers) {
    SNsAnswer a{};
    SZVFSwitchListField list{};
    std::string line = "NSA|1|0|20|";
    for (int i = 1; i <= 20; ++i) line += "h" + std::to_string(i) + "|" + std::to_string(i) + "|";
    ASSERT_EQ(NsParseAnswer(line.data(), line.size(), &a, &list), 0);
    EXPECT_EQ(list.Count, 16);
    EXPECT_STREQ(list.Hosts[15].Host, "h16");
    const std::string refusal = "NSA|1|42|" + std::string(300, 't') + "|";
    ASSERT_EQ(NsParseAnswer(refusal.data(), refusal.size(), &a, &list), 0);
    EXPECT_EQ(a.code, 42);
    EXPECT_EQ(std::strlen(a.text), 255u);
    // Cut at 255 bytes, the text keeps whole GBK characters ("\xD6\xD0" is one).
    const std::string gbk = "NSA|1|43|" + std::string(254, 't') + "\xD6\xD0tail|";
    ASSERT_EQ(NsParseAnswer(gbk.data(), gbk.size(), &a, &list), 0);
    EXPECT_EQ(std::string(a.text), std::string(254, 't'));
}

TEST(NsWireTest, RequestLineCleansTheUser) {
    char out[kNsMaxLine];
    ASSERT_GT(NsFormatRequest(out, sizeof(out), "a|b\nc", 8, -4, 255), 0);
    EXPECT_STREQ(out, "NSQ|1|a b c|8|-4|255|\n");
    EXPECT_EQ(NsFormatRequest(out, 5, "u", 8, 0, 0), -1);
}

}  // namespace
