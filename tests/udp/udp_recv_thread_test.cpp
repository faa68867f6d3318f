// The UDP receive thread of an API instance, fed by a loopback sender: the lines it puts on the
// event queue for subscribed instruments of the trading day, what it drops (before login, other
// instruments and days, oversize, undecodable datagrams, lines a full event queue has no room
// for), any sender heard, the bounded quote cache, and its stop.
// Longer than most files: every case runs on the thread's one loopback fixture.
#include "udp/udp_recv_thread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "mdapi/threads/md_udp_host.h"
#include "tests/udp/udp_feed_fixture.h"
#include "udp/compact_encoder.h"
#include "udp/udp_log.h"

namespace {

constexpr const char* kDay = "20240102";

// A transport that accepts everything and has no links; no worker threads, so nothing but the
// test takes lines off the event queue.
int OkInit(int, MdStatusCallback) { return 0; }
int Ok() { return 0; }
int OkConn(int) { return 0; }
int Stopped(int) { return 1; }
const char* NoIPv6() { return ""; }
const SMdTransportOps kOps = {OkInit, Ok, OkConn, OkConn, OkConn, Stopped, NoIPv6};
CThreadBase* NoWorkers(int, CMdApiMgr*) { return nullptr; }

CMdMsgQueue* Events() { return CMdApiMgr::GetInstance()->GetQueue(kRtnQueue); }

// A flow directory of this process's own (the API log goes there), removed at exit.
const std::string& FlowDir() {
    static const struct SFlowDir {
        std::string path;
        SFlowDir() {
            std::filesystem::path p =
                std::filesystem::temp_directory_path() / ("udp_recv_thread_test_" + std::to_string(getpid()));
            std::error_code ec;
            std::filesystem::create_directories(p, ec);
            path = p.string();
        }
        ~SFlowDir() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } dir;
    return dir.path;
}

void Drain() {
    SZVFMsgField msg;
    for (int q : {kReqConnQueue, kReqTradeQueue, kRspTradeQueue, kRtnQueue})
        while (CMdApiMgr::GetInstance()->GetQueue(q)->Pop(&msg, 0)) {
        }
}

// Log lines of the UDP code.
std::mutex g_logMutex;
std::vector<std::string> g_log;
void Capture(int, const char* text) {
    std::lock_guard<std::mutex> hold(g_logMutex);
    g_log.push_back(text);
}
bool Logged(const std::string& part) {
    std::lock_guard<std::mutex> hold(g_logMutex);
    for (const std::string& l : g_log)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

template <class Pred>
bool WaitFor(Pred pred, int seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A futures tick: code + month is the instrument (IF + 2401 = IF2401).
PackRecord Tick(int key, const char* code, const char* month, const char* day, int price, int volume) {
    PackRecord r;
    std::memset(&r, 0, sizeof r);
    r.LVOL6 = key;
    r.SMARKET_CODE[0] = '1';
    std::memcpy(r.SSTOCK_CODE, code, std::strlen(code));
    std::memcpy(r.SDATE1, month, std::strlen(month));
    std::memcpy(r.SDATE0, day, std::strlen(day));
    std::memcpy(r.STIME0, "09:30:01", 8);
    r.SSTATUS0[0] = '0';
    r.LVOL4 = price;
    r.LVOL11 = volume;
    return r;
}

const uint8_t* TickMap() {
    static uint8_t map[4] = {};
    for (FieldId f : {FieldId::LVOL6, FieldId::SMARKET_CODE, FieldId::SSTOCK_CODE, FieldId::SDATE1,
                      FieldId::SDATE0, FieldId::STIME0, FieldId::SSTATUS0, FieldId::LVOL4, FieldId::LVOL11}) {
        const uint16_t id = CompactIdOf(f);
        map[id >> 8] |= static_cast<uint8_t>(id & 0xFF);
    }
    return map;
}

std::vector<char> Datagram(const std::vector<PackRecord>& records, bool lzo = false) {
    std::vector<char> d(kCompactMaxDatagram);
    const int n = EncodeCompactDatagram(TickMap(), records.data(), static_cast<int>(records.size()), lzo,
                                        reinterpret_cast<uint8_t*>(d.data()), static_cast<int>(d.size()));
    EXPECT_GT(n, 0);
    d.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return d;
}

// A datagram that carries only a key and a volume (LVOL11).
std::vector<char> KeyAndVolume(int key, int volume) {
    PackRecord r;
    std::memset(&r, 0, sizeof r);
    r.LVOL6 = key;
    r.LVOL11 = volume;
    uint8_t map[4] = {};
    for (FieldId id : {FieldId::LVOL6, FieldId::LVOL11}) map[CompactIdOf(id) >> 8] |= CompactIdOf(id) & 0xFF;
    std::vector<char> d(kCompactMaxDatagram);
    const int n = EncodeCompactDatagram(map, &r, 1, false, reinterpret_cast<uint8_t*>(d.data()), 8000);
    EXPECT_GT(n, 0);
    d.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return d;
}

std::vector<std::string> Fields(const char* line) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = line; *p != '\0'; ++p) {
        if (*p == '|') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    return out;
}

class UdpRecvThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CMdApiMgr* mgr = CMdApiMgr::GetInstance();
        ASSERT_EQ(mgr->LiveCount(), 0);
        ASSERT_TRUE(mgr->SetTransportOps(&kOps));
        ASSERT_TRUE(mgr->SetWorkerFactory(NoWorkers));
        Drain();
        {
            std::lock_guard<std::mutex> hold(g_logMutex);
            g_log.clear();
        }
        previousSink_ = SetUdpLogSink(Capture);
        impl_ = mgr->CreateInstance(FlowDir().c_str(), false, false);
        ASSERT_NE(impl_, nullptr);
        impl_->GetDataMgr(dm_);
        ASSERT_TRUE(tx_.Create());
    }
    void TearDown() override {
        thread_.reset();  // before the instance it points to
        dm_.Release();
        if (impl_ != nullptr) impl_->Release();
        Drain();
        SetUdpLogSink(previousSink_);
    }

