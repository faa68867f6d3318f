// Socket layer (support/platform/net.h) on 127.0.0.1: UDP datagrams (with truncation reported),
// socket options, address texts, error numbers, waits on descriptors above 1024, and network cards.
#include "support/platform/net.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/os/test_os.h"

namespace {

// Exercises the socket wrappers with real UDP sockets on the loopback address, so no outside
// network is needed. Binding to port 0 lets the system pick a free port; SocketLocalName then
// reads it back, and that address becomes the sender's target. A SocketWait with a time limit
// comes before the blocking receive, so a lost datagram fails the test instead of hanging it.
// Error numbers are read with NetLastError straight after the failing call, before another call
// can replace them.
plat::SockAddrV4 Loopback(std::uint16_t port) {
    plat::SockAddrV4 a{0, port};
    EXPECT_TRUE(plat::ParseIPv4("127.0.0.1", &a.ip));
    return a;
}

TEST(PlatformNet, UdpDatagramsAndTruncation) {
    plat::SocketHandle rx = plat::SocketCreateUdp();
    plat::SocketHandle tx = plat::SocketCreateUdp();
    ASSERT_NE(rx, plat::kInvalidSocket);
    ASSERT_NE(tx, plat::kInvalidSocket);
    EXPECT_TRUE(plat::SocketSetReuseAddress(rx, true));
    EXPECT_TRUE(plat::SocketSetReceiveBuffer(rx, 1 << 20));
    EXPECT_TRUE(plat::SocketSetBroadcast(tx, true));
    EXPECT_TRUE(plat::SocketSetMulticastTtl(tx, 1));
    EXPECT_TRUE(plat::SocketSetMulticastLoop(tx, true));
    ASSERT_TRUE(plat::SocketBind(rx, Loopback(0)));
    plat::SockAddrV4 local{0, 0};
    ASSERT_TRUE(plat::SocketLocalName(rx, &local));
    ASSERT_NE(local.port, 0);

    const std::string msg(1000, 'd');
    ASSERT_EQ(plat::SocketSendTo(tx, msg.data(), msg.size(), local), 1000);
    ASSERT_EQ(plat::SocketWait(rx, false, 5000), 1);
    char buf[100];
    std::size_t full = 0;
    plat::SockAddrV4 from{0, 0};
    // The 1000-byte datagram meets a 100-byte buffer: the result counts the bytes stored, while
    // full tells the caller that something was cut off.
    EXPECT_EQ(plat::SocketReceiveFrom(rx, buf, sizeof buf, &from, &full), 100);
    EXPECT_GT(full, sizeof buf) << "a cut datagram is reported as larger than what was stored";
    // Windows reports that a datagram was cut but not its real size, so the exact figure is
    // checked on POSIX only.
    if (testos::WhyNotPosix() == nullptr) {
        EXPECT_EQ(full, 1000u) << "POSIX tells the real size of a cut datagram";
    }
    char text[16];
    plat::FormatIPv4(from.ip, text, sizeof text);
    EXPECT_STREQ(text, "127.0.0.1");

    EXPECT_TRUE(plat::SocketSetBlocking(rx, false));
    // Non-blocking mode makes an empty queue an immediate error. It also shows that the other 900
    // bytes were dropped with the cut datagram, not kept for a second read. Both output pointers
    // may be null.
    EXPECT_EQ(plat::SocketReceiveFrom(rx, buf, sizeof buf, nullptr, nullptr), -1);
    EXPECT_EQ(plat::NetLastError(), plat::kWsaWouldBlock);
    EXPECT_EQ(plat::SocketWait(rx, false, 0), 0);
    EXPECT_TRUE(plat::SocketClose(rx));
    EXPECT_TRUE(plat::SocketClose(tx));
}

TEST(PlatformNet, AddressesAndErrors) {
    std::uint32_t ip = 0;
    EXPECT_TRUE(plat::ParseIPv4("10.1.2.3", &ip));
    char text[16];
    // Parsing and formatting must agree on the byte order of ip; a mismatch would turn the text
    // around. The 16 bytes fit the longest address, 15 characters and a NUL.
    plat::FormatIPv4(ip, text, sizeof text);
    EXPECT_STREQ(text, "10.1.2.3");
    // The parser takes numeric addresses only, each part at most 255; names are the work of
    // ResolveIPv4.
    EXPECT_FALSE(plat::ParseIPv4("localhost", &ip));
    EXPECT_FALSE(plat::ParseIPv4("1.2.3.256", &ip));
    EXPECT_EQ(plat::ResolveIPv4("localhost", &ip), 0);  // from the hosts file, no name server asked
    plat::FormatIPv4(ip, text, sizeof text);
    EXPECT_STREQ(text, "127.0.0.1");
    // The resolver returns the error number itself, 0 meaning success, and also leaves it for
    // NetLastError.
    EXPECT_EQ(plat::ResolveIPv4("", &ip), plat::kWsaInvalidArgument);
    EXPECT_EQ(plat::NetLastError(), plat::kWsaInvalidArgument);
    EXPECT_FALSE(plat::SocketClose(plat::kInvalidSocket));
    EXPECT_EQ(plat::NetLastError(), plat::kWsaNotSocket);
    EXPECT_EQ(plat::SocketWait(plat::kInvalidSocket, false, 0), -1);
    char host[256];
    EXPECT_TRUE(plat::HostName(host, sizeof host));
    // One byte has room for the NUL alone, so the call fails rather than hand back a cut name.
    EXPECT_FALSE(plat::HostName(host, 1));
}

TEST(PlatformNet, WaitsWorkAboveDescriptor1024) {
    std::vector<plat::SocketHandle> fillers;
    plat::SocketHandle high = plat::kInvalidSocket;
    // POSIX hands out the lowest free descriptor, so the fillers must stay open to push the
    // numbers up. A select-based wait commonly stops at 1024 descriptors, and a handle above 1100
    // is clearly past that.
    for (int i = 0; i < 1300 && high == plat::kInvalidSocket; ++i) {
        plat::SocketHandle s = plat::SocketCreateUdp();
        if (s == plat::kInvalidSocket) break;
        if (s > 1100)
            high = s;
        else
            fillers.push_back(s);
    }
    // Closing the fillers leaves the number of high as it is, and doing it before the skip
    // releases them on both paths.
    for (plat::SocketHandle s : fillers) plat::SocketClose(s);
    if (high == plat::kInvalidSocket) GTEST_SKIP() << "descriptor limit below 1100";
    ASSERT_TRUE(plat::SocketBind(high, Loopback(0)));
    plat::SockAddrV4 local{0, 0};
    ASSERT_TRUE(plat::SocketLocalName(high, &local));
    // Nothing has been sent yet, so the wait for reading runs out and gives 0; after the send it
    // gives 1. With true the wait is for writing, which an idle UDP socket allows at once.
    EXPECT_EQ(plat::SocketWait(high, false, 10), 0);
    plat::SocketHandle tx = plat::SocketCreateUdp();
    ASSERT_EQ(plat::SocketSendTo(tx, "x", 1, local), 1);
    EXPECT_EQ(plat::SocketWait(high, false, 5000), 1);
    EXPECT_EQ(plat::SocketWait(high, true, 5000), 1);
    plat::SocketClose(tx);
    plat::SocketClose(high);
}

TEST(PlatformNet, ListsNetworkCardsWithLoopback) {
    bool loopback = false;
    const int n = plat::ListNetCards([&](const plat::NetCard& c) {
        EXPECT_NE(c.name, nullptr);
        EXPECT_LE(c.macLength, 10);
        if (c.kind == plat::kNetCardLoopback) {
            for (int i = 0; i < c.ipCount; ++i) {
                char text[16];
                plat::FormatIPv4(c.ips[i], text, sizeof text);
                // The result is gathered with |= because the loopback card may carry several
                // addresses, and a later one must not undo an earlier match.
                loopback |= std::strcmp(text, "127.0.0.1") == 0;
            }
        }
        return true;
    });
    EXPECT_GE(n, 1);
    EXPECT_TRUE(loopback);
}

}  // namespace
