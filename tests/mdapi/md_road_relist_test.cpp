// A front whose exchange list changed between two logins, end to end: after the link is lost and
// the instance logs in again, the synchronisation's new list replaces the old one, so the
// extension calls send the market code the front now gives and none for an exchange it no longer
// lists.
#include <string>
#include <vector>

#include "support/strings/slist.h"
#include "tests/mdapi/road_fixture.h"

namespace roadtest {
namespace {

using ZorvantaAPI::CZVSpecificInstrumentField;

class CQuietExtSpi : public ZorvantaAPI::CMdExtEventSpi {};

// The instrument field (8) of the first subscribe line after `from` that names au2612.
std::string ExItemsSentAfter(simfront::SimFront& front, size_t from) {
    auto line = front.WaitForLine(
        [](const simfront::RecordedLine& l) {
            return l.function == 5459 && l.text.find("au2612") != std::string::npos;
        },
        kWait, from);
    if (!line) return "(no line)";
    CSList fields;
    fields.Split(line->text.c_str(), '|');
    return fields.GetAt(8);
}

TEST_F(RoadTest, ASynchronisationAfterAReconnectReplacesTheExchangeList) {
    struct SCase {
        const char* path;
        bool frontQueryOk;  // true: the front query (6250) lists the exchanges; false: 6038
    };
    const SCase cases[] = {{"exchange list", false}, {"front query", true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path);
        simfront::SimFront front;
        front.Config().front_query_ok = c.frontQueryOk;
        front.Config().accounts["u1"] = "p1";
        // The first login: the built-in market (SHFE as SF, CZCE as ZC, ...). From the second on:
        // SHFE as SH and no CZCE.
        front.Config().relist_from_login = 2;
        front.Config().relisted_exchanges = {{"sfe", "SH", "SHF", "SHFE", 0, true},
                                             {"dce", "DC", "DCE", "DCE", 1, true}};
        ASSERT_TRUE(front.Start());
        CRecordingSpi spi;
        CRoadApi api = Start(front, spi);
        ASSERT_NE(api, nullptr);
        CQuietExtSpi ext;
        ZorvantaAPI::CZVYorMdApi* yor = api->LoadExtMdApi(&ext, 3);
        ASSERT_NE(yor, nullptr);

        CZVSpecificInstrumentField recs[2];
        std::memset(recs, 0, sizeof(recs));
        std::strcpy(recs[0].ExchangeID, "SHFE");
        std::strcpy(recs[0].InstrumentID, "au2612");
        std::strcpy(recs[1].ExchangeID, "CZCE");
        std::strcpy(recs[1].InstrumentID, "SR609");
        CZVSpecificInstrumentField* ptrs[2] = {&recs[0], &recs[1]};

        ASSERT_TRUE(Login(api, spi, 1));
        size_t from = front.Records().Lines().size();
        ASSERT_EQ(yor->SubscribeMarketDataEx(ptrs, 2), 0);
        EXPECT_EQ(ExItemsSentAfter(front, from), "SF,au2612;#;ZC,SR609;#;");

        front.DropLinks();
        ASSERT_TRUE(spi.Wait([&] { return spi.disconnects.size() >= 1 && spi.connected >= 2; }));
        ASSERT_TRUE(Login(api, spi, 2));
        from = front.Records().Lines().size();
        ASSERT_EQ(yor->SubscribeMarketDataEx(ptrs, 2), 0);
        // SHFE under its new code; CZCE, no longer listed, without one.
        EXPECT_EQ(ExItemsSentAfter(front, from), "SH,au2612;#;,SR609;#;");
    }
}

}  // namespace
}  // namespace roadtest