    void LogIn() {
        for (int s : {kMdStateStarted, kMdStateFrontSelected, kMdStateLoggedIn}) dm_->SetState(s);
        ASSERT_EQ(dm_->GetState(), kMdStateLoggedIn);
        dm_->SetTradingDayAndLoginTime(kDay, "09:00:00");
    }
    void Subscribe(const char* id) {
        ZorvantaAPI::CMdSpecificInstrumentField rec;
        std::memset(&rec, 0, sizeof rec);
        std::strcpy(rec.InstrumentID, id);
        ASSERT_TRUE(dm_->GetMdSubscribedTable()->Add(&rec));
    }
    // Registers the "udp" front and starts a receive thread on it (port 0: an ephemeral port).
    void StartReceiver(const char* front = "udp://0.0.0.0:0") {
        std::string text = front;
        impl_->RegisterFront(text.data());
        thread_ = std::make_unique<CMdRecvUdpThread>(MdNewUdpHost(impl_));
        ASSERT_TRUE(thread_->Start());
        ASSERT_TRUE(WaitFor([&] { return thread_->BoundPort() != 0; })) << "receive socket not bound";
    }
    void Send(const std::vector<char>& d) {
        ASSERT_EQ(tx_.SendTo(d.data(), static_cast<int>(d.size()), thread_->BoundPort(), "127.0.0.1"),
                  static_cast<int>(d.size()))
            << tx_.GetLastErrorText();
    }
    // The next line on the event queue (10 s at most).
    std::vector<std::string> NextLine() {
        SZVFMsgField msg;
        if (!Events()->Pop(&msg, 10000)) return {};
        EXPECT_EQ(msg.MsgType, kMsgMarketLine);
        EXPECT_EQ(msg.Serial, impl_->GetSerial());
        return Fields(msg.Text);
    }
    bool QueueEmpty() {
        SZVFMsgField msg;
        return !Events()->Pop(&msg, 0);
    }

    CMdApiImpl* impl_ = nullptr;
    CRefPtr<CMdDataMgr> dm_;
    std::unique_ptr<CMdRecvUdpThread> thread_;
    CUdpSocket tx_;
    UdpLogSink previousSink_ = nullptr;
};

