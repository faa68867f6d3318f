// Terminal MAC: card ranking over a table of cards, the MAC choice, the card log, the build-once
// rule, a missing or broken adapter library, and the lookups nothing in the library calls.
#include <gtest/gtest.h>

#include "terminal_fakes.h"
#include "transport/terminal/net_card_list.h"

namespace {

using namespace terminal_fakes;

// Checks how adapters become a ranked card list and how the terminal MAC is chosen from it. The
// table cases go the whole way from g_cards through the fake library to the MAC text; later tests
// look at the log, the loader and CNetCardList on its own. A lower rank is better: 0 is running
// Ethernet, 1 stopped Ethernet and 4 a card without a usable MAC. Tests that read a second table
// have to free the global list first.
constexpr std::uint32_t kEth = kAdapterTypeEthernet;
constexpr std::uint32_t kWifi = kAdapterTypeWireless;
constexpr std::uint32_t kVirt = kAdapterTypeVirtual;

struct MacCase {
    const char* what;
    std::vector<FakeCard> cards;
    const char* mac;
};

// Each table row is a test of its own, so the fixture frees the list between rows.
class TerminalMacTable : public TerminalFixture, public ::testing::WithParamInterface<MacCase> {};

// A usable MAC on a card with an IP address is preferred, then any usable MAC; within each group
// rank decides, then the name. If nothing is usable the result is twelve zeros.
TEST_P(TerminalMacTable, ChoosesTheBestRankedCard) {
    g_cards = GetParam().cards;
    EXPECT_EQ(TerminalMac(), GetParam().mac) << GetParam().what;
}

const std::vector<std::string> kIp = {"10.0.0.5"};

// In the case of the card reported twice, eth0 comes first as stopped with an address, then as
// running without one. The better rank replaces the MAC, giving 02, but the address already
// collected stays; without it eth1, which has an address, would win with 03. In the last
// odd-length case the card reports 12 bytes and the list keeps ten, so the text has twenty digits.
INSTANTIATE_TEST_SUITE_P(
    Cards, TerminalMacTable,
    ::testing::Values(
        MacCase{"running Ethernet wins over a stopped one whose name sorts first",
                {{"a-stopped", "Intel", kEth, false, Mac(1), kIp},
                 {"b-running", "Intel", kEth, true, Mac(2), kIp}},
                "001A2B3C4D02"},
        MacCase{"a running VMware card ranks below a stopped physical one",
                {{"a-vm", "VMware Virtual Ethernet Adapter", kEth, true, Mac(1), kIp},
                 {"b-phys", "Realtek", kEth, false, Mac(2), kIp}},
                "001A2B3C4D02"},
        MacCase{"Microsoft, VirtualBox and Bluetooth descriptions are skipped; the prefix is case-sensitive",
                {{"a", "Microsoft Wi-Fi Direct", kEth, true, Mac(1), kIp},
                 {"b", "VirtualBox Host-Only", kEth, true, Mac(2), kIp},
                 {"c", "Bluetooth PAN", kEth, true, Mac(3), kIp},
                 {"d", "vmware lower case", kWifi, true, Mac(4), kIp}},
                "001A2B3C4D04"},
        MacCase{"all-zero and empty addresses are never chosen",
                {{"a-zero", "Intel", kEth, true, {0, 0, 0, 0, 0, 0}, kIp},
                 {"b-empty", "tun", kEth, true, {}, kIp}},
                "000000000000"},
        MacCase{"a wireless card wins over cards without an address",
                {{"a-zero", "Intel", kEth, true, {0, 0, 0, 0, 0, 0}, kIp},
                 {"b-wifi", "iwlwifi", kWifi, true, Mac(9), {}}},
                "001A2B3C4D09"},
        MacCase{"equal rank: the name that sorts first (byte-wise) wins",
                {{"eth1", "e1000", kEth, true, Mac(1), kIp}, {"eth0", "e1000", kEth, true, Mac(2), kIp}},
                "001A2B3C4D02"},
        MacCase{"a card with an address wins over a better-ranked one without",
                {{"a-run", "e1000", kEth, true, Mac(1), {}}, {"b-stop", "e1000", kEth, false, Mac(2), kIp}},
                "001A2B3C4D02"},
        MacCase{"a zero IP text (0.0.0.0) is no address",
                {{"a-run", "e1000", kEth, true, Mac(1), {"0.0.0.0"}},
                 {"b-stop", "e1000", kEth, false, Mac(2), kIp}},
                "001A2B3C4D02"},
        MacCase{"no card has an address: the best-ranked usable MAC",
                {{"a-wifi", "iwl", kWifi, true, Mac(1), {}}, {"b-stop", "e1000", kEth, false, Mac(2), {}}},
                "001A2B3C4D02"},
        MacCase{"a virtual (software) card ranks below a stopped Ethernet card",
                {{"docker0", "bridge", kVirt, true, Mac(1), kIp},
                 {"eth0", "virtio_net", kEth, false, Mac(2), kIp}},
                "001A2B3C4D02"},
        MacCase{"a card reported twice keeps the data of the better rank",
                {{"eth0", "first, stopped", kEth, false, Mac(1), kIp},
                 {"eth0", "second, running", kEth, true, Mac(2), {}},
                 {"eth1", "stopped", kEth, false, Mac(3), kIp}},
                "001A2B3C4D02"},
        MacCase{"eight address bytes give sixteen digits",
                {{"ib0", "infiniband", kAdapterTypeOther, true, {1, 2, 3, 4, 5, 6, 7, 8}, kIp}},
                "0102030405060708"},
        MacCase{"a length above ten is cut to ten bytes",
                {{"x", "odd", kEth, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, kIp, 12}},
                "0102030405060708090A"},
        MacCase{"no card at all", {}, "000000000000"}));

// Both cards are running in the table, but their state cannot be read, so they share the stopped
// rank. The name then decides: "a" sorts before "b", which gives 02.
TEST_F(TerminalFixture, UnreadableInterfaceRowsRankEthernetAsStopped) {
    g_failIfEntry = true;
    g_cards = {{"b", "e1000", kEth, true, Mac(1), kIp}, {"a", "e1000", kEth, true, Mac(2), kIp}};
    EXPECT_EQ(TerminalMac(), "001A2B3C4D02");
    EXPECT_EQ(g_NetCardList->Find("b")->rank, kCardStoppedEthernet);
}

// The cards are entered out of order to show the sorting: eth0 has rank 0, eth1 rank 1, and the
// wireless card falls to rank 4 because its MAC is all zero, although it is running.
TEST_F(TerminalFixture, CardLogListsCardsInRankOrderWithTheirAddresses) {
    g_cards = {{"eth1", "stopped card", kEth, false, Mac(1), {}},
               {"eth0", "Intel", kEth, true, Mac(2), {"192.168.1.7", "10.0.0.5", "10.0.0.5"}},
               {"zero", "", kWifi, true, {0, 0, 0, 0, 0, 0}, {}}};
    TerminalMac();
    // The three reported addresses shrink to two, since the duplicate is dropped, and they are
    // listed in text order.
    EXPECT_TRUE(Logged("[ZVI][1][eth0][Intel][0-running][001A2B3C4D02]\tip1=10.0.0.5\tip2=192.168.1.7"));
    EXPECT_TRUE(Logged("[ZVI][2][eth1][stopped card][1-not run][001A2B3C4D01]"));
    EXPECT_TRUE(Logged("[ZVI][3][zero][][4-nullmac][000000000000]"));
    EXPECT_TRUE(Logged("Loaded Successed."));
}

TEST_F(TerminalFixture, TheListIsReadOnceUntilFreed) {
    g_cards = {{"eth0", "e1000", kEth, true, Mac(1), kIp}};
    EXPECT_EQ(TerminalMac(), "001A2B3C4D01");
    // Changes the table behind the list; the old MAC must still be answered until the list is
    // freed.
    g_cards[0].mac = Mac(7);
    EXPECT_EQ(TerminalMac(), "001A2B3C4D01");
    const int reads = g_adapterReads;
    FreeNetCardList();
    EXPECT_EQ(g_NetCardList, nullptr);
    EXPECT_EQ(TerminalMac(), "001A2B3C4D07");
    // Greater rather than exactly one more, because one build may call the adapter function twice,
    // once for the size and once for the data.
    EXPECT_GT(g_adapterReads, reads);
}

TEST_F(TerminalFixture, MacBytesAndLengthReachTheCaller) {
    g_cards = {{"eth0", "e1000", kEth, true, Mac(0x5E), kIp}};
    // Filled with 0xEE so that bytes the call leaves alone would show up.
    std::uint8_t mac[10];
    std::memset(mac, 0xEE, sizeof mac);
    int len = 0;
    // Room for three digits and the terminator.
    char hex[4];
    EXPECT_TRUE(BuildNetCardList(mac, &len, hex, sizeof hex));
    EXPECT_EQ(len, 6);
    EXPECT_STREQ(hex, "001");  // cut to the given size
    EXPECT_EQ(mac[5], 0x5E);
    // Bytes behind the six reported ones are cleared, not left as 0xEE.
    EXPECT_EQ(mac[6], 0);
}

// When the adapter library cannot be loaded the list is not empty: it holds one entry named
// NETBIOS with a zero MAC, so the caller still gets a well-formed text and cleared bytes.
TEST_F(TerminalFixture, WithoutTheLibraryOnlyTheNetbiosCardIsListed) {
    SetAdapterLibrary(nullptr);
    std::uint8_t mac[10];
    std::memset(mac, 0xEE, sizeof mac);
    char hex[32];
    GetTerminalMac(mac, hex);
    EXPECT_STREQ(hex, "000000000000");
    EXPECT_EQ(mac[0], 0);
    EXPECT_TRUE(Logged("File iphlpapi.dll 不存在, 装载失败."));
    EXPECT_TRUE(Logged("[ZVI][1][NETBIOS][NETBIOS][4-nullmac][000000000000]"));
}

TEST_F(TerminalFixture, LoaderRefusesATableWithoutAnEntryPointAndReportsLoadsAndReleases) {
    // The table lacks its second entry point, and one missing entry is enough for Load to refuse
    // the whole library.
    const SAdapterLibrary broken = {"iphlpapi.dll", FakeGetAdaptersInfo, nullptr};
    SetAdapterLibrary(&broken);
    CIphlpapiLoader loader;
    EXPECT_EQ(loader.Load(), -1);
    EXPECT_FALSE(loader.IsLoaded());
    EXPECT_TRUE(Logged("接口库 iphlpapi.dll 格式不对."));
    // Releasing something that was not loaded is an error, also after a failed load.
    EXPECT_EQ(loader.Release(), -1);
    // Replaces the pointer to the local table before that table goes out of scope.
    SetAdapterLibrary(&kFakeLibrary);
    EXPECT_EQ(loader.Load(), 0);
    // A repeated load succeeds and only logs a note. Loads are not counted: the single release
    // below is enough to unload.
    EXPECT_EQ(loader.Load(), 0);
    EXPECT_TRUE(Logged("File iphlpapi.dll 已经加载过了."));
    EXPECT_EQ(loader.Release(), 0);
    EXPECT_FALSE(loader.IsLoaded());
    // 77 is a marker in operStatus; a call that fails must leave the row as it was.
    SInterfaceRow row{1, 77};
    EXPECT_NE(loader.CallGetIfEntry(&row), kAdapterOk);
    EXPECT_EQ(row.operStatus, 77u);
}

// The exception must not leave the list code. The read then counts as having found no adapters,
// and the MAC text is all zeros.
TEST_F(TerminalFixture, AThrowingAdapterListIsCaughtAndLogged) {
    g_throwAdapters = true;
    EXPECT_EQ(TerminalMac(), "000000000000");
    EXPECT_TRUE(Logged("Call GetAdaptersInfo() in iphlpapi.dll exception."));
}

// Works on a list of its own, so neither the global list nor the fakes are involved.
TEST(NetCardList, AddCardAddIpAndTheLookups) {
    CNetCardList list;
    const std::uint8_t mac[6] = {0xAA, 0xBB, 0xCC, 0, 0, 1};
    // Names are cut to 80 characters on storing. Find gets the full 100 and still succeeds, so it
    // has to allow for the same cut.
    const std::string longName(100, 'n');
    EXPECT_TRUE(list.AddCard(longName.c_str(), "d", -5, mac, 6));
    ASSERT_NE(list.Find(longName.c_str()), nullptr);
    EXPECT_EQ(std::strlen(list.Find(longName.c_str())->name), 80u);
    EXPECT_EQ(list.Find(longName.c_str())->rank, 0);  // a negative rank becomes 0
    EXPECT_TRUE(list.AddCard("x", "d", 9, mac, 6));
    EXPECT_EQ(list.Find("x")->rank, kCardNullMac);    // above 4 becomes 4
    // Only a strictly better rank replaces a known card; here 4 meets 4 and nothing changes.
    EXPECT_FALSE(list.AddCard("x", "d", 4, mac, 6));  // not better
    // A null name or null MAC is refused before a card is made.
    EXPECT_FALSE(list.AddCard(nullptr, "d", 0, mac, 6));
    EXPECT_FALSE(list.AddCard("y", "d", 0, nullptr, 6));

    list.AddIp("x", "10.0.0.9");
    list.AddIp("x", "10.0.0.10");
    // A repeated address and an empty one are both ignored, which leaves two entries.
    list.AddIp("x", "10.0.0.9");
    list.AddIp("x", "");
    // An address for an unknown name creates the card, with a rank that marks it as known by
    // address alone.
    list.AddIp("ip-only", "172.16.0.1");
    EXPECT_EQ(list.Find("x")->ips, (std::vector<std::string>{"10.0.0.10", "10.0.0.9"}));
    EXPECT_EQ(list.Find("ip-only")->rank, kCardIpOnly);
    EXPECT_STREQ(CardStatusWord(kCardIpOnly), "n/a    ");

    char ip[20] = "";
    EXPECT_TRUE(list.FindIpByMac("AABBCC000001", ip));
    EXPECT_STREQ(ip, "10.0.0.9");  // the greatest text
    EXPECT_FALSE(list.FindIpByMac("AABBCC000001", ip));
    EXPECT_FALSE(list.FindIpByMac("FFFFFFFFFFFF", ip));

    std::uint8_t bytes[10];
    int len = 0;
    char hex[32];
    EXPECT_TRUE(list.FindMacByIp("10.0.0.10", bytes, &len, hex, sizeof hex));
    EXPECT_STREQ(hex, "AABBCC000001");
    EXPECT_EQ(len, 6);
    // A failed lookup clears its outputs. Without that, the MAC from the successful call above
    // would still be in them.
    EXPECT_FALSE(list.FindMacByIp("1.2.3.4", bytes, &len, hex, sizeof hex));
    EXPECT_STREQ(hex, "000000000000");
    EXPECT_EQ(bytes[0], 0);
}

TEST(NetCardList, LoopbackAddressesAreNeverTakenForAMac) {
    CNetCardList list;
    const std::uint8_t zero[6] = {};
    list.AddCard("lo", "", 2, zero, 6);
    list.AddCard("tun0", "", 2, zero, 6);
    list.AddIp("lo", "127.0.0.1");
    list.AddIp("tun0", "10.8.0.2");
    char ip[20] = "";
    EXPECT_TRUE(list.FindIpByMac("000000000000", ip));
    EXPECT_STREQ(ip, "10.8.0.2");
}

// Unlike the ranked list, these two readers overwrite their result at each match, so the order of
// the table matters.
TEST_F(TerminalFixture, OlderMacReadersTakeTheLastMatchingAdapter) {
    g_cards = {{"eth0", "e1000", kEth, true, Mac(1), kIp},
               {"eth1", "e1000", kEth, false, Mac(2), {}},
               {"wifi", "iwl", kWifi, true, Mac(3), {"10.1.1.1"}},
               {"zero", "e1000", kEth, false, {0, 0, 0, 0, 0, 0}, {}}};
    std::uint8_t mac[6] = {};
    // Twelve digits and the terminator.
    char hex[13] = "";
    // eth0 and eth1 both match as Ethernet and eth1 comes later, even though it is stopped.
    GetNetBiosMac(mac, hex);
    EXPECT_STREQ(hex, "001A2B3C4D02");  // Ethernet only, zero address skipped
    EXPECT_TRUE(Logged("Adapter_type=FE, Mac=001A2B3C4D01"));
    GetOperationalAdapterMac(mac, hex);
    EXPECT_STREQ(hex, "001A2B3C4D03");
    EXPECT_TRUE(Logged("Adapter (wifi)(iwl) Addr: 001A2B3C4D03, type = 71, status = 5, ip = 10.1.1.1"));
}

}  // namespace
