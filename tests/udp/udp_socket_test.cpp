// CUdpSocket over loopback: receiving with and without a wait, the sender's address, oversize
// datagrams that keep the socket open, the failure texts, and the free helpers.
#include "udp/udp_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The waits passed to CUdpSocket are plain int counts in this unit, so 5 * kSecond is 5,000,000
// and still fits. A long wait is only an upper bound: a receive returns as soon as a datagram is
// there.
constexpr int kSecond = 1000000;  // microseconds

// Compares over the prefix's length, for error texts whose wording after the code is left open. A
// text shorter than the prefix differs at its terminator and gives false.
bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A receiving socket bound to an ephemeral port on 127.0.0.1, and a sender beside it.
struct Pair {
    CUdpSocket rx;
    CUdpSocket tx;
    uint16_t port = 0;
    // Uses EXPECT throughout because the ASSERT macros return from the function, which a
    // constructor does not allow; a failed setup is reported and the test body still runs.
    Pair() {
        EXPECT_TRUE(rx.Create()) << rx.GetLastErrorText();
        EXPECT_TRUE(rx.SetRecvBufSize(65535)) << rx.GetLastErrorText();
        // Port 0 lets the system choose a free port, so tests do not collide on a fixed one. The
        // number exists only after the bind, hence the order with GetLocalPort.
        EXPECT_TRUE(rx.BroadCastBind4Recv(0, "127.0.0.1")) << rx.GetLastErrorText();
        port = rx.GetLocalPort();
        EXPECT_NE(port, 0);
        EXPECT_TRUE(tx.Create()) << tx.GetLastErrorText();
    }
    int Send(const std::vector<char>& bytes) {
        return tx.SendTo(bytes.data(), static_cast<int>(bytes.size()), port, "127.0.0.1");
    }
};

TEST(UdpSocket, ReceivesDatagramAndSender) {
    Pair p;
    ASSERT_TRUE(p.tx.BroadCastSet4Send(0, nullptr)) << p.tx.GetLastErrorText();  // port 0: no bind
    ASSERT_EQ(p.Send({'a', 'b', 'c'}), 3) << p.tx.GetLastErrorText();
    char buf[8000];
    ASSERT_EQ(p.rx.RecvFrom(buf, sizeof buf, 5 * kSecond), 3) << p.rx.GetLastErrorText();
    // The datagram carries no terminator, so the string is built from exactly 3 bytes.
    EXPECT_EQ(std::string(buf, 3), "abc");
    // Room for the longest dotted address, 15 characters, and its terminator.
    char ip[16];
    uint16_t from = 0;
    p.rx.GetPeerAddr(ip, &from);
    EXPECT_STREQ(ip, "127.0.0.1");
    // The sender was never bound to a port; the system gave it one at its first send, so this can
    // be compared only after Send.
    EXPECT_EQ(from, p.tx.GetLocalPort());
    EXPECT_NE(p.rx.GetPeerIp(), 0u);
}

TEST(UdpSocket, NothingArrivedKeepsSocketOpen) {
    Pair p;
    char buf[16];
    EXPECT_EQ(p.rx.RecvFrom(buf, sizeof buf, 100), 0);
    EXPECT_EQ(p.rx.RecvFrom(buf, sizeof buf, 0), 0);
    // RecvFrom returns 0 for an invalid socket too (see InvalidSocketTexts), so the return value
    // alone does not tell a time-out from a closed socket.
    EXPECT_TRUE(p.rx.IsValid());
}