TEST_F(UdpRecvThreadTest, SubscribedInstrumentsOfTheTradingDayReachTheEventQueue) {
    LogIn();
    Subscribe("IF2401");
    Subscribe("IC2401");
    StartReceiver();
    // One datagram: a subscribed tick, an unsubscribed one, a subscribed one of another day.
    Send(Datagram({Tick(1, "IF", "2401", kDay, 35001234, 12), Tick(2, "IH", "2401", kDay, 25000000, 1),
                   Tick(3, "IC", "2401", "20240103", 55000000, 2)}));
    std::vector<std::string> f = NextLine();
    ASSERT_EQ(f.size(), 63u);
    EXPECT_EQ(f[0], "B");
    EXPECT_EQ(f[3], "16001");
    EXPECT_EQ(f[4], "1");
    EXPECT_EQ(f[8], "1");
    EXPECT_EQ(f[10], "IF2401");
    EXPECT_EQ(f[13], "3500.123400");  // last price, scaled by 10^4
    EXPECT_EQ(f[17], "12");           // volume
    EXPECT_EQ(f[58], kDay);
    EXPECT_EQ(f[59], "09:30:01");

    // An LZO datagram of the other instrument, today: delivered, and nothing else came before.
    Send(Datagram({Tick(3, "IC", "2401", kDay, 55000000, 3)}, true));
    f = NextLine();
    ASSERT_EQ(f.size(), 63u);
    EXPECT_EQ(f[10], "IC2401");
    EXPECT_EQ(f[13], "5500.000000");
    EXPECT_EQ(f[17], "3");
    EXPECT_TRUE(QueueEmpty());
    // The thread counts a line after it is queued, so the count may trail the pop a moment.
    ASSERT_TRUE(WaitFor([&] { return thread_->GetStats().lines >= 2; }));
    const SUdpRecvStats s = thread_->GetStats();
    EXPECT_EQ(s.datagrams, 2u);
    EXPECT_EQ(s.lines, 2u);
}

// A full event queue: the lines of one datagram that find room are queued, the rest of that
// datagram is dropped after 3 s and counted once, with one log line; the next datagram waits
// its own 3 s and is counted too; once there is room again lines come through, in order.
TEST_F(UdpRecvThreadTest, AFullEventQueueDropsTheRestOfEachDatagramCountedOnce) {
    LogIn();
    Subscribe("IF2401");
    StartReceiver();
    SZVFMsgField filler;
    ZeroMsg(&filler);
    int filled = 0;
    while (Events()->Push(&filler, 0)) ++filled;
    SZVFMsgField msg;
    ASSERT_TRUE(Events()->Pop(&msg, 0));  // room for one line
    Send(Datagram({Tick(1, "IF", "2401", kDay, 35000000, 1), Tick(2, "IF", "2401", kDay, 35000000, 2),
                   Tick(3, "IF", "2401", kDay, 35000000, 3)}));
    Send(Datagram({Tick(4, "IF", "2401", kDay, 35000000, 4)}));
    ASSERT_TRUE(WaitFor([&] { return thread_->GetStats().queueFull == 2; }, 30));
    SUdpRecvStats s = thread_->GetStats();
    EXPECT_EQ(s.lines, 1u);
    EXPECT_TRUE(Logged("event queue full: UDP market-data lines dropped (1 times so far)"));
    for (int i = 0; i < filled - 1; ++i) ASSERT_TRUE(Events()->Pop(&msg, 0)) << i;
    std::vector<std::string> f = NextLine();
    ASSERT_EQ(f.size(), 63u);
    EXPECT_EQ(f[17], "1");  // the first record of the first datagram, and nothing more of either
    EXPECT_TRUE(QueueEmpty());
    Send(Datagram({Tick(1, "IF", "2401", kDay, 35000000, 5), Tick(2, "IF", "2401", kDay, 35000000, 6)}));
    for (const char* volume : {"5", "6"}) {
        f = NextLine();
        ASSERT_EQ(f.size(), 63u);
        EXPECT_EQ(f[17], volume);
    }
    EXPECT_EQ(thread_->GetStats().queueFull, 2u);
}

TEST_F(UdpRecvThreadTest, MergedFieldsCarryOverBetweenDatagrams) {
    LogIn();
    Subscribe("IF2401");
    StartReceiver();
    Send(Datagram({Tick(1, "IF", "2401", kDay, 35001234, 12)}));
    ASSERT_EQ(NextLine().size(), 63u);
    // A later datagram with only the key and a new volume still yields the whole line.
    Send(KeyAndVolume(1, 20));
    std::vector<std::string> f = NextLine();
    ASSERT_EQ(f.size(), 63u);
    EXPECT_EQ(f[10], "IF2401");
    EXPECT_EQ(f[13], "3500.123400");
    EXPECT_EQ(f[17], "20");
}

TEST_F(UdpRecvThreadTest, DatagramsBeforeLoginAreDropped) {
    Subscribe("IF2401");
    StartReceiver();
    Send(Datagram({Tick(1, "IF", "2401", kDay, 35000000, 1)}));
    // A datagram is counted before it is handled; the thread takes one at a time, so once a
    // second (undecodable) one is counted, the first has been dropped.
    Send(std::vector<char>(20, 'x'));
    ASSERT_TRUE(WaitFor([&] { return thread_->GetStats().datagrams == 2; }));
    LogIn();
    Send(Datagram({Tick(1, "IF", "2401", kDay, 35010000, 2)}));
    std::vector<std::string> f = NextLine();
    ASSERT_EQ(f.size(), 63u);
    EXPECT_EQ(f[17], "2");  // the second tick, not the first
    EXPECT_TRUE(QueueEmpty());
}

