// Test fixture of the connection tests: a transport initialised with a test settings record, the status
// callbacks and log lines it reports, and helpers to open a connection on simulated fronts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "transport/zvi/zvi_api.h"
#include "transport/zvi/zvi_state.h"

namespace qrx_test {

using Status = std::tuple<int, int, int>;  // conn, old, new
using namespace std::chrono_literals;

struct Events {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Status> statuses;  // guarded by lock
    std::vector<std::string> log;  // guarded by lock
};
Events& Ev();

inline void OnStatus(int conn, int o, int n) {
    std::lock_guard<std::mutex> g(Ev().lock);
    Ev().statuses.emplace_back(conn, o, n);
    Ev().changed.notify_all();
}
inline void OnLog(const char* line) {
    std::lock_guard<std::mutex> g(Ev().lock);
    Ev().log.emplace_back(line);
    Ev().changed.notify_all();
}

// A settings record as the API core hands it, with heartbeat values of the test's choice (0: off).
inline ZVIInitParam TestParam(int idle = 0, int wait = 0, int misses = 0, int timeoutMs = 5000) {
    ZVIInitParam p;
    std::memset(&p, 0, sizeof p);
    p.size = 140;
    p.logLevel = 3;
    p.defaultTimeoutMs = timeoutMs;
    p.heartbeatIdleSeconds = idle;
    p.heartbeatAnswerWaitSeconds = wait;
    p.heartbeatMissesAllowed = misses;
    p.pushSwitch = 1;
    p.pushCapacity = 1024;
    p.answerCapacity = 64;
    p.answerRecordMode = 1;
    p.pOnStatusChange = OnStatus;
    p.pOnWriteLog = OnLog;
    p.connectionCount = 8;
    return p;
}

// A server record of up to three 127.0.0.1 ports (0: an empty entry).
inline ZVIServerInfo Servers(std::uint16_t p0, std::uint16_t p1 = 0, std::uint16_t p2 = 0) {
    ZVIServerInfo s;
    std::memset(&s, 0, sizeof s);
    const std::uint16_t ports[3] = {p0, p1, p2};
    for (int i = 0; i < 3; ++i) {
        if (ports[i] == 0) continue;
        std::strcpy(s.servers[i].ip, "127.0.0.1");
        s.servers[i].port = ports[i];
    }
    return s;
}

// A login line of the API core's layout (function 6011, user field 6, password field 7).
inline std::string LoginLine(const std::string& user = "u1001", const std::string& password = "pw1001") {
    return "R|00AABBCCDDEE|7|6011|9999|PRODUCT|" + user + "|" + password +
           "|127.0.0.1|||2|20130815|20130815|";
}

// A port on 127.0.0.1 where nothing listens (bound once, then closed).
std::uint16_t DeadPort();

class QrxTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Initialises and starts connection conn with the given settings record.
    void Init(const ZVIInitParam& p, int conn = 0);
    int Open(int conn, const ZVIServerInfo& s, const std::string& login = LoginLine(),
             std::uint32_t flags = 1256, std::uint32_t* stopFlag = nullptr);
    std::vector<Status> Statuses();
    void ClearStatuses();
    // Waits until the status list of conn ends with the given one (old, new).
    bool WaitStatus(int conn, int o, int n, std::chrono::milliseconds timeout = 20s);
    bool WaitLog(const std::string& part, std::chrono::milliseconds timeout = 10s);
    bool Logged(const std::string& part);
    // Status changes of conn only, as (old, new).
    std::vector<std::pair<int, int>> ChangesOf(int conn);

    char answer_[8193] = {};
};

}  // namespace qrx_test
