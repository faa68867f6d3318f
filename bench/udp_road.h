// The whole UDP road for the benchmarks: a logged-in API object at the simulated front (over TCP)
// with a "udp" front, subscribed to kRoadInstruments instruments cu0000.. of an exchange whose
// market code is "1", counting OnRtnDepthMarketData; and one-record compact datagrams of those
// instruments. Header-only, for the bench/udp_* programs; one SRoad per process at a time.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "zvmdapi/mdapi.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "mdapi/mgr/md_factories.h"
#include "support/platform/net.h"
#include "tools/simfront/sim_front.h"
#include "udp/compact_encoder.h"
#include "udp/compact_layout.h"

namespace udproad {

using Clock = std::chrono::steady_clock;
constexpr int kRoadInstruments = 50;

inline uint32_t Loopback() {
    uint32_t lo = 0;
    plat::ParseIPv4("127.0.0.1", &lo);
    return lo;
}

// A port that was free a moment ago (bound without address reuse, then closed).
inline uint16_t FreePort() {
    plat::SocketHandle probe = plat::SocketCreateUdp();
    plat::SockAddrV4 local{0, 0};
    plat::SocketBind(probe, plat::SockAddrV4{Loopback(), 0});
    plat::SocketLocalName(probe, &local);
    plat::SocketClose(probe);
    return local.port;
}

// count one-record datagrams over the instruments cu0000.. (code "cu", month = the number), market
// "1", each with a later time than the one before for its instrument.
inline std::vector<std::vector<char>> RoadDatagrams(const char* day, int count) {
    uint8_t map[4] = {};
    for (FieldId f : {FieldId::LVOL6, FieldId::SMARKET_CODE, FieldId::SSTOCK_CODE, FieldId::SDATE1,
                      FieldId::SDATE0, FieldId::STIME0, FieldId::SSTATUS0, FieldId::LVOL4, FieldId::LVOL11}) {
        const uint16_t id = CompactIdOf(f);
        map[id >> 8] |= static_cast<uint8_t>(id & 0xFF);
    }
    std::vector<std::vector<char>> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int k = i % kRoadInstruments, t = 9 * 3600 + i / kRoadInstruments % (14 * 3600);
        PackRecord r;
        std::memset(&r, 0, sizeof r);
        r.LVOL6 = 1000 + k;
        r.SMARKET_CODE[0] = '1';
        std::memcpy(r.SSTOCK_CODE, "cu", 2);
        std::snprintf(r.SDATE1, sizeof r.SDATE1, "%04d", k);
        std::memcpy(r.SDATE0, day, strnlen(day, 8));
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", t / 3600 % 24, t / 60 % 60, t % 60);
        std::memcpy(r.STIME0, time, 8);
        r.SSTATUS0[0] = '0';
        r.LVOL4 = 35000000 + i;
        r.LVOL11 = i;
        std::vector<char> d(kCompactMaxDatagram);
        const int n = EncodeCompactDatagram(map, &r, 1, false, reinterpret_cast<uint8_t*>(d.data()),
                                            static_cast<int>(d.size()));
        d.resize(n > 0 ? static_cast<size_t>(n) : 0);
        out.push_back(std::move(d));
    }
    return out;
}

class CCountingSpi : public ZorvantaAPI::CMdEventSpi {
  public:
    void OnFrontConnected() override { Note(connected); }
    void OnRspUserLogin(CMdLoginReplyField* reply, CMdReplyInfoField* info, int, bool) override {
        if (reply != nullptr) std::memcpy(day, reply->TradingDay, sizeof day - 1);
        loginOk = info != nullptr && info->ErrorCode == 0;
        Note(logins);
    }
    void OnRspSubMarketData(ZorvantaAPI::CMdSpecificInstrumentField*, CMdReplyInfoField*, int, bool) override {
        Note(subs);
    }
    void OnRtnDepthMarketData(SZVFMarketDataField*) override {
        const int64_t now = Clock::now().time_since_epoch().count();
        if (depth.fetch_add(1, std::memory_order_relaxed) == 0) first = now;
        last.store(now, std::memory_order_relaxed);
    }
    template <class Pred>
    bool Wait(Pred pred) {
        std::unique_lock<std::mutex> hold(mutex_);
        return cv_.wait_for(hold, std::chrono::seconds(20), pred);
    }

    int connected = 0, logins = 0, subs = 0;  // mutex_
    bool loginOk = false;                     // written before logins is counted
    char day[9] = {};
    std::atomic<uint64_t> depth{0};
    std::atomic<int64_t> first{0}, last{0};
    std::mutex mutex_;

  private:
    void Note(int& n) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            ++n;
        }
        cv_.notify_all();
    }
    std::condition_variable cv_;
};

// A logged-in API object with the simulated front over TCP and a "udp" front, subscribed to the
// kRoadInstruments instruments of an exchange whose market code is "1".
struct SRoad {
    simfront::SimFront front;
    CCountingSpi spi;
    ZorvantaAPI::CMdApi* api = nullptr;
    uint16_t port = 0;
    std::filesystem::path flow;

    bool Up() {
        // The defaults, should an earlier benchmark of the process have replaced them.
        CMdApiMgr::GetInstance()->SetTransportOps(MdDefaultTransportOps());
        CMdApiMgr::GetInstance()->SetWorkerFactory(MdNewWorkerThread);
        simfront::Market& m = front.GetMarket();
        m.Clear();
        m.AddExchange({"sfe", "1", "SHF", "SHFE", 0, true});
        std::vector<std::string> ids;
        for (int i = 0; i < kRoadInstruments; ++i) {
            simfront::Instrument ins;
            char id[16];
            std::snprintf(id, sizeof id, "cu%04d", i);
            ins.id = ins.name = id;
            ins.market_code = "1";
            m.AddInstrument(ins);
            ids.push_back(id);
        }
        front.Config().accounts["u1"] = "p1";
        if (!front.Start()) return false;
        port = FreePort();

        flow = std::filesystem::temp_directory_path() / ("zv_bench_udp_road_" + std::to_string(getpid()));
        std::filesystem::create_directories(flow);
        api = ZorvantaAPI::CMdApi::CreateMdApi(flow.string().c_str());
        if (api == nullptr) return false;
        std::string tcp = "tcp://127.0.0.1:" + std::to_string(front.Port());
        std::string udp = "udp://127.0.0.1:" + std::to_string(port);
        api->RegisterSpi(&spi);
        api->RegisterFront(tcp.data());
        api->RegisterFront(udp.data());
        if (api->Init() != 1 || !spi.Wait([&] { return spi.connected > 0; })) return false;
        CMdLoginRequestField login;
        std::memset(&login, 0, sizeof login);
        std::strcpy(login.BrokerId, "9999");
        std::strcpy(login.UserId, "u1");
        std::strcpy(login.Password, "p1");
        if (api->ReqUserLogin(&login, 1) != 0 || !spi.Wait([&] { return spi.logins > 0; }) || !spi.loginOk)
            return false;
        std::vector<char*> ptrs;
        for (auto& id : ids) ptrs.push_back(id.data());
        return api->SubscribeMarketData(ptrs.data(), kRoadInstruments) == 0 &&
               spi.Wait([&] { return spi.subs >= kRoadInstruments; });
    }
    ~SRoad() {
        if (api != nullptr) api->Release();
        front.Stop();
        std::error_code error;
        if (!flow.empty()) std::filesystem::remove_all(flow, error);
    }
};

}  // namespace udproad