TEST_F(UdpRecvThreadTest, OversizeAndBadDatagramsDoNotEndTheFeed) {
    LogIn();
    Subscribe("IF2401");
    StartReceiver();
    Send(std::vector<char>(8001, 's'));
    Send(std::vector<char>(20, 'x'));  // not a compact datagram
    std::vector<char> cut = Datagram({Tick(1, "IF", "2401", kDay, 1, 1)});
    cut.resize(cut.size() - 5);  // records cut short
    Send(cut);
    for (int v = 1; v <= 3; ++v) Send(Datagram({Tick(1, "IF", "2401", kDay, 35000000, v)}));
    for (int v = 1; v <= 3; ++v) {
        std::vector<std::string> f = NextLine();
        ASSERT_EQ(f.size(), 63u) << "tick " << v;
        EXPECT_EQ(f[17], std::to_string(v));
    }
    const SUdpRecvStats s = thread_->GetStats();
    EXPECT_EQ(s.oversize, 1u);
    EXPECT_EQ(s.undecoded, 2u);
    EXPECT_EQ(s.recreated, 0u);  // the socket never closed
    EXPECT_TRUE(Logged("longer than 8000 bytes dropped"));
    EXPECT_TRUE(Logged("incorrect Pack Mode"));
    EXPECT_TRUE(Logged("Decode data array failed: "));
}

// The host part of a "udp" front is not used: whatever it names, every sender that reaches the
// port is heard, one on another local address too.
TEST_F(UdpRecvThreadTest, AnySenderIsHeardWhateverHostTheFrontNames) {
    LogIn();
    Subscribe("IF2401");
    struct Case {
        const char* front;
        const char* sender;  // the sender's own address
    };
    const Case cases[] = {
        {"udp://127.0.0.1:0", "127.0.0.2"},
        {"udp://192.0.2.1:0", "127.0.0.1"},  // a documentation address, not this machine
    };
    int volume = 0;
    for (const Case& c : cases) {
        StartReceiver(c.front);
        uint32_t from = 0, to = 0;
        ASSERT_TRUE(plat::ParseIPv4(c.sender, &from) && plat::ParseIPv4("127.0.0.1", &to));
        plat::SocketHandle tx = plat::SocketCreateUdp();
        ASSERT_TRUE(plat::SocketBind(tx, plat::SockAddrV4{from, 0})) << c.sender;
        const std::vector<char> d = Datagram({Tick(1, "IF", "2401", kDay, 35000000, ++volume)});
        EXPECT_EQ(plat::SocketSendTo(tx, d.data(), d.size(), plat::SockAddrV4{to, thread_->BoundPort()}),
                  static_cast<long>(d.size()));
        plat::SocketClose(tx);
        std::vector<std::string> f = NextLine();
        ASSERT_EQ(f.size(), 63u) << c.front << " from " << c.sender;
        EXPECT_EQ(f[17], std::to_string(volume));
        thread_.reset();
    }
}

// A full-market feed fills the quote cache; the quotes of subscribed instruments stay, and a new
// key of a subscribed instrument still becomes a line.
TEST_F(UdpRecvThreadTest, AFullQuoteCacheNeverCostsASubscribedInstrument) {
    LogIn();
    Subscribe("IF2401");
    Subscribe("IC2401");
    StartReceiver();
    Send(Datagram({Tick(1, "IF", "2401", kDay, 35001234, 12)}));  // then quiet for the whole flood
    ASSERT_EQ(NextLine().size(), 63u);

    // 66,000 keys of a product nobody subscribed to, 40 records a datagram, at most 16 datagrams
    // in flight so the socket buffer never overflows.
    constexpr int kKeys = 66000, kPerDatagram = 40, kInFlight = 16;
    uint64_t sent = 1;
    for (int first = 0; first < kKeys; first += kPerDatagram) {
        std::vector<PackRecord> records;
        for (int k = first; k < first + kPerDatagram && k < kKeys; ++k)
            records.push_back(Tick(100000 + k, "ZZ", "2401", kDay, 10000, 1));
        Send(Datagram(records));
        if (++sent % kInFlight == 0) {
            ASSERT_TRUE(WaitFor([&] { return thread_->GetStats().datagrams + kInFlight / 2 >= sent; }));
        }
    }
    ASSERT_TRUE(WaitFor([&] { return thread_->GetStats().evicted >= kKeys + 1 - kQuoteCacheMaxKeys; }));
    EXPECT_EQ(thread_->GetStats().cached, kQuoteCacheMaxKeys);
    EXPECT_TRUE(QueueEmpty());

    // A new key of a subscribed instrument arrives as a record.
    Send(Datagram({Tick(2, "IC", "2401", kDay, 55000000, 3)}));
    std::vector<std::string> f = NextLine();
    ASSERT_EQ(f.size(), 63u);
    EXPECT_EQ(f[10], "IC2401");
    EXPECT_EQ(f[17], "3");
    // The quiet subscribed quote, the least recently updated of all, was kept: a datagram with only
    // its key and a volume still names the instrument and carries the earlier price.
    Send(KeyAndVolume(1, 20));
    f = NextLine();
    ASSERT_EQ(f.size(), 63u);
    EXPECT_EQ(f[10], "IF2401");
    EXPECT_EQ(f[13], "3500.123400");
    EXPECT_EQ(f[17], "20");
    EXPECT_TRUE(Logged("UDP quote cache full at 65536 keys"));
}

