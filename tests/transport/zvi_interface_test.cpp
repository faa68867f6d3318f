// Transport interface: initialisation and clean-up, connection numbers, status changes, loop-back and
// push takes, server records, result texts, the version record and the library settings.
#include "transport/zvi/zvi_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "transport/settings.h"
#include "transport/zvi/zvi_errors.h"
#include "transport/zvi/zvi_state.h"
#include "tests/os/test_os.h"

namespace {

// Drives the exported transport functions without a server and checks their return codes,
// callbacks and stored settings. Callbacks may run on library threads, so they write into shared
// vectors under g_lock, and the tests read those vectors under the same lock. The usual order is
// initialise, use, clean up; a second initialisation without a clean-up is refused, while the
// stored settings outlive the clean-up. For that reason SetUp clears the settings as well. The
// last two tests, on error texts and environment settings, need no initialisation.
std::mutex g_lock;
std::condition_variable g_changed;
std::vector<std::string> g_log;                     // guarded by g_lock
std::vector<std::tuple<int, int, int>> g_statuses;  // guarded by g_lock
std::vector<std::pair<int, std::string>> g_pushes;  // guarded by g_lock

void OnLog(const char* line) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_log.emplace_back(line);
}
void OnStatus(int conn, int oldStatus, int newStatus) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_statuses.emplace_back(conn, oldStatus, newStatus);
}
void OnPush(int conn, const char* text, int len) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Built from the length, so the text does not depend on a terminator.
    g_pushes.emplace_back(conn, std::string(text, static_cast<std::size_t>(len)));
    // Wakes the test that waits for a push; the other callbacks need no signal because their
    // results are read after the call has returned.
    g_changed.notify_all();
}

// The settings record the API core hands over.
ZVIInitParam CoreParam(int count = 512) {
    // Zeroed first, so callbacks and texts not set below are null or empty; the push callback is
    // one of them.
    ZVIInitParam p;
    std::memset(&p, 0, sizeof p);
    // The full record: connectionCount at offset 136 is the last field read, and it ends at 140.
    p.size = 140;
    p.logLevel = 3;
    p.defaultTimeoutMs = 15000;
    p.heartbeatIdleSeconds = 5;
    p.heartbeatAnswerWaitSeconds = 3;
    p.heartbeatMissesAllowed = 3;
    p.pushSwitch = 1;
    p.pushCapacity = 1024;
    p.answerCapacity = 64;
    p.answerRecordMode = 1;
    p.pOnStatusChange = OnStatus;
    p.pOnWriteLog = OnLog;
    p.reserved = 1;
    p.connectionCount = count;
    return p;
}

class ZviTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Runs before the lock is taken: the callbacks lock g_lock themselves, and the mutex is
        // not recursive.
        ZVI_CleanUp_MDV3N();
        std::memset(&Zvi().param, 0, sizeof Zvi().param);  // as before a first initialisation
        std::lock_guard<std::mutex> guard(g_lock);
        g_log.clear();
        g_statuses.clear();
        g_pushes.clear();
    }
    void TearDown() override { ZVI_CleanUp_MDV3N(); }
    // Compares whole lines, so the expected text must include the prefix and the connection
    // number.
    static bool Logged(const std::string& line) {
        std::lock_guard<std::mutex> guard(g_lock);
        for (const std::string& l : g_log)
            if (l == line) return true;
        return false;
    }
};

