// CTcpSocket against local listeners on 127.0.0.1: connect, refused connect, connect time-out, send
// and wait, error texts.
#include "transport/utils/tcp.h"
#include "transport/utils/winsock_error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A listening socket on 127.0.0.1 with an ephemeral port.
struct Listener {
    CTcpSocket sock;
    std::uint16_t port = 0;
    explicit Listener(int backlog = 8) {
        EXPECT_TRUE(sock.Create());
        EXPECT_TRUE(sock.Listen(0, "127.0.0.1", backlog));
        EXPECT_TRUE(sock.GetSockName(nullptr, &port));
    }
};

TEST(TcpSocket, ConnectsSendsAndWaits) {
    Listener l;
    CTcpSocket client;
    ASSERT_TRUE(client.Connect("127.0.0.1", l.port, 5000));
    EXPECT_TRUE(client.IsConnected());
    EXPECT_STREQ(client.GetPeerIp(), "127.0.0.1");

    CTcpSocket server;
    char ip[32] = {};
    ASSERT_TRUE(l.sock.Accept(&server, ip));
    EXPECT_STREQ(ip, "127.0.0.1");

    EXPECT_EQ(client.CheckDataArrived(0), 0);   // nothing yet
    EXPECT_EQ(client.CheckDataArrived(-1), 1);  // negative: at once, without waiting
    EXPECT_EQ(client.CheckSendAvailable(5000), 1);

    EXPECT_EQ(client.SendAll("hello", 0), 0);
    EXPECT_EQ(client.SendAll("hello", 5), 5);
    char buf[16] = {};
    EXPECT_EQ(server.RecvAll(buf, 5, 5000), 5);
    EXPECT_STREQ(buf, "hello");

    EXPECT_EQ(server.SendAll("world", 5), 5);
    EXPECT_EQ(client.CheckDataArrived(5000), 1);
    EXPECT_EQ(client.RecvAll(buf, 5, 5000), 5);
    EXPECT_EQ(std::string(buf, 5), "world");

    server.Close();  // the peer closing makes the socket readable, and the read reports it
    EXPECT_EQ(client.CheckDataArrived(5000), 1);
    EXPECT_EQ(client.RecvAll(buf, 4, 5000), -3);
    EXPECT_EQ(std::string(buf, 4), "0:be");
}

TEST(TcpSocket, SendAllDeliversMoreThanTheSocketBuffers) {
    Listener l;
    CTcpSocket client;
    ASSERT_TRUE(client.Connect("127.0.0.1", l.port, 5000));
    CTcpSocket server;
    ASSERT_TRUE(l.sock.Accept(&server, nullptr));
    std::vector<char> sent(8 << 20);
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 31);
    std::vector<char> got(sent.size());
    int readResult = 0;
    std::thread reader([&] { readResult = server.RecvAll(got.data(), static_cast<int>(got.size()), 10000); });
    EXPECT_EQ(client.SendAll(sent.data(), static_cast<int>(sent.size())), static_cast<int>(sent.size()));
    reader.join();
    EXPECT_EQ(readResult, static_cast<int>(sent.size()));
    EXPECT_TRUE(got == sent);
}

TEST(TcpSocket, ResolvesLocalhostFromHostsFile) {
    Listener l;
    CTcpSocket client;
    ASSERT_TRUE(client.Connect("localhost", l.port, 5000));
    EXPECT_STREQ(client.GetPeerIp(), "127.0.0.1");
}

TEST(TcpSocket, RefusedConnectFailsAtOnce) {
    std::uint16_t port = 0;
    {
        Listener gone;  // take a free port, then close it: nobody listens there any more
        port = gone.port;
    }
    CTcpSocket client;
    const auto t0 = Clock::now();
    EXPECT_FALSE(client.Connect("127.0.0.1", port, 20000));
    EXPECT_LT(SecondsSince(t0), 10.0) << "a refused connect must not wait for its time-out";
    EXPECT_TRUE(client.IsInvalid());
    char text[64];
    EXPECT_EQ(client.GetErrorText(text, sizeof text), 10061);
    EXPECT_STREQ(text, "10061:Connection refused. ");
    EXPECT_EQ(client.GetErrorText(text, 10), 10061);
    EXPECT_STREQ(text, "10061:Con");
    EXPECT_EQ(client.GetErrorText(nullptr, 0), 10061);

    EXPECT_FALSE(client.Connect("127.0.0.1", port, 0));  // blocking form: refused as well
    EXPECT_EQ(client.GetErrorText(nullptr, 0), 10061);
}

TEST(TcpSocket, ConnectTimesOutOnAFullBacklog) {
    // A listener that never accepts: once its accept queue is full the kernel drops new SYNs, so a
    // further connect gets no answer and runs into its time-out. Connects that still succeed fill the
    // queue; the first one that fails must be the time-out.
    Listener l(0);
    std::vector<std::unique_ptr<CTcpSocket>> fillers;
    for (int i = 0; i < 16; ++i) {
        auto s = std::make_unique<CTcpSocket>();
        const auto t0 = Clock::now();
        if (s->Connect("127.0.0.1", l.port, 1000)) {
            fillers.push_back(std::move(s));
            continue;
        }
        EXPECT_GE(SecondsSince(t0), 0.9);
        char text[64];
        EXPECT_EQ(s->GetErrorText(text, sizeof text), 10060);
        EXPECT_STREQ(text, "10060:Connection timed out. ");
        EXPECT_TRUE(s->IsInvalid());
        return;
    }
    FAIL() << "the backlog never filled";
}

TEST(TcpSocket, ClosedSocketRefusesEverything) {
    CTcpSocket s;
    EXPECT_TRUE(s.IsInvalid());
    EXPECT_EQ(s.CheckDataArrived(-1), -1);
    EXPECT_EQ(s.CheckDataArrived(10), -1);
    EXPECT_EQ(s.CheckSendAvailable(10), -1);
    EXPECT_EQ(s.SendAll("x", 1), -1);
    char buf[4];
    EXPECT_EQ(s.RecvAll(buf, 4, 10), -1);
    s.Close();
    s.Close();  // twice: nothing happens
    EXPECT_FALSE(s.IsConnected());
    EXPECT_FALSE(s.Connect("", 1, 100));  // neither dotted nor resolvable
    EXPECT_TRUE(s.IsInvalid());
}

TEST(WinsockErrorText, FormatsTableAndUnknownCodes) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {10061, "10061:Connection refused. "},
        {10054, "10054:Connection reset by peer. "},
        {11004, "11004:Valid name, no data record of requested type. "},
        {6, "6:Specified event object handle is invalid. "},
        {997, "997:"},
        {12345, "errno=12345:No error description"},
        {-5, "errno=-5:No error description"},
    };
    for (const Case& c : cases) {
        char out[128];
        EXPECT_EQ(WinsockErrorText(c.code, out, sizeof out), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(out, c.text);
    }
    char small[4];
    WinsockErrorText(10060, small, sizeof small);
    EXPECT_STREQ(small, "100");
}

}  // namespace
