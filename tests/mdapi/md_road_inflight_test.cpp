// Several subscription requests in flight at once against the simulated front: each reply
// reports its own request's instruments and result, in request order, whatever the other
// requests of the same family or of another family do meanwhile.
#include <functional>
#include <string>
#include <vector>

#include "tests/mdapi/road_fixture.h"

namespace roadtest {
namespace {

// One subscription reply as "<callback>:<id or NULL>:<code>:<text>:<last>".
std::string ReplyText(const char* callback, ZorvantaAPI::CMdSpecificInstrumentField* rec,
                      CMdReplyInfoField* info, bool isLast) {
    return std::string(callback) + ":" + (rec != nullptr ? rec->InstrumentID : "NULL") + ":" +
           std::to_string(info != nullptr ? info->ErrorCode : -99999) + ":" +
           (info != nullptr ? info->ErrorText : "") + ":" + (isLast ? "1" : "0");
}

// Issues a list of requests from inside OnRspUserLogin (the reply thread, state 4 set), as a
// program that subscribes on login does, and keeps every subscription reply in order.
class CInflightSpi : public CRecordingSpi {
  public:
    struct SCall {
        enum EKind { kSub, kUnSub, kSubQuote, kUnSubQuote } kind;
        std::vector<std::string> ids;
    };

    void OnRspUserLogin(CMdLoginReplyField* reply, CMdReplyInfoField* info, int requestId,
                        bool isLast) override {
        if (reply != nullptr && api != nullptr) {
            for (SCall& c : calls) {
                std::vector<char*> p;
                for (std::string& id : c.ids) p.push_back(id.data());
                const int n = static_cast<int>(p.size());
                int rc = -100;
                switch (c.kind) {
                    case SCall::kSub:
                        rc = api->SubscribeMarketData(p.data(), n);
                        break;
                    case SCall::kUnSub:
                        rc = api->UnSubscribeMarketData(p.data(), n);
                        break;
                    case SCall::kSubQuote:
                        rc = api->SubscribeForQuoteRsp(p.data(), n);
                        break;
                    case SCall::kUnSubQuote:
                        rc = api->UnSubscribeForQuoteRsp(p.data(), n);
                        break;
                }
                results.push_back(rc);
            }
            // The reply thread stays here until the request thread has answered, reconciled and
            // posted every request: all of them are in flight when their replies are made.
            if (afterCalls) afterCalls();
        }
        CRecordingSpi::OnRspUserLogin(reply, info, requestId, isLast);
    }
    void OnRspSubMarketData(ZorvantaAPI::CMdSpecificInstrumentField* i, CMdReplyInfoField* info, int id,
                            bool isLast) override {
        Keep(ReplyText("sub", i, info, isLast));
        CRecordingSpi::OnRspSubMarketData(i, info, id, isLast);
    }
    void OnRspUnSubMarketData(ZorvantaAPI::CMdSpecificInstrumentField* i, CMdReplyInfoField* info, int id,
                              bool isLast) override {
        Keep(ReplyText("unsub", i, info, isLast));
        CRecordingSpi::OnRspUnSubMarketData(i, info, id, isLast);
    }
    void OnRspSubForQuoteRsp(ZorvantaAPI::CMdSpecificInstrumentField* i, CMdReplyInfoField* info, int id,
                             bool isLast) override {
        Keep(ReplyText("subQuote", i, info, isLast));
        CRecordingSpi::OnRspSubForQuoteRsp(i, info, id, isLast);
    }
    void OnRspUnSubForQuoteRsp(ZorvantaAPI::CMdSpecificInstrumentField* i, CMdReplyInfoField* info, int,
                               bool isLast) override {
        Keep(ReplyText("unsubQuote", i, info, isLast));
    }

    // Set before the login; read after the replies came (under mutex).
    ZorvantaAPI::CMdApi* api = nullptr;
    std::vector<SCall> calls;
    std::function<void()> afterCalls;
    std::vector<int> results;  // written on the reply thread inside the login callback
    std::vector<std::string> replies;

  private:
    void Keep(std::string s) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            replies.push_back(std::move(s));
        }
        cv.notify_all();
    }
};

TEST_F(RoadTest, EveryRequestInFlightIsReportedWithItsOwnResult) {
    using K = CInflightSpi::SCall;
    struct SCase {
        const char* name;
        std::vector<K> calls;
        std::vector<std::string> replies;  // in order
    };
    const std::string ok = ":0:正确:";
    const std::string failed = ":1:操作失败:1";
    const SCase cases[] = {
        // The front answers an unknown instrument "Y" without rows: that request failed, the
        // next one succeeded.
        {"unknown then known",
         {{K::kSub, {"zz0000"}}, {K::kSub, {"cu2609"}}},
         {"sub:NULL" + failed, "sub:cu2609" + ok + "1"}},
        {"known then unknown",
         {{K::kSub, {"cu2609", "au2612"}}, {K::kSub, {"zz0000"}}},
         {"sub:cu2609" + ok + "0", "sub:au2612" + ok + "1", "sub:NULL" + failed}},
        // Both families and unsubscribes interleaved, each with its own instruments.
        {"families interleaved",
         {{K::kSub, {"cu2609", "au2612"}},
          {K::kSubQuote, {"m2609"}},
          {K::kUnSub, {"au2612"}},
          {K::kSub, {"zz0001", "IF2609"}},
          {K::kSubQuote, {"zz0002"}},
          {K::kUnSubQuote, {"m2609"}}},
         {"sub:cu2609" + ok + "0", "sub:au2612" + ok + "1", "subQuote:m2609" + ok + "1",
          "unsub:au2612" + ok + "1", "sub:IF2609" + ok + "1", "subQuote:NULL" + failed,
          "unsubQuote:m2609" + ok + "1"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        simfront::SimFront front;
        ASSERT_TRUE(front.Start());
        CInflightSpi spi;
        spi.calls = c.calls;
        // The last call is a fence: once the front saw its line, every request before it has
        // been answered, reconciled and posted (the request thread serves them in order).
        spi.calls.push_back({K::kSub, {"sc2609"}});
        spi.afterCalls = [&front] {
            EXPECT_TRUE(front.WaitForLine(simfront::TextContains("sc2609"), kWait).has_value());
        };
        CRoadApi api = Start(front, spi);
        ASSERT_NE(api, nullptr);
        spi.api = api;
        ASSERT_TRUE(Login(api, spi, 1));
        const std::string fenceReply = "sub:sc2609" + ok + "1";
        ASSERT_TRUE(spi.Wait([&] { return !spi.replies.empty() && spi.replies.back() == fenceReply; }))
            << "replies: " << spi.replies.size();
        {
            std::lock_guard<std::mutex> hold(spi.mutex);
            EXPECT_EQ(spi.results, std::vector<int>(c.calls.size() + 1, 0));
            std::vector<std::string> got(spi.replies.begin(), spi.replies.end() - 1);
            EXPECT_EQ(got, c.replies);
        }
    }
}

}  // namespace
}  // namespace roadtest
