// The extension calls end to end against the simulated front: the lines with market codes reach
// the front, and the answers come back through CMdExtEventSpi on the reply thread.
#include <string>
#include <vector>

#include "tests/mdapi/road_fixture.h"

namespace roadtest {
namespace {

using ZorvantaAPI::CZVSpecificInstrumentField;

struct SExtReply {
    int slot;
    std::string id;
    std::string exchange;
    int code;
    bool isLast;
};

class CRecordingExtSpi : public ZorvantaAPI::CMdExtEventSpi {
  public:
    void OnRspSubMarketDataEx(CZVSpecificInstrumentField* r, CMdReplyInfoField* i, int, bool l) override {
        Note(0, r, i, l);
    }
    void OnRspUnSubMarketDataEx(CZVSpecificInstrumentField* r, CMdReplyInfoField* i, int, bool l) override {
        Note(1, r, i, l);
    }
    void OnRspSubForQuoteRspEx(CZVSpecificInstrumentField* r, CMdReplyInfoField* i, int, bool l) override {
        Note(2, r, i, l);
    }
    void OnRspUnSubForQuoteRspEx(CZVSpecificInstrumentField* r, CMdReplyInfoField* i, int, bool l) override {
        Note(3, r, i, l);
    }
    bool Wait(size_t n) {
        std::unique_lock<std::mutex> hold(mutex);
        return cv.wait_for(hold, kWait, [&] { return replies.size() >= n; });
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<SExtReply> replies;  // guarded by mutex

  private:
    void Note(int slot, CZVSpecificInstrumentField* r, CMdReplyInfoField* info, bool isLast) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            replies.push_back({slot, r != nullptr ? r->InstrumentID : "", r != nullptr ? r->ExchangeID : "",
                               info != nullptr ? info->ErrorCode : -99999, isLast});
        }
        cv.notify_all();
    }
};

TEST_F(RoadTest, ExtensionSubscriptionsReachTheFrontAndAnswerThroughTheExtensionCallbacks) {
    simfront::SimFront front;
    front.Config().front_query_ok = false;  // the full synchronisation fills the exchange table
    front.Config().accounts["u1"] = "p1";
    std::vector<CZVSpecificInstrumentField> recs(45);
    for (int i = 0; i < 45; ++i) {
        simfront::Instrument inst;
        inst.id = "zz" + std::to_string(2000 + i);
        inst.market_code = "SF";
        front.GetMarket().AddInstrument(inst);
        std::memset(&recs[i], 0, sizeof(recs[i]));
        std::strcpy(recs[i].InstrumentID, inst.id.c_str());
        std::strcpy(recs[i].ExchangeID, "SHFE");
    }
    std::vector<CZVSpecificInstrumentField*> ptrs;
    for (auto& r : recs) ptrs.push_back(&r);
    ASSERT_TRUE(front.Start());
    CRecordingSpi spi;
    CRoadApi api = Start(front, spi);
    ASSERT_NE(api, nullptr);
    CRecordingExtSpi ext;
    ZorvantaAPI::CZVYorMdApi* yor = api->LoadExtMdApi(&ext, 3);
    ASSERT_NE(yor, nullptr);
    ASSERT_TRUE(Login(api, spi, 1));

    const size_t before = front.Records().Lines().size();
    ASSERT_EQ(yor->SubscribeMarketDataEx(ptrs.data(), 45), 0);
    ASSERT_TRUE(ext.Wait(45));
    {
        std::lock_guard<std::mutex> hold(ext.mutex);
        for (size_t k = 0; k < 45; ++k) {
            EXPECT_EQ(ext.replies[k].slot, 0);
            EXPECT_EQ(ext.replies[k].id, recs[k].InstrumentID);
            EXPECT_EQ(ext.replies[k].code, 0);
            EXPECT_EQ(ext.replies[k].exchange, "SHFE");
            EXPECT_EQ(ext.replies[k].isLast, k == 44);
        }
    }
    int lines = 0;
    for (const auto& line : front.Records().Lines()) {
        if (line.index < before || line.function != 5459) continue;
        ++lines;
        EXPECT_NE(line.text.find("|SF,zz20"), std::string::npos) << line.text;
    }
    EXPECT_EQ(lines, 3);
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        EXPECT_TRUE(spi.subs.empty());  // nothing reached the callbacks of CMdApi
    }

    ASSERT_EQ(yor->UnSubscribeMarketDataEx(ptrs.data(), 1), 0);
    ASSERT_TRUE(ext.Wait(46));
    ASSERT_EQ(yor->SubscribeForQuoteRspEx(ptrs.data() + 1, 1), 0);
    ASSERT_TRUE(ext.Wait(47));
    {
        std::lock_guard<std::mutex> hold(ext.mutex);
        EXPECT_EQ(ext.replies[45].slot, 1);
        EXPECT_EQ(ext.replies[45].id, recs[0].InstrumentID);
        EXPECT_EQ(ext.replies[45].code, 0);
        EXPECT_EQ(ext.replies[46].slot, 2);
        EXPECT_EQ(ext.replies[46].id, recs[1].InstrumentID);
        EXPECT_TRUE(ext.replies[46].isLast);
    }
    EXPECT_EQ(yor->ReqZVEMailLogin(nullptr, 9), -1);
    api.Release();
    EXPECT_FALSE(CMdApiMgr::GetInstance()->IsSharedUp());
}

}  // namespace
}  // namespace roadtest
