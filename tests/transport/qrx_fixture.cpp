// The connection tests' fixture.
#include "tests/transport/qrx_fixture.h"

#include "transport/utils/tcp.h"

namespace qrx_test {

// Holds the one event store that the status and log callbacks fill and the fixture's helpers read,
// guarded by its lock. SetUp resets the transport and the store, Init and Open bring up a
// connection, and the Wait helpers sleep until a callback signals a change.
Events& Ev() {
    static Events e;
    return e;
}

std::uint16_t DeadPort() {
    // Port 0 lets the system choose a free port; 0 is returned if listening fails.
    CTcpSocket s;
    std::uint16_t port = 0;
    if (s.Create() && s.Listen(0, "127.0.0.1", 1)) s.GetSockName(nullptr, &port);
    s.Close();
    return port;
}

void QrxTest::SetUp() {
    // Done before taking the lock, because the callbacks lock the same mutex.
    ZVI_CleanUp_MDV3N();
    std::memset(&Zvi().param, 0, sizeof Zvi().param);
    std::lock_guard<std::mutex> g(Ev().lock);
    Ev().statuses.clear();
    Ev().log.clear();
}

void QrxTest::TearDown() { ZVI_CleanUp_MDV3N(); }

void QrxTest::Init(const ZVIInitParam& p, int conn) {
    ASSERT_EQ(ZVI_InitSystem_MDV3N(&p), 0);
    ASSERT_EQ(ZVI_StartConnect_MDV3N(conn), 0);
    // Drops the changes reported while starting, so tests see only later ones.
    ClearStatuses();
}

int QrxTest::Open(int conn, const ZVIServerInfo& s, const std::string& login, std::uint32_t flags,
                  std::uint32_t* stopFlag) {
    return ZVI_Open_MDV3N(conn, &s, flags, nullptr, 0, login.c_str(), answer_, stopFlag, -2);
}

std::vector<Status> QrxTest::Statuses() {
    std::lock_guard<std::mutex> g(Ev().lock);
    return Ev().statuses;
}

void QrxTest::ClearStatuses() {
    std::lock_guard<std::mutex> g(Ev().lock);
    Ev().statuses.clear();
}

std::vector<std::pair<int, int>> QrxTest::ChangesOf(int conn) {
    std::vector<std::pair<int, int>> out;
    for (const Status& s : Statuses())
        if (std::get<0>(s) == conn) out.emplace_back(std::get<1>(s), std::get<2>(s));
    return out;
}

// Matches anywhere in the list, even changes from before the call; clear the list first when
// waiting for a repeat.
bool QrxTest::WaitStatus(int conn, int o, int n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> g(Ev().lock);
    return Ev().changed.wait_for(g, timeout, [&] {
        for (const Status& s : Ev().statuses)
            if (s == Status(conn, o, n)) return true;
        return false;
    });
}

bool QrxTest::WaitLog(const std::string& part, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> g(Ev().lock);
    return Ev().changed.wait_for(g, timeout, [&] {
        for (const std::string& l : Ev().log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    });
}

// Looks once without waiting.
bool QrxTest::Logged(const std::string& part) {
    std::lock_guard<std::mutex> g(Ev().lock);
    for (const std::string& l : Ev().log)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace qrx_test