TEST_F(UdpRecvThreadTest, SocketIsCreatedAgainAfterABindFailure) {
    LogIn();
    Subscribe("IF2401");
    // A socket without address reuse holds the port, so the receiver's bind fails.
    plat::SocketHandle blocker = plat::SocketCreateUdp();
    uint32_t lo = 0;
    plat::SockAddrV4 held{0, 0};
    ASSERT_TRUE(plat::ParseIPv4("127.0.0.1", &lo));
    ASSERT_TRUE(plat::SocketBind(blocker, plat::SockAddrV4{lo, 0}));
    ASSERT_TRUE(plat::SocketLocalName(blocker, &held));
    std::string front = "udp://0.0.0.0:" + std::to_string(held.port);
    impl_->RegisterFront(front.data());
    thread_ = std::make_unique<CMdRecvUdpThread>(MdNewUdpHost(impl_));
    ASSERT_TRUE(thread_->Start());
    ASSERT_TRUE(WaitFor([] { return Logged("bind error-"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a retry or two fail quietly
    plat::SocketClose(blocker);
    ASSERT_TRUE(WaitFor([&] { return thread_->BoundPort() == held.port; }));
    Send(Datagram({Tick(1, "IF", "2401", kDay, 35000000, 7)}));
    std::vector<std::string> f = NextLine();
    ASSERT_EQ(f.size(), 63u);
    EXPECT_EQ(f[17], "7");
    EXPECT_EQ(thread_->GetStats().recreated, 1u);
    std::lock_guard<std::mutex> hold(g_logMutex);
    int bindLines = 0;
    for (const std::string& l : g_log) bindLines += l.find("bind error-") != std::string::npos;
    EXPECT_EQ(bindLines, 1);
}

using udpfeed::FreePort;

TEST_F(UdpRecvThreadTest, InitStartsTheReceiverOnlyWithAUdpFrontAndReleaseStopsIt) {
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    std::string front = "udp://0.0.0.0:" + std::to_string(port);
    impl_->RegisterFront(front.data());
    ASSERT_EQ(impl_->Init(), 1);
    EXPECT_EQ(impl_->Init(), 0);  // the thread runs already
    for (int s : {kMdStateFrontSelected, kMdStateLoggedIn}) dm_->SetState(s);
    ASSERT_EQ(dm_->GetState(), kMdStateLoggedIn);
    dm_->SetTradingDayAndLoginTime(kDay, "09:00:00");
    Subscribe("IF2401");
    // The instance's own thread delivers (the port may need a moment to be bound).
    const std::vector<char> d = Datagram({Tick(1, "IF", "2401", kDay, 35000000, 4)});
    SZVFMsgField msg;
    bool got = false;
    for (int i = 0; i < 50 && !got; ++i) {
        ASSERT_EQ(tx_.SendTo(d.data(), static_cast<int>(d.size()), port, "127.0.0.1"),
                  static_cast<int>(d.size()));
        got = Events()->Pop(&msg, 200);
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(Fields(msg.Text).at(10), "IF2401");

    CMdApiImpl* plain = CMdApiMgr::GetInstance()->CreateInstance(FlowDir().c_str(), false, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Init(), 0);  // no "udp" front
    plain->Release();

    const auto start = std::chrono::steady_clock::now();
    impl_->Release();  // with the receive thread running
    impl_ = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(UdpRecvThreadTest, StopReturnsPromptlyWhileIdle) {
    StartReceiver();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    thread_->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(thread_->IsExited());
}

}  // namespace