TEST_F(ZviTest, InitialisationChecksAndRepeats) {
    ZVIInitParam p = CoreParam();
    EXPECT_EQ(ZVI_InitSystem_MDV3N(nullptr), -14);
    // Two sizes just outside the accepted range, then counts outside 1 to 512. In each row the
    // other value is valid, so the refusal has one cause.
    struct Case {
        int size;
        int count;
    } refused[] = {{99, 512}, {741, 512}, {140, 0}, {140, 513}, {140, -1}};
    for (const Case& c : refused) {
        ZVIInitParam bad = p;
        bad.size = c.size;
        bad.connectionCount = c.count;
        EXPECT_EQ(ZVI_InitSystem_MDV3N(&bad), -14) << c.size << " " << c.count;
    }
    // A record too short to hold the count is not read past its end: with no earlier count it is refused.
    ZVIInitParam shortRec = p;
    // 100 bytes are an accepted size, but the count lies beyond them. SetUp has zeroed the stored
    // count, so there is none to fall back on.
    shortRec.size = 100;
    EXPECT_EQ(ZVI_InitSystem_MDV3N(&shortRec), -14);

    EXPECT_EQ(ZVI_InitSystem_MDV3N(&p), 0);
    // The refusal leaves the running initialisation in place; the clean-up that follows still
    // answers 0.
    EXPECT_EQ(ZVI_InitSystem_MDV3N(&p), -15);
    EXPECT_EQ(ZVI_CleanUp_MDV3N(), 0);
    EXPECT_EQ(ZVI_InitSystem_MDV3N(&p), 0);
    EXPECT_EQ(ZVI_CleanUp_MDV3N(), 0);

    // After an initialisation the stored count serves a short record; bytes it lacks keep their values.
    shortRec.logLevel = 1;
    EXPECT_EQ(ZVI_InitSystem_MDV3N(&shortRec), 0);
    EXPECT_EQ(Zvi().param.logLevel, 1);
    EXPECT_EQ(Zvi().param.connectionCount, 512);
    // The log callback lies at offset 116, outside the 100 bytes, so it is still the one from the
    // full record.
    const ZVILogCallback logCb = Zvi().param.pOnWriteLog;  // packed field: copied, not bound
    EXPECT_EQ(logCb, &OnLog);
}

