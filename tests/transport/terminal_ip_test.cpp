// Terminal IP: the host name's addresses compared as texts, the fall-back to the cards' addresses
// when the host name yields none or only loopback addresses, and the values the transport keeps.
#include <gtest/gtest.h>

#include "terminal_fakes.h"
#include "support/platform/net.h"
#include "transport/zvi/zvi_api.h"

namespace {

using namespace terminal_fakes;

// Checks which address becomes the terminal IP, first over a table of host answers and cards, then
// through transport initialisation, and last against the cards of the machine running the test. In
// the table a host address that is not loopback comes first, then an address of the card that
// supplied the MAC, then one of another card, then the host's loopback address, and finally an
// empty text. The first two parts run on the fakes; the last one resets the shared list and loader
// itself.
struct IpCase {
    const char* what;
    bool hostFails;
    std::vector<std::string> hostIps;
    std::vector<FakeCard> cards;
    const char* ip;
};

class TerminalIpTable : public TerminalFixture, public ::testing::WithParamInterface<IpCase> {};

// The fakes are set before TerminalIp, because the card list is built on first use and then kept.
TEST_P(TerminalIpTable, ChoosesTheAddress) {
    g_hostFails = GetParam().hostFails;
    g_hostIps = GetParam().hostIps;
    g_cards = GetParam().cards;
    EXPECT_EQ(TerminalIp(), GetParam().ip) << GetParam().what;
}

const FakeCard kEth0 = {"eth0", "virtio_net", kAdapterTypeEthernet, true, Mac(1), {"192.0.2.2", "10.0.0.1"}};
const FakeCard kNoIp = {"eth0", "virtio_net", kAdapterTypeEthernet, true, Mac(1), {}};
// Has an address but no MAC, so it can supply the IP only as another card, never as the MAC's
// card.
const FakeCard kTun = {"tun0", "tun", kAdapterTypeOther, true, {}, {"10.8.0.2"}};

INSTANTIATE_TEST_SUITE_P(
    Hosts, TerminalIpTable,
    ::testing::Values(
        IpCase{"greater text wins", false, {"10.0.0.5", "192.168.1.7"}, {kEth0}, "192.168.1.7"},
        IpCase{"texts, not numbers", false, {"9.1.1.1", "10.0.0.5"}, {kEth0}, "9.1.1.1"},
        IpCase{"a loopback-only host name falls back to the MAC's card",
               false,
               {"127.0.1.1"},
               {kEth0},
               "192.0.2.2"},
        IpCase{"a loopback address never beats a real one of the host",
               false,
               {"127.0.1.1", "10.0.0.5"},
               {kEth0},
               "10.0.0.5"},
        IpCase{"no host answer: the MAC's card", true, {}, {kEth0}, "192.0.2.2"},
        IpCase{"an empty host answer: the MAC's card", false, {}, {kEth0}, "192.0.2.2"},
        IpCase{"the MAC's card has none: another card's address",
               false,
               {"127.0.1.1"},
               {kNoIp, kTun},
               "10.8.0.2"},
        IpCase{
            "no card has one: the loopback address of the host", false, {"127.0.1.1"}, {kNoIp}, "127.0.1.1"},
        IpCase{"nothing at all: empty", true, {}, {kNoIp}, ""}));

// The number in the line follows the order of the host answer, and a loopback address is logged
// even though it is not preferred.
TEST_F(TerminalFixture, HostAddressesAreLogged) {
    g_hostIps = {"10.0.0.5", "127.0.1.1"};
    g_cards = {kEth0};
    TerminalIp();
    EXPECT_TRUE(Logged("[ZVI]NO1 IP Address : 10.0.0.5[vm.example][]"));
    EXPECT_TRUE(Logged("[ZVI]NO2 IP Address : 127.0.1.1[vm.example][]"));
}

// The transport keeps both values at initialisation for its CONNECT and login lines, and answers
// the API core's queries with the same ones.
TEST_F(TerminalFixture, TransportInitialisationKeepsTheRealValues) {
    g_hostIps = {"127.0.1.1"};
    // eth1 is listed first but stopped, so the running eth0 supplies the MAC, and with a
    // loopback-only host name the IP as well.
    g_cards = {{"eth1", "e1000", kAdapterTypeEthernet, false, Mac(2), {"10.0.0.2"}}, kEth0};
    // Initialising twice without a clean-up between is refused, so any earlier initialisation is
    // ended first.
    ZVI_CleanUp_MDV3N();
    ZVIInitParam p;
    std::memset(&p, 0, sizeof p);
    // 140 bytes reach to the end of connectionCount, which starts at offset 136.
    p.size = 140;
    p.logLevel = 3;
    p.defaultTimeoutMs = 1000;
    p.pushCapacity = 16;
    p.answerCapacity = 16;
    // Initialisation takes over the record's callback, so the capture set by the fixture has to be
    // named again here.
    p.pOnWriteLog = CaptureLog;
    p.connectionCount = 2;
    ASSERT_EQ(ZVI_InitSystem_MDV3N(&p), 0);
    EXPECT_STREQ(Zvi().terminalMac, "001A2B3C4D01");
    EXPECT_STREQ(Zvi().terminalIp, "192.0.2.2");
    EXPECT_EQ(Zvi().terminalMacBytes[5], 1);
    char text[64];
    EXPECT_EQ(ZVI_GetMacAddress_M(text), 0);
    EXPECT_STREQ(text, "001A2B3C4D01");
    // Overwrites the MAC text, so the next comparison passes only if the call really wrote the
    // address.
    std::strcpy(text, "stale");
    EXPECT_EQ(ZVI_GetIPAddress_M(text), 0);
    EXPECT_STREQ(text, "192.0.2.2");
    ZVI_CleanUp_MDV3N();
    // Clean-up frees the card list too, so the next initialisation reads the cards afresh.
    EXPECT_EQ(g_NetCardList, nullptr);
}

}  // namespace

