// The synchronisation after a login against the simulated front when a row of a query comes back
// refused ("N" instead of a row): that query fails as a refused answer does, nothing of the
// refusal is stored, and the login reports the failed query (the front query, whose failure only
// selects the full synchronisation, then has the other queries asked).
#include <string>

#include "tests/mdapi/road_fixture.h"
#include "tools/simfront/handlers.h"

namespace roadtest {
namespace {

// The front's answer of `function` with one more row announced, answered "N".
void AppendRefusedRow(simfront::SimFront& front, int function) {
    front.SetHandler(function, [original = front.Handlers().Get(function)](const simfront::Request& r) {
        simfront::Answer a = original(r);
        // head: "Y|<rows>|<extra>"
        const size_t countEnd = a.head.find('|', 2);
        a.head = "Y|" + std::to_string(a.rows.size() + 1) + a.head.substr(countEnd);
        a.rows.push_back("N|-1|no more rows|");
        return a;
    });
}

TEST_F(RoadTest, ARefusedRowFailsItsSynchronisationQuery) {
    struct SCase {
        int function;
        bool frontQueryOk;  // false: the full synchronisation
        int code;           // of the login reply
        const char* text;
    };
    const SCase cases[] = {
        // The front query failing selects the full synchronisation, which succeeds.
        {6250, true, 0, "正确"},
        {6038, false, 1, "不在已同步状态：交易所查询失败"},
        {6037, false, 1, "不在已同步状态：时间查询失败"},
        {6168, false, 1, "不在已同步状态：合约查询失败"},
        {6105, false, 1, "不在已同步状态：合约查询失败"},
        {6018, false, 1, "不在已同步状态：合约查询失败"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.function);
        simfront::SimFront front;
        front.Config().front_query_ok = c.frontQueryOk;
        AppendRefusedRow(front, c.function);
        ASSERT_TRUE(front.Start());
        CRecordingSpi spi;
        CRoadApi api = Start(front, spi);
        ASSERT_NE(api, nullptr);
        Login(api, spi, 1);
        {
            std::lock_guard<std::mutex> hold(spi.mutex);
            ASSERT_EQ(spi.loginCodes.size(), 1u);
            EXPECT_EQ(spi.loginCodes[0], c.code);
            EXPECT_EQ(spi.loginTexts[0], c.text);
        }
        // The refusal's fields are no exchange row (market code -1) and no instrument.
        CRefPtr<CMdDataMgr> dm = DataMgrOf(api);
        SZVFExchangeInfoField query{};
        std::strcpy(query.MarketCode, "-1");
        SZVFExchangeInfoField row;
        EXPECT_FALSE(dm->GetExchangeTable()->FindCopy(&query, &row));
        if (c.function == 6250) {
            EXPECT_TRUE(front.WaitForLine(simfront::FunctionIs(9901), kWait).has_value());
            EXPECT_EQ(std::string(api->GetTradingDay()).size(), 8u);
        }
    }
}

}  // namespace
}  // namespace roadtest