// A size that ends inside a field: only the fields it holds whole are taken, a cut one keeps its
// earlier value (offsets of the record: status callback 100, push callback 108, log callback 116,
// each 8 bytes; connection count 136).
TEST_F(ZviTest, ShortRecordsAreReadFieldByField) {
    ZVIInitParam p = CoreParam();
    // Stores the count of 512 that the shorter records below depend on, since their size ends
    // before offset 136.
    ASSERT_EQ(ZVI_InitSystem_MDV3N(&p), 0);  // earlier values: no status or push callback
    ASSERT_EQ(ZVI_CleanUp_MDV3N(), 0);
    auto status = [](int, int, int) {};
    auto push = [](int, const char*, int) {};
    // The status callback fills bytes 100 to 107, so size 104 cuts it and 108 holds it whole. The
    // push callback fills 108 to 115, so 112 cuts it and 116 is the first size that delivers it.
    const struct Case {
        int size;
        bool statusTaken, pushTaken;
    } cases[] = {{100, false, false}, {104, false, false}, {108, true, false}, {112, true, false},
                 {116, true, true},   {140, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ZVIInitParam full = CoreParam();
        full.pOnStatusChange = status;
        full.pOnReadPushData = push;
        full.pOnWriteLog = nullptr;
        // Exactly c.size bytes: a read past them is a fault the sanitiser build reports.
        std::vector<unsigned char> bytes(static_cast<std::size_t>(c.size));
        std::memcpy(bytes.data(), &full, bytes.size());
        auto* rec = reinterpret_cast<ZVIInitParam*>(bytes.data());
        rec->size = c.size;
        // Cleared for each size, so a callback found afterwards can only come from this record.
        Zvi().param.pOnStatusChange = nullptr;
        Zvi().param.pOnReadPushData = nullptr;
        ASSERT_EQ(ZVI_InitSystem_MDV3N(rec), 0);
        // Copied out first for the same reason as any field of the packed record: a reference to
        // it may be misaligned.
        const ZVIStatusCallback s = Zvi().param.pOnStatusChange;
        const ZVIPushCallback q = Zvi().param.pOnReadPushData;
        EXPECT_EQ(s != nullptr, c.statusTaken);
        EXPECT_EQ(q != nullptr, c.pushTaken);
        if (c.statusTaken) {
            EXPECT_EQ(s, static_cast<ZVIStatusCallback>(status));
        }
        EXPECT_EQ(Zvi().param.connectionCount, 512);
        ASSERT_EQ(ZVI_CleanUp_MDV3N(), 0);
    }
}

// Values are corrected while being stored, and initialisation still succeeds.
TEST_F(ZviTest, StoredSettingsAreAdjusted) {
    ZVIInitParam p = CoreParam(4);
    std::memset(p.clientName, 'n', sizeof p.clientName);  // no terminator
    p.logLevel = -3;
    p.heartbeatIdleSeconds = 5;
    // One heartbeat value of 0 switches the heartbeat off as a whole: the idle time of 5 and the 3
    // allowed misses are stored as 0 too.
    p.heartbeatAnswerWaitSeconds = 0;
    p.heartbeatMissesAllowed = 3;
    ASSERT_EQ(ZVI_InitSystem_MDV3N(&p), 0);
    const ZVIInitParam& s = Zvi().param;
    // The last byte is given up for the terminator, so the stored name is one character shorter
    // than the field.
    EXPECT_EQ(std::strlen(s.clientName), sizeof s.clientName - 1);
    EXPECT_EQ(s.logLevel, 0);
    EXPECT_EQ(s.heartbeatIdleSeconds, 0);
    EXPECT_EQ(s.heartbeatAnswerWaitSeconds, 0);
    EXPECT_EQ(s.heartbeatMissesAllowed, 0);
    EXPECT_EQ(std::strlen(Zvi().terminalMac), 12u);
}

// Walks one connection through start, failed start, restart and stop. In the answers, status 1 is
// a stopped connection, 2 a started one without a server, and 0 an invalid number.
TEST_F(ZviTest, ConnectionNumbersAndStatus) {
    ZVIInitParam p = CoreParam(512);
    ASSERT_EQ(ZVI_InitSystem_MDV3N(&p), 0);
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(511), 1);
    // With a count of 512 the valid numbers are 0 to 511.
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(512), 0);
    EXPECT_EQ(ZVI_Close_MDV3N(512), -100);
    EXPECT_EQ(ZVI_Close_MDV3N(-1), -100);
    // Start and stop report a bad number as -14, while the close and count calls use -100. Callers
    // can see both codes for the same mistake.
    EXPECT_EQ(ZVI_StartConnect_MDV3N(512), -14);
    EXPECT_EQ(ZVI_StopConnect_MDV3N(-1), -14);
    EXPECT_EQ(ZVI_GetAnswerCount_MDV3N(600), -100);

    EXPECT_EQ(ZVI_Stop_MDV3N(), -19);   // never started
    EXPECT_EQ(ZVI_Close_MDV3N(3), -1);  // stopped connection
    EXPECT_EQ(ZVI_StartConnect_MDV3N(3), 0);
    EXPECT_EQ(ZVI_StartConnect_MDV3N(3), -21);  // a failed start stops the connection again
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(3), 1);
    EXPECT_EQ(ZVI_StartConnect_MDV3N(3), 0);
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(3), 2);
    // Started is not connected: sending and receiving both answer -20, and the receive does so
    // instead of waiting for data.
    EXPECT_EQ(ZVI_Send_MDV3N(3, "R||0|6250|a|b|c|d|"), -20);
    char buf[8192];
    std::uint32_t len = 0;
    EXPECT_EQ(ZVI_ReceiveAnswer_MDV3N(3, buf, &len, nullptr, 10), -20);
    EXPECT_EQ(ZVI_GetAnswerCount_MDV3N(3), 0);
    EXPECT_EQ(ZVI_Close_MDV3N(3), 0);
    EXPECT_EQ(ZVI_StopConnect_MDV3N(3), 0);
    EXPECT_EQ(ZVI_StopConnect_MDV3N(3), -19);
    // Taken only now, because the calls above enter OnStatus, which locks the same mutex.
    std::lock_guard<std::mutex> guard(g_lock);
    // Four changes: start, the failed second start, the third start, and the stop. The close and
    // the repeated stop change no status and so report none.
    const std::vector<std::tuple<int, int, int>> expected = {{3, 1, 2}, {3, 2, 1}, {3, 1, 2}, {3, 2, 1}};
    EXPECT_EQ(g_statuses, expected);
}