namespace {

// On the machine itself (whatever its cards): the MAC is hex text, and a card with a real address
// keeps the loopback address of a Debian-style host name out of the terminal IP.
TEST(TerminalPlatform, RealCardsGiveHexMacAndNoLoopbackWhileACardHasARealAddress) {
    // This test has no fixture, so it drops a list and library state that other tests may have
    // left.
    FreeNetCardList();
    g_IphlpapiLoader.Unload();
    bool realAddress = false;
    plat::ListNetCards([&](const plat::NetCard& c) {
        // Looks at the first byte in memory, which is the first octet of an address kept in
        // network byte order; one that is not 127 on any card is enough.
        for (int i = 0; i < c.ipCount; ++i)
            realAddress |= reinterpret_cast<const std::uint8_t*>(&c.ips[i])[0] != 127;
        return true;
    });
    const ZVILogCallback logCb = Zvi().param.pOnWriteLog;
    const std::int32_t logLevel = Zvi().param.logLevel;
    Zvi().param.pOnWriteLog = [](const char* line) { std::printf("%s\n", line); };
    Zvi().param.logLevel = 3;
    char mac[32] = "";
    GetTerminalMac(nullptr, mac);
    Zvi().param.pOnWriteLog = logCb;
    Zvi().param.logLevel = logLevel;
    // Six address bytes give twelve digits, and longer addresses give more. Twelve zeros also
    // pass, as on a machine without a usable card.
    EXPECT_GE(std::strlen(mac), 12u);
    EXPECT_EQ(std::strspn(mac, "0123456789ABCDEF"), std::strlen(mac));
    // The host answer is forced to loopback, so another address can come only from the cards. The
    // plus turns the lambda into a plain function pointer.
    const HostLookupFn before = SetHostLookup(+[](SHostAnswer* a) {
        std::memset(a, 0, sizeof *a);
        std::snprintf(a->ips[a->count++], sizeof a->ips[0], "%s", "127.0.1.1");
        return true;
    });
    char ip[32] = "";
    GetTerminalIp(ip);
    SetHostLookup(before);
    // Without a real address on some card the loopback address is a valid result, so nothing is
    // checked.
    if (realAddress) {
        EXPECT_NE(std::strncmp(ip, "127.", 4), 0) << ip;
    }
    std::printf("terminal MAC %s, IP %s\n", mac, ip);
    FreeNetCardList();
}

}  // namespace
