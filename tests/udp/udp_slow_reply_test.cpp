// UDP market data while a subscription reply callback works for seconds: the UDP receive thread
// looks the subscribed set up for every record, and that look-up never waits for the callback, so
// the feed keeps reaching OnRtnDepthMarketData while the reply thread is busy.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/platform/net.h"
#include "tests/mdapi/road_fixture.h"
#include "udp/compact_encoder.h"
#include "udp/compact_layout.h"
#include "udp/udp_socket.h"

namespace roadtest {
namespace {

constexpr auto kStall = 3s;  // the slow callback's work
constexpr int kDatagrams = 1500;

// The feed carries one character of the market code, so this front's exchange uses one.
void UdpMarket(simfront::Market& m) {
    m.Clear();
    m.AddExchange({"sfe", "1", "SHF", "上海期货交易所", 0, true});
    for (const char* id : {"cu2609", "au2609"}) {
        simfront::Instrument i;
        i.id = id;
        i.name = id;
        i.market_code = "1";
        m.AddInstrument(i);
    }
}

std::vector<char> CuTick(const std::string& day, int volume) {
    PackRecord r;
    std::memset(&r, 0, sizeof r);
    r.LVOL6 = 1;
    r.SMARKET_CODE[0] = '1';
    std::memcpy(r.SSTOCK_CODE, "cu", 2);
    std::memcpy(r.SDATE1, "2609", 4);
    std::memcpy(r.SDATE0, day.data(), day.size() < 8 ? day.size() : 8);
    std::memcpy(r.STIME0, "10:00:01", 8);
    r.SSTATUS0[0] = '0';
    r.LVOL4 = 72150000;
    r.LVOL11 = volume;
    uint8_t map[4] = {};
    for (FieldId f : {FieldId::LVOL6, FieldId::SMARKET_CODE, FieldId::SSTOCK_CODE, FieldId::SDATE1,
                      FieldId::SDATE0, FieldId::STIME0, FieldId::SSTATUS0, FieldId::LVOL4, FieldId::LVOL11}) {
        const uint16_t id = CompactIdOf(f);
        map[id >> 8] |= static_cast<uint8_t>(id & 0xFF);
    }
    std::vector<char> d(kCompactMaxDatagram);
    const int n = EncodeCompactDatagram(map, &r, 1, false, reinterpret_cast<uint8_t*>(d.data()), 8000);
    d.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return d;
}

uint16_t FreePort() {
    plat::SocketHandle s = plat::SocketCreateUdp();
    uint32_t lo = 0;
    plat::SockAddrV4 local{0, 0};
    plat::ParseIPv4("127.0.0.1", &lo);
    plat::SocketBind(s, plat::SockAddrV4{lo, 0});
    plat::SocketLocalName(s, &local);
    plat::SocketClose(s);
    return local.port;
}

// The second OnRspSubMarketData runs the hook (the reply thread's slow work).
class CStallSpi : public CRecordingSpi {
  public:
    void OnRspSubMarketData(ZorvantaAPI::CMdSpecificInstrumentField* i, CMdReplyInfoField* info, int id,
                            bool isLast) override {
        if (++subCalls == 2 && onSecondSub) onSecondSub();
        CRecordingSpi::OnRspSubMarketData(i, info, id, isLast);
    }
    std::atomic<int> subCalls{0};
    std::function<void()> onSecondSub;  // set before the second subscription
};

TEST_F(RoadTest, UdpTicksKeepComingWhileAReplyCallbackWorks) {
    simfront::SimFront front;
    UdpMarket(front.GetMarket());
    front.Config().accounts["u1"] = "p1";
    ASSERT_TRUE(front.Start());

    CStallSpi spi;
    ZorvantaAPI::CMdApi* api = ZorvantaAPI::CMdApi::CreateMdApi(flow_.string().c_str());
    ASSERT_NE(api, nullptr);
    std::thread sender;
    struct SAtExit {
        std::function<void()> run;
        ~SAtExit() { run(); }
    } cleanup{[&] {
        if (sender.joinable()) sender.join();
        api->Release();
    }};
    const uint16_t port = FreePort();
    std::string tcp = FrontAddress(front);
    std::string udp = "udp://127.0.0.1:" + std::to_string(port);
    api->RegisterSpi(&spi);
    api->RegisterFront(tcp.data());
    api->RegisterFront(udp.data());
    ASSERT_EQ(api->Init(), 1);  // the UDP thread was started
    ASSERT_TRUE(spi.Wait([&] { return spi.connected >= 1; }));
    ASSERT_TRUE(Login(api, spi, 1));
    const std::string day = spi.lastLogin.TradingDay;
    char* cu = const_cast<char*>("cu2609");
    ASSERT_EQ(api->SubscribeMarketData(&cu, 1), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= 1; }));

    CUdpSocket tx;
    ASSERT_TRUE(tx.Create());
    // The receiver binds on its own thread: repeat the first tick until it arrives.
    bool first = false;
    for (int i = 0; i < 50 && !first; ++i) {
        const std::vector<char> d = CuTick(day, 1);
        tx.SendTo(d.data(), static_cast<int>(d.size()), port, "127.0.0.1");
        first = spi.Wait([&] { return !spi.depth.empty(); }, std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(first);

    // While the second reply callback works, a datagram a millisecond arrives.
    std::atomic<bool> sendNow{false};
    std::atomic<long> depthDuringStall{-1};
    spi.onSecondSub = [&] {
        const size_t before = [&] {
            std::lock_guard<std::mutex> hold(spi.mutex);
            return spi.depth.size();
        }();
        sendNow = true;
        std::this_thread::sleep_for(kStall);
        std::lock_guard<std::mutex> hold(spi.mutex);
        depthDuringStall = static_cast<long>(spi.depth.size() - before);
    };
    sender = std::thread([&] {
        const auto end = std::chrono::steady_clock::now() + kWait;
        while (!sendNow && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        for (int i = 0; i < kDatagrams && sendNow; ++i) {
            const std::vector<char> d = CuTick(day, 2 + i);
            tx.SendTo(d.data(), static_cast<int>(d.size()), port, "127.0.0.1");
            std::this_thread::sleep_for(1ms);
        }
    });
    char* au = const_cast<char*>("au2609");
    ASSERT_EQ(api->SubscribeMarketData(&au, 1), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= 2; }, kWait + kStall));
    EXPECT_GT(depthDuringStall.load(), 0)
        << "no UDP tick reached the program while the reply callback worked";
}

}  // namespace
}  // namespace roadtest