TEST_F(ZviTest, ConnectionCountBoundsTheSlots) {
    // First initialisation after an earlier one with count 2: a later short record keeps count 2.
    ZVIInitParam p = CoreParam(2);
    ASSERT_EQ(ZVI_InitSystem_MDV3N(&p), 0);
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(1), 1);
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(2), 0);
    EXPECT_EQ(ZVI_Close_MDV3N(2), -100);
    ZVI_CleanUp_MDV3N();
    // Number 0 is still in range, as the count survives the clean-up, but its slot is gone; this
    // gives -17 and not -100.
    EXPECT_EQ(ZVI_Close_MDV3N(0), -17);  // slots empty after clean-up
}

// Each call leaves out one required pointer and must be refused before it is used. None of them
// needs a server. BindMDSubCount is the exception in its code, -1 where the others give -14.
TEST_F(ZviTest, NullArgumentsAreRefused) {
    ZVIInitParam p = CoreParam(2);
    ASSERT_EQ(ZVI_InitSystem_MDV3N(&p), 0);
    char answer[8193];
    ZVIServerInfo rec;
    std::memset(&rec, 0, sizeof rec);
    // The first three calls drop the server record, the request text and the answer buffer in
    // turn.
    EXPECT_EQ(ZVI_Open_MDV3N(0, nullptr, 1256, nullptr, 0, "R|x|1|6011|", answer, nullptr, -2), -14);
    EXPECT_EQ(ZVI_Open_MDV3N(0, &rec, 1256, nullptr, 0, nullptr, answer, nullptr, -2), -14);
    EXPECT_EQ(ZVI_Open_MDV3N(0, &rec, 1256, nullptr, 0, "R|x|1|6011|", nullptr, nullptr, -2), -14);
    EXPECT_EQ(ZVI_TestServer_MDV3N(0, nullptr, 100), -14);
    EXPECT_EQ(ZVI_GetServerInfo_MDV3N(0, nullptr, 1), -14);
    EXPECT_EQ(ZVI_SetOrderType_MDV3N(0, nullptr), -14);
    EXPECT_EQ(ZVI_SetCommKeySeed_MDV3N(0, nullptr), -14);
    EXPECT_EQ(BindMDSubCount(0, nullptr), -1);
    EXPECT_EQ(ZVI_GetCurrentServer_MDV3N(0, nullptr, nullptr, nullptr), -14);
    EXPECT_EQ(ZVI_GetMacAddress_M(nullptr), -14);
    EXPECT_EQ(ZVI_GetErrorMsg_MDV3N(0, nullptr, 10), -14);
    char name[256];
    EXPECT_EQ(ZVI_QueryBrokerName_MDV3N(0, nullptr, 1, 0, "", 0, "", "", name), -14);
}

