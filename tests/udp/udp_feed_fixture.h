// Helpers of the end-to-end UDP tests (an API object on the simulated front with a "udp" front,
// fed by a loopback sender): a market whose exchange has a one-character market code, as the feed
// carries it; ticks as pack records; compact datagrams of them; a free port; the sender.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/platform/net.h"
#include "tests/mdapi/road_fixture.h"
#include "tools/simfront/market.h"
#include "udp/compact_encoder.h"
#include "udp/compact_layout.h"
#include "udp/udp_socket.h"

namespace udpfeed {

// Exchange SHFE with market code "1" and the futures cu2609, au2609 and ag2609.
inline void UdpMarket(simfront::Market& m) {
    m.Clear();
    m.AddExchange({"sfe", "1", "SHF", "上海期货交易所", 0, true});
    for (const char* id : {"cu2609", "au2609", "ag2609"}) {
        simfront::Instrument i;
        i.id = id;
        i.name = id;
        i.market_code = "1";
        m.AddInstrument(i);
    }
}

// A CompactFieldMap naming the given pack fields.
struct FieldMap {
    uint8_t b[4] = {};
    FieldMap(std::initializer_list<FieldId> fields) {
        for (FieldId f : fields) {
            const uint16_t id = CompactIdOf(f);
            b[id >> 8] |= static_cast<uint8_t>(id & 0xFF);
        }
    }
};

// What names a tick: key, market, code, month, trading day, time, status.
#define ZV_UDP_TICK_IDENTITY                                                                       \
    FieldId::LVOL6, FieldId::SMARKET_CODE, FieldId::SSTOCK_CODE, FieldId::SDATE1, FieldId::SDATE0, \
        FieldId::STIME0, FieldId::SSTATUS0
// The identity, the last price (LVOL4) and the volume (LVOL11).
inline const FieldMap kTickMap{ZV_UDP_TICK_IDENTITY, FieldId::LVOL4, FieldId::LVOL11};
// The identity and the volume alone: a delta that carries no price.
inline const FieldMap kVolumeMap{ZV_UDP_TICK_IDENTITY, FieldId::LVOL11};
// The identity, last price, bid and ask (LCERT_CODE, LVOL8), their volumes (LVOL9, LVOL10),
// turnover (DAMT17) and volume: a snapshot.
inline const FieldMap kSnapshotMap{ZV_UDP_TICK_IDENTITY, FieldId::LVOL4, FieldId::LCERT_CODE,
                                   FieldId::LVOL8,       FieldId::LVOL9, FieldId::LVOL10,
                                   FieldId::DAMT17,      FieldId::LVOL11};
#undef ZV_UDP_TICK_IDENTITY

// A futures tick of code (two letters) + "2609" on day at time; prices scaled by 10^4.
inline PackRecord Tick(int key, const char* code, const std::string& day, const char* time, int price,
                       int volume) {
    PackRecord r;
    std::memset(&r, 0, sizeof r);
    r.LVOL6 = key;
    r.SMARKET_CODE[0] = '1';
    std::memcpy(r.SSTOCK_CODE, code, 2);
    std::memcpy(r.SDATE1, "2609", 4);
    std::memcpy(r.SDATE0, day.data(), day.size() < 8 ? day.size() : 8);
    std::memcpy(r.STIME0, time, 8);
    r.SSTATUS0[0] = '0';
    r.LVOL4 = price;
    r.LVOL11 = volume;
    return r;
}

inline std::vector<char> Datagram(const FieldMap& map, const std::vector<PackRecord>& records,
                                  bool lzo = false) {
    std::vector<char> d(kCompactMaxDatagram);
    const int n = EncodeCompactDatagram(map.b, records.data(), static_cast<int>(records.size()), lzo,
                                        reinterpret_cast<uint8_t*>(d.data()), kUdpReceiveBuffer);
    EXPECT_GT(n, 0);
    d.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return d;
}

// A port that was free a moment ago (bound without address reuse, then closed).
inline uint16_t FreePort() {
    plat::SocketHandle s = plat::SocketCreateUdp();
    uint32_t lo = 0;
    plat::SockAddrV4 local{0, 0};
    plat::ParseIPv4("127.0.0.1", &lo);
    plat::SocketBind(s, plat::SockAddrV4{lo, 0});
    plat::SocketLocalName(s, &local);
    plat::SocketClose(s);
    return local.port;
}

// An API object with the front and a "udp" front on 127.0.0.1:port, the spi registered, Init
// called (which must start the UDP thread) and OnFrontConnected awaited; null when none was made.
inline ZorvantaAPI::CMdApi* StartUdpApi(const std::string& flow, simfront::SimFront& front, uint16_t port,
                                        roadtest::CRecordingSpi& spi) {
    ZorvantaAPI::CMdApi* api = ZorvantaAPI::CMdApi::CreateMdApi(flow.c_str());
    if (api == nullptr) {
        ADD_FAILURE() << "no API object";
        return nullptr;
    }
    std::string tcp = roadtest::FrontAddress(front);
    std::string udp = "udp://127.0.0.1:" + std::to_string(port);
    api->RegisterSpi(&spi);
    api->RegisterFront(tcp.data());
    api->RegisterFront(udp.data());
    EXPECT_EQ(api->Init(), 1) << "the UDP thread was not started";
    EXPECT_TRUE(spi.Wait([&] { return spi.connected >= 1; })) << "no OnFrontConnected";
    return api;
}

// Sends datagrams to 127.0.0.1:port.
class Sender {
  public:
    explicit Sender(uint16_t port) : port_(port) { EXPECT_TRUE(tx_.Create()) << tx_.GetLastErrorText(); }
    bool Send(const std::vector<char>& d) {
        const int n = tx_.SendTo(d.data(), static_cast<int>(d.size()), port_, "127.0.0.1");
        EXPECT_EQ(n, static_cast<int>(d.size())) << tx_.GetLastErrorText();
        return n == static_cast<int>(d.size());
    }
    bool Send(const FieldMap& map, const PackRecord& r) { return Send(Datagram(map, {r})); }

  private:
    CUdpSocket tx_;
    uint16_t port_;
};

}  // namespace udpfeed
