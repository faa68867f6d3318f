// The server test (ZVI_TestServer_MDV3N): one deadline for the whole record, a stop flag that ends
// it, and a result that names the cause of a failure; and the version record's server entry with a
// host as long as the host field holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "support/platform/net.h"
#include "tests/support/fault_servers.h"
#include "tests/transport/qrx_fixture.h"
#include "tools/simfront/sim_front.h"
#include "transport/connection/qrx_socket.h"
#include "transport/zvi/zvi_api.h"

namespace qrx_test {
namespace {

using Clock = std::chrono::steady_clock;

// A name service stand-in: only kKnownHost resolves (to 127.0.0.1).
const char kKnownHost[] = "md-front1.zone-a.datacentre-one.example-futures-exchange-groups.com";  // 67
int ResolveKnownOnly(const char* host, std::uint32_t* ip) {
    return std::strcmp(host, kKnownHost) == 0 && plat::ParseIPv4("127.0.0.1", ip) ? 0
                                                                                  : plat::kWsaHostNotFound;
}

ZVIServerInfo Named(const char* host, std::uint16_t port) {
    ZVIServerInfo s = Servers(port, port, port);
    for (ZVIServerAddr& a : s.servers) std::strcpy(a.ip, host);
    return s;
}

class QrxServerTestTest : public QrxTest {
  protected:
    void SetUp() override {
        QrxTest::SetUp();
        before_ = ZviSetHostResolver(ResolveKnownOnly);
    }
    void TearDown() override {
        ZviSetHostResolver(before_);
        QrxTest::TearDown();
    }
    ZviHostResolver before_ = nullptr;
};

// Each row: a record whose three entries hold one server, as the API core fills it, and the
// result with its text; the whole test ends within its one time-out.
TEST_F(QrxServerTestTest, AFailureNamesItsCause) {
    faultsrv::CDroppingServer dropping;
    const bool drops = dropping.Start();
    simfront::SimFront live;
    ASSERT_TRUE(live.Start());
    Init(TestParam());
    struct Row {
        const char* what;
        ZVIServerInfo servers;
        int result;
        const char* text;
    };
    std::vector<Row> rows = {
        {"refused", Servers(DeadPort(), DeadPort(), DeadPort()), -30,
         "[ZVI]服务器拒绝连接，可能服务器没开或者端口号设置不对，连接失败."},
        {"unresolvable", Named("no-such-front.invalid", live.Port()), -24,
         "[ZVI]无法解析域名，请检查服务器地址设置是否正确，连接失败."},
        {"answers", Named(kKnownHost, live.Port()), 0, "[ZVI]成功."},
    };
    if (drops)
        rows.push_back({"timed out", Servers(dropping.Port(), dropping.Port(), dropping.Port()), -31,
                        "[ZVI]服务器没有找到，可能是服务器地址设置错误，连接超时."});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(ZVI_TestServer_MDV3N(0, &r.servers, 1001), r.result);
        // One deadline for the record: the three copies of one dead front cost 1 s, not 3 s.
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
        char text[256];
        ZVI_GetErrorMsg_MDV3N(r.result, text, sizeof text);
        EXPECT_STREQ(text, r.text);
    }
    if (!drops) GTEST_SKIP() << "this system answers connects to a full listen queue";
}

TEST_F(QrxServerTestTest, AStopFlagEndsATestInProgress) {
    faultsrv::CDroppingServer dropping;
    if (!dropping.Start()) GTEST_SKIP() << "this system answers connects to a full listen queue";
    Init(TestParam());
    std::uint32_t stop = 0;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        __atomic_store_n(&stop, 1u, __ATOMIC_RELEASE);
    });
    const ZVIServerInfo s = Servers(dropping.Port(), dropping.Port(), dropping.Port());
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(ZVI_TestServerEx_MDV3N(0, &s, 30000, &stop), -1000);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    stopper.join();
}

// The version record names the server of connection 0 with its whole host, however long the host
// field lets it be.
TEST_F(QrxServerTestTest, TheVersionRecordNamesALongHostWhole) {
    ASSERT_EQ(std::strlen(kKnownHost), static_cast<size_t>(kZviHostSize - 1));
    simfront::SimFront live;
    ASSERT_TRUE(live.Start());
    Init(TestParam());
    ASSERT_EQ(Open(0, Named(kKnownHost, live.Port())), 0);
    const ZVIVersionInfo* v = ZVI_GetVersionInfo_MDV3N();
    ASSERT_NE(v, nullptr);
    const char* second = v->entries + std::strlen(v->entries) + 1;
    EXPECT_EQ(std::string(second),
              "Server[0]=[" + std::string(kKnownHost) + "][" + std::to_string(live.Port()) + "]");
    EXPECT_EQ(ZVI_Close_MDV3N(0), 0);
}

}  // namespace
}  // namespace qrx_test