TEST_F(ZviTest, ServerRecordIsValidated) {
    ZVIInitParam p = CoreParam(2);
    ASSERT_EQ(ZVI_InitSystem_MDV3N(&p), 0);
    ZVIServerInfo rec;
    std::memset(&rec, 0, sizeof rec);
    // The last argument sets the direction: 0 stores the caller's record, 1 reads the stored one
    // back. A record without any host is not accepted.
    EXPECT_EQ(ZVI_GetServerInfo_MDV3N(0, &rec, 0), -1);
    EXPECT_TRUE(Logged("[ZVI][0]没有一个可以使用的服务器的ip地址."));

    rec.currentIndex = -1;  // normalised, never a negative slot
    std::strcpy(rec.servers[1].ip, "127.0.0.1");
    // 69536, more than a 16-bit port can hold; the entry's host is kept all the same.
    rec.servers[1].port = 0x10000 + 4000;
    std::memset(rec.servers[2].ip, 'h', sizeof rec.servers[2].ip);  // 20 characters, no terminator
    rec.servers[2].port = 1;
    rec.proxyType = 2;  // without a proxy host: no proxy
    // Surrounding blanks are trimmed on storing, which the comparison with "user" below shows.
    std::strcpy(rec.proxyUser, "  user  ");
    ASSERT_EQ(ZVI_GetServerInfo_MDV3N(0, &rec, 0), 0);
    // Left uninitialised on purpose of the check: the fields compared below must all be written by
    // the call.
    ZVIServerInfo got;
    ASSERT_EQ(ZVI_GetServerInfo_MDV3N(0, &got, 1), 0);
    EXPECT_EQ(got.currentIndex, 2);
    EXPECT_STREQ(got.servers[1].ip, "127.0.0.1");
    EXPECT_STREQ(got.servers[2].ip, "") << "an over-long host is not cut into another host";
    EXPECT_EQ(got.servers[2].port, 0);
    EXPECT_EQ(got.proxyType, 0);
    EXPECT_STREQ(got.proxyUser, "user");

    char ip[kZviHostSize];
    std::uint32_t port = 0, index = 0;
    EXPECT_EQ(ZVI_GetCurrentServer_MDV3N(0, ip, &port, &index), -1);  // not connected
}

TEST_F(ZviTest, BrokerNameQueryRefusesOverLongHost) {
    ZVIInitParam p = CoreParam(2);
    ASSERT_EQ(ZVI_InitSystem_MDV3N(&p), 0);
    char name[256] = "x";
    // 68 characters: one more than the address field holds.
    const std::string host = "front-" + std::string(50, 'a') + ".example.com";
    // Makes sure the host is exactly one character over the limit of 67, so the test stays at the
    // boundary if the text is edited.
    ASSERT_EQ(host.size(), 68u);
    EXPECT_EQ(ZVI_QueryBrokerName_MDV3N(0, host.c_str(), 4000, 0, "", 0, "", "", name), -14);
    EXPECT_TRUE(Logged("[ZVI][0]QueryBrokerName: server host is longer than 67 characters."));
    // The 22-character text in the fifth argument is too long for its field and is refused in the
    // same way, before any connection is tried.
    EXPECT_EQ(ZVI_QueryBrokerName_MDV3N(1, "127.0.0.1", 4000, 0, "0123456789012345678901", 0, "", "", name),
              -14);
    // Two connections exist, numbers 0 and 1, so 2 is out of range.
    EXPECT_EQ(ZVI_QueryBrokerName_MDV3N(2, "127.0.0.1", 4000, 0, "", 0, "", "", name), -100);
}

// Function number -1 sends nothing: the text goes into the push queue under the given connection,
// which therefore need not be started.
TEST_F(ZviTest, LoopBackGoesToThePushQueue) {
    ZVIInitParam p = CoreParam(4);
    ASSERT_EQ(ZVI_InitSystem_MDV3N(&p), 0);
    // Old content shows that the call empties the answer buffer.
    char answer[8192] = "old";
    EXPECT_EQ(ZVI_SendToServer_MDV3N(2, -1, "B|||16001|IF2601|", answer, nullptr, -2), 0);
    EXPECT_STREQ(answer, "");
    EXPECT_EQ(ZVI_GetPushCount_MDV3N(), 1);
    int conn = -1;
    char buf[8192];
    std::uint32_t len = 0;
    ASSERT_EQ(ZVI_ReceivePushData_MDV3N(&conn, buf, &len, nullptr, 1000), 0);
    EXPECT_EQ(conn, 2);
    EXPECT_EQ(std::string(buf, len), "B|||16001|IF2601|");
    // The queue is empty again, and a wait of 0 ms answers -2 at once.
    EXPECT_EQ(ZVI_ReceivePushData_MDV3N(&conn, buf, &len, nullptr, 0), -2);
    // A stop flag that is already set ends the wait with -1000; if it were ignored, this line
    // would block for 60 seconds.
    std::uint32_t stop = 1;
    EXPECT_EQ(ZVI_ReceivePushData_MDV3N(&conn, buf, &len, &stop, 60000), -1000);
    EXPECT_EQ(ZVI_SendToServer_MDV3N(9, -1, "x", answer, nullptr, -2), -100);
    // Any real function number needs a server connection, so this gives -20.
    EXPECT_EQ(ZVI_SendToServer_MDV3N(0, 6250, "R||0|6250|", answer, nullptr, 100), -20);

    // Needed before the record can be used again with the push switch changed.
    ZVI_CleanUp_MDV3N();
    p.pushSwitch = 0;
    ASSERT_EQ(ZVI_InitSystem_MDV3N(&p), 0);
    // With the switch off the loop-back still answers 0, but the text is dropped and the queue
    // stays empty.
    EXPECT_EQ(ZVI_SendToServer_MDV3N(2, -1, "B|||16001|IF2601|", answer, nullptr, -2), 0);
    EXPECT_EQ(ZVI_GetPushCount_MDV3N(), 0);
}