TEST(UdpSocket, OversizeDatagramIsDroppedAndSocketStaysOpen) {
    Pair p;
    ASSERT_EQ(p.Send(std::vector<char>(8001, 'x')), 8001) << p.tx.GetLastErrorText();
    // Queued behind the long one before anything is read: receiving "ok" later shows that the long
    // datagram was consumed whole, with no leftover byte delivered as a datagram.
    ASSERT_EQ(p.Send({'o', 'k'}), 2);
    std::vector<char> buf(8000);
    EXPECT_EQ(p.rx.RecvFrom(buf.data(), 8000, 5 * kSecond), kUdpRecvOversize);
    EXPECT_TRUE(p.rx.IsValid());
    EXPECT_EQ(p.rx.OversizeCount(), 1u);
    EXPECT_TRUE(StartsWith(p.rx.GetLastErrorText(), "recvfrom error-10040:")) << p.rx.GetLastErrorText();
    ASSERT_EQ(p.rx.RecvFrom(buf.data(), 8000, 5 * kSecond), 2);
    EXPECT_EQ(std::string(buf.data(), 2), "ok");
    // Exactly the buffer's size is not oversize.
    ASSERT_EQ(p.Send(std::vector<char>(8000, 'y')), 8000);
    EXPECT_EQ(p.rx.RecvFrom(buf.data(), 8000, 5 * kSecond), 8000);
}

// One call takes every queued datagram, each in its own slot, an oversize one marked and counted.
TEST(UdpSocket, RecvManyTakesTheQueuedDatagramsAtOnce) {
    Pair p;
    // Sizes 1, 101 and 2 against slots of 100 bytes. The long one is in the middle, so the third
    // also shows that it does not spill into its neighbour.
    const std::vector<std::vector<char>> sent = {{'a'}, std::vector<char>(101, 'x'), {'b', 'c'}};
    for (const auto& d : sent) ASSERT_EQ(p.Send(d), static_cast<int>(d.size()));
    char bufs[4][100];
    plat::DatagramSlot slots[4];
    for (int i = 0; i < 4; ++i) slots[i] = plat::DatagramSlot{bufs[i], sizeof bufs[i], 0, 0, {0, 0}};
    int got = 0;
    // Loopback delivers at once, but let a slow machine queue the last one first.
    for (int tries = 0; tries < 50 && got < 3; ++tries) {
        // Continues behind the slots already filled: with 2 received, it offers slots 2 and 3
        // only, so earlier results are kept. A time-out returns 0 and the loop tries again, for
        // about 5 s at most.
        const int n = p.rx.RecvMany(slots + got, 4 - got, kSecond / 10);
        ASSERT_GE(n, 0) << p.rx.GetLastErrorText();
        got += n;
    }
    ASSERT_EQ(got, 3);
    EXPECT_EQ(std::string(bufs[0], slots[0].length), "a");
    // RecvFrom answers such a datagram with kUdpRecvOversize; RecvMany counts it among its
    // results, and fullLength above the slot's room is what tells the caller that the data is cut.
    EXPECT_EQ(slots[1].fullLength, 101u);  // longer than its 100 bytes of room
    EXPECT_EQ(slots[1].length, 100u);
    EXPECT_EQ(std::string(bufs[2], slots[2].length), "bc");
    EXPECT_EQ(slots[2].from.port, p.tx.GetLocalPort());
    EXPECT_EQ(p.rx.OversizeCount(), 1u);
    EXPECT_EQ(p.rx.RecvMany(slots, 4, 0), 0);  // nothing left
    EXPECT_TRUE(p.rx.IsValid());
}

TEST(UdpSocket, NegativeTimeoutBlocksUntilDatagram) {
    Pair p;
    std::thread sender([&] {
        // The delay lets the receive below start first and really block. Should the datagram come
        // earlier, it is queued and the result is the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        CUdpSocket tx;
        ASSERT_TRUE(tx.Create());
        tx.SendTo("late", 4, p.port, "127.0.0.1");
    });
    char buf[64];
    EXPECT_EQ(p.rx.RecvFrom(buf, sizeof buf, -1), 4);
    // The thread uses p by reference, and destroying a std::thread that was not joined ends the
    // program.
    sender.join();
}