TEST_F(ZviTest, PushThreadHandsPushesToTheCallback) {
    ZVIInitParam p = CoreParam(2);
    // With a push callback the library's own thread takes from the queue, so a direct receive is
    // refused with -22.
    p.pOnReadPushData = OnPush;
    ASSERT_EQ(ZVI_InitSystem_MDV3N(&p), 0);
    int conn = 0;
    char buf[8192];
    std::uint32_t len = 0;
    EXPECT_EQ(ZVI_ReceivePushData_MDV3N(&conn, buf, &len, nullptr, 1000), -22);
    EXPECT_EQ(ZVI_GetPushCount_MDV3N(), 0);
    ASSERT_EQ(ZVI_Start_MDV3N(), 0);
    char answer[8192];
    EXPECT_EQ(ZVI_SendToServer_MDV3N(1, -1, "", answer, nullptr, -2), 0);  // empty text: dropped
    EXPECT_EQ(ZVI_SendToServer_MDV3N(1, -1, "B|||16006|notice|", answer, nullptr, -2), 0);
    {
        // A unique_lock, because the wait has to release the mutex for OnPush to store its entry.
        // The block ends before ZVI_Stop, so the lock is not held while the thread is being
        // stopped.
        std::unique_lock<std::mutex> lock(g_lock);
        // The condition is checked before waiting, so a push that arrived earlier is not missed.
        // The ten seconds are an upper limit, not a delay.
        ASSERT_TRUE(g_changed.wait_for(lock, std::chrono::seconds(10), [] { return !g_pushes.empty(); }));
        // The empty text was sent first; exactly one entry shows that it never reached the
        // callback.
        ASSERT_EQ(g_pushes.size(), 1u);
        EXPECT_EQ(g_pushes[0].first, 1);
        EXPECT_EQ(g_pushes[0].second, "B|||16006|notice|");
    }
    EXPECT_EQ(ZVI_Stop_MDV3N(), 0);
    EXPECT_EQ(ZVI_Start_PushThread_MDV3N(), 0);  // started once already: nothing more
    EXPECT_EQ(ZVI_Stop_PushThread_MDV3N(), 0);
}

TEST_F(ZviTest, VersionRecordBeforeAnyConnection) {
    ZVIInitParam p = CoreParam(2);
    ASSERT_EQ(ZVI_InitSystem_MDV3N(&p), 0);
    const ZVIVersionInfo* v = ZVI_GetVersionInfo_MDV3N();
    EXPECT_STREQ(v->version, "2.0.2014.531");
    // The number is defaultTimeoutMs from CoreParam.
    EXPECT_STREQ(v->entries, "TimeOut=15000");
    // Entries are texts placed one after another, each with its terminator, and an empty text ends
    // the list.
    EXPECT_EQ(v->entries[std::strlen(v->entries) + 1], '\0') << "no second entry";
    EXPECT_EQ(std::string(v->product),
              "\xe1\xaf\xce\xd6\xcc\xa9\xbd\xbb\xd2\xd7\xbf\xcd\xbb\xa7\xb6\xcb\xbd\xd3\xbf\xda");
}