TEST(UdpSocket, WaitHonoursMicroseconds) {
    Pair p;
    plat::SocketHandle none = plat::kInvalidSocket;
    EXPECT_EQ(TCPCheckDataArrivedUS(&none, 0), -1);
    EXPECT_EQ(TCPCheckDataArrivedUS(nullptr, 0), -1);
    EXPECT_EQ(TCPCheckSendAvailableUS(&none, 0), -1);
    EXPECT_EQ(p.rx.CheckSendAvailableUS(kSecond), 1);
    // 1.5 s with nothing to read: a time-out after at least 1.5 s (and well before 10 s).
    char buf[8];
    const auto start = std::chrono::steady_clock::now();
    // More than one second on purpose: the wait has both a whole second and a remainder of 500,000
    // microseconds.
    EXPECT_EQ(p.rx.RecvFrom(buf, sizeof buf, 1500000), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    // The 10 ms below 1.5 s tolerate a timer that ends slightly early.
    EXPECT_GE(took, std::chrono::milliseconds(1490));
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(UdpSocket, InvalidSocketTexts) {
    CUdpSocket s;
    char buf[8];
    EXPECT_EQ(s.RecvFrom(buf, sizeof buf, 100), 0);
    EXPECT_STREQ(s.GetLastErrorText(), "Invalid Socket @ RecvFrom");
    // Reduces each call to success or failure, so one loop can check them all;
    // CheckSendAvailableUS needs the comparison, as its -1 would convert to true.
    struct Case {
        const char* text;
        bool (*call)(CUdpSocket&);
    };
    const Case cases[] = {
        {"Invalid Socket @ BroadCastBind4Recv",
         [](CUdpSocket& u) { return u.BroadCastBind4Recv(1, nullptr); }},
        {"Invalid Socket @ BroadCastSet4Send", [](CUdpSocket& u) { return u.BroadCastSet4Send(1, nullptr); }},
        {"Invalid Socket @ SendTo", [](CUdpSocket& u) { return u.SendToOk("x", 1, 1, "127.0.0.1"); }},
        {"Invalid Socket @ MultiCastAddGroup",
         [](CUdpSocket& u) { return u.MultiCastAddGroup("239.1.1.1", 1, nullptr); }},
        {"Invalid Socket @ MultiCastSetTTL", [](CUdpSocket& u) { return u.MultiCastSetTTL(1); }},
        {"Invalid Socket @ MultiCastLoopBack", [](CUdpSocket& u) { return u.MultiCastLoopBack(true); }},
        {"Invalid Socket @ CheckSendAvailableUS",
         [](CUdpSocket& u) { return u.CheckSendAvailableUS(0) >= 0; }},
    };
    // The same object serves every case, so each failing call must replace the text left by the
    // one before.
    for (const Case& c : cases) {
        EXPECT_FALSE(c.call(s)) << c.text;
        EXPECT_STREQ(s.GetLastErrorText(), c.text);
    }
    EXPECT_FALSE(s.IsValid());
}

// Each block has its own socket, because the failure it provokes closes it. The last block is the
// counterpart: successful option calls leave the socket open.
TEST(UdpSocket, FailuresCloseAsDocumented) {
    {
        CUdpSocket s;
        ASSERT_TRUE(s.Create());
        EXPECT_FALSE(s.BroadCastBind4Recv(0, "not.an.address"));
        EXPECT_TRUE(StartsWith(s.GetLastErrorText(), "bind error-")) << s.GetLastErrorText();
        EXPECT_FALSE(s.IsValid());
    }
    {
        // Without SO_BROADCAST a send to the default broadcast address is refused by the OS, which
        // shows where it was going without putting anything on a network.
        CUdpSocket s;
        ASSERT_TRUE(s.Create());
        EXPECT_EQ(s.SendTo("x", 1, 9, nullptr), -1);
        EXPECT_TRUE(StartsWith(s.GetLastErrorText(), "sendto error-10013:")) << s.GetLastErrorText();
        EXPECT_FALSE(s.IsValid());
    }
    {
        CUdpSocket s;
        ASSERT_TRUE(s.Create());
        EXPECT_FALSE(s.MultiCastAddGroup("no group", 0, "127.0.0.1"));
        EXPECT_TRUE(StartsWith(s.GetLastErrorText(), "setsockopt(IP_ADD_MEMBERSHIP) error-"));
        EXPECT_FALSE(s.IsValid());
    }
    {
        CUdpSocket s;
        ASSERT_TRUE(s.Create());
        EXPECT_TRUE(s.MultiCastSetTTL(2)) << s.GetLastErrorText();
        EXPECT_TRUE(s.MultiCastLoopBack(false)) << s.GetLastErrorText();
        EXPECT_TRUE(s.IsValid());
    }
}

TEST(UdpSocket, CreateOnOpenSocketStartsAfresh) {
    CUdpSocket s;
    ASSERT_TRUE(s.Create());
    ASSERT_TRUE(s.BroadCastBind4Recv(0, "127.0.0.1"));
    const uint16_t first = s.GetLocalPort();
    ASSERT_NE(first, 0);
    ASSERT_TRUE(s.Create());
    EXPECT_EQ(s.GetLocalPort(), 0);  // a new, unbound socket
    EXPECT_STREQ(s.GetLastErrorText(), "");
    // The old socket is gone: a socket without address reuse can bind its port.
    plat::SocketHandle raw = plat::SocketCreateUdp();
    ASSERT_NE(raw, plat::kInvalidSocket);
    uint32_t lo = 0;
    ASSERT_TRUE(plat::ParseIPv4("127.0.0.1", &lo));
    EXPECT_TRUE(plat::SocketBind(raw, plat::SockAddrV4{lo, first}));
    plat::SocketClose(raw);
}

// One socket bound to a UDP port on every local address, as a receiver or as another program's
// socket would be.
struct PortHolder {
    enum Kind { kReceiver, kReuseBind, kSendBind, kPlainBind };
    Kind kind;
    CUdpSocket udp;                                 // kReceiver, kSendBind
    plat::SocketHandle raw = plat::kInvalidSocket;  // kReuseBind, kPlainBind
    int code = 0;                                   // the error code of a failed bind

    explicit PortHolder(Kind k) : kind(k) {}
    ~PortHolder() {
        if (raw != plat::kInvalidSocket) plat::SocketClose(raw);
    }
    bool Bind(uint16_t port) {
        if (kind == kReceiver || kind == kSendBind) {
            EXPECT_TRUE(udp.Create()) << udp.GetLastErrorText();
            const bool ok = kind == kReceiver ? udp.BroadCastBind4Recv(port, nullptr)
                                              : udp.BroadCastSet4Send(port, nullptr);
            code = udp.GetLastErrorCode();
            return ok;
        }
        raw = plat::SocketCreateUdp();
        if (kind == kReuseBind) {
            EXPECT_TRUE(plat::SocketSetReuseAddress(raw, true));
        }
        const bool ok = plat::SocketBind(raw, plat::SockAddrV4{0, port});
        code = ok ? 0 : plat::NetLastError();
        return ok;
    }
    // The port of a plain or reusing bind.
    uint16_t Port() const {
        plat::SockAddrV4 local{0, 0};
        return plat::SocketLocalName(raw, &local) ? local.port : 0;
    }
};

// A receiving bind holds its port alone: a second receiver, a socket asking for address reuse or
// a sending bind (which reuses) are refused, and a receiver is refused with the address-in-use
// code a port that another socket holds, with reuse or without; the first receiver still gets its
// datagrams.
TEST(UdpSocket, AReceivingBindHoldsItsPortAlone) {
    using K = PortHolder;
    struct Case {
        const char* name;
        PortHolder::Kind first, second;
    };
    const Case cases[] = {
        {"receiver, then a second receiver", K::kReceiver, K::kReceiver},
        {"receiver, then a bind with address reuse", K::kReceiver, K::kReuseBind},
        {"receiver, then a sending bind", K::kReceiver, K::kSendBind},
        {"a bind with address reuse, then a receiver", K::kReuseBind, K::kReceiver},
        {"a sending bind, then a receiver", K::kSendBind, K::kReceiver},
        {"a plain bind, then a receiver", K::kPlainBind, K::kReceiver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortHolder first(c.first), second(c.second);
        uint16_t port = 0;
        {
            PortHolder probe(K::kPlainBind);  // a free port: a sending bind of port 0 binds nothing
            ASSERT_TRUE(probe.Bind(0)) << probe.code;
            port = probe.Port();
        }
        ASSERT_NE(port, 0);
        ASSERT_TRUE(first.Bind(port)) << first.code;
        EXPECT_FALSE(second.Bind(port));
        EXPECT_FALSE(second.udp.IsValid());
        if (c.second == K::kReceiver) {
            EXPECT_EQ(second.code, plat::kWsaAddressInUse);
            EXPECT_TRUE(StartsWith(second.udp.GetLastErrorText(), "bind error-10048:"))
                << second.udp.GetLastErrorText();
        } else {
            // Windows tells a socket that asks for reuse of a port held exclusively "access denied".
            EXPECT_TRUE(second.code == plat::kWsaAddressInUse || second.code == plat::kWsaAccessDenied)
                << second.code;
        }
        if (c.first == K::kReceiver) {
            CUdpSocket tx;
            ASSERT_TRUE(tx.Create());
            ASSERT_EQ(tx.SendTo("abc", 3, port, "127.0.0.1"), 3) << tx.GetLastErrorText();
            char buf[16];
            EXPECT_EQ(first.udp.RecvFrom(buf, sizeof buf, 5 * kSecond), 3) << first.udp.GetLastErrorText();
        }
    }
}

// The multicast bind keeps its address reuse: two members of one group share the port.
TEST(UdpSocket, MulticastMembersShareTheirPort) {
    CUdpSocket a, b;
    ASSERT_TRUE(a.Create() && b.Create());
    if (!a.MultiCastAddGroup("239.255.42.99", 0, nullptr)) {
        ASSERT_TRUE(StartsWith(a.GetLastErrorText(), "setsockopt(IP_ADD_MEMBERSHIP) error-"))
            << a.GetLastErrorText();
        GTEST_SKIP() << "no multicast on this machine: " << a.GetLastErrorText();
    }
    EXPECT_TRUE(b.MultiCastAddGroup("239.255.42.99", a.GetLocalPort(), nullptr)) << b.GetLastErrorText();
}

TEST(UdpSocket, Helpers) {
    struct Case {
        std::vector<unsigned char> in, out;
    };
    const Case cases[] = {{{}, {}}, {{1}, {1}}, {{1, 2}, {2, 1}}, {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}}};
    // Taken by value, since the reversal works in place and the table is const. With five bytes 1
    // and 5 swap, 2 and 4 swap, and 3 stays.
    for (Case c : cases) {
        ReverseByteOrder(c.in.data(), static_cast<int>(c.in.size()));
        EXPECT_EQ(c.in, c.out);
    }
    ReverseByteOrder(nullptr, 4);

    // Sets the error code that SocketErrorText reads, so no other network call may come between.
    plat::NetSetLastError(plat::kWsaConnRefused);
    char text[8];
    EXPECT_EQ(SocketErrorText(text, sizeof text), plat::kWsaConnRefused);
    EXPECT_STREQ(text, "10061:C");  // cut to size - 1
    // Without a buffer the code is still returned, and the call before has not cleared it.
    EXPECT_EQ(SocketErrorText(nullptr, 0), plat::kWsaConnRefused);

    // A refusal counts as passing because on UDP it reports that an earlier datagram found no
    // listener, not that this socket is broken.
    for (int code : {plat::kWsaInterrupted, plat::kWsaWouldBlock, plat::kWsaConnRefused, plat::kWsaNoBuffers})
        EXPECT_TRUE(IsPassingUdpError(code)) << code;
    for (int code : {plat::kWsaNotSocket, plat::kWsaInvalidArgument, plat::kWsaNetDown})
        EXPECT_FALSE(IsPassingUdpError(code)) << code;
}

}  // namespace