TEST(ZviErrors, TextsAreGbkAndCut) {
    char buf[128];
    EXPECT_EQ(ZVI_GetErrorMsg_MDV3N(0, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "[ZVI]\xb3\xc9\xb9\xa6.");  // 成功 in GBK
    // The function returns the code it was given, so an error can be looked up and passed on in
    // one step.
    EXPECT_EQ(ZVI_GetErrorMsg_MDV3N(-7, buf, 64), -7);
    EXPECT_STREQ(buf, "[ZVI]\xca\xa7\xb0\xdc.");  // 失败
    // Six bytes hold the five characters of the prefix and the terminator; the rest of the text is
    // cut.
    EXPECT_EQ(ZVI_GetErrorMsg_MDV3N(-7, buf, 6), -7);
    EXPECT_STREQ(buf, "[ZVI]");
    EXPECT_EQ(ZVI_GetErrorMsg_MDV3N(-1001, buf, sizeof buf), -1001);
    // The literal is split before the digit because a hex escape takes in every hex digit that
    // follows: "\xc52" would be read as one character.
    EXPECT_STREQ(buf,
                 "[ZVI]\xbc\xec\xb2\xe9\xb5\xbd\xcd\xcb\xb3\xf6\xd0\xc5\xba\xc5"
                 "2.");  // 检查到退出信号2.
    // The text for -7 is the general failure, so comparing with it shows whether a code has its
    // own message.
    for (int code : {-3, -11, -12, -14, -15, -16, -17, -18, -19, -20, -21, -22, -30, -36, -100, -1000}) {
        ZVI_GetErrorMsg_MDV3N(code, buf, sizeof buf);
        EXPECT_EQ(std::string(buf, 5), "[ZVI]") << code;
        EXPECT_STRNE(buf, "[ZVI]\xca\xa7\xb0\xdc.") << code << " has a text of its own";
    }
}

TEST(TransportSettings, ReadFromTheEnvironment) {
    testos::SetEnv("ZV_CLIENT_ID1", nullptr);
    testos::SetEnv("ZV_CLIENT_ID2", nullptr);
    testos::SetEnv("ZV_ORDER_TYPE", nullptr);
    testos::SetEnv("ZV_QUERY_USER", nullptr);
    testos::SetEnv("ZV_QUERY_PASSWORD", nullptr);
    EXPECT_EQ(LoadTransportSettings(), 0);
    TransportSettings s = GetTransportSettings();
    EXPECT_EQ(s.clientId1, 0);
    EXPECT_STREQ(s.orderTypeCode, "");
    EXPECT_STREQ(s.queryUser, "qmzo");
    EXPECT_STREQ(s.queryPassword, "qmzo");

    testos::SetEnv("ZV_CLIENT_ID1", "-42");
    testos::SetEnv("ZV_CLIENT_ID2", "7x");  // invalid: default kept
    testos::SetEnv("ZV_ORDER_TYPE", "AB#1#");
    testos::SetEnv("ZV_QUERY_USER", "0123456789012345678901");  // too long: default kept
    testos::SetEnv("ZV_QUERY_PASSWORD", "secret");
    EXPECT_EQ(LoadTransportSettings(), 2);
    s = GetTransportSettings();
    EXPECT_EQ(s.clientId1, -42);
    EXPECT_EQ(s.clientId2, 0);
    EXPECT_STREQ(s.orderTypeCode, "AB#1#");
    EXPECT_STREQ(s.queryUser, "qmzo");
    EXPECT_STREQ(s.queryPassword, "secret");
    for (const char* v :
         {"ZV_CLIENT_ID1", "ZV_CLIENT_ID2", "ZV_ORDER_TYPE", "ZV_QUERY_USER", "ZV_QUERY_PASSWORD"})
        testos::SetEnv(v, nullptr);
    LoadTransportSettings();
}

}  // namespace
