// One name-server query over TCP; see ns_exchange.h.
#include "mdapi/nameserver/ns_exchange.h"

#include <chrono>
#include <cstring>

#include "support/platform/net.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down and never negative: with 0.9 ms left the result is 0, which the
// callers treat as expired.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Closes the socket when the query ends, however it ends.
class CSocketCloser {
  public:
    // Takes over the socket. Copying is deleted because two closers would close the same handle
    // twice.
    explicit CSocketCloser(plat::SocketHandle s) : s_(s) {}
    ~CSocketCloser() {
        if (s_ != plat::kInvalidSocket) plat::SocketClose(s_);
    }
    CSocketCloser(const CSocketCloser&) = delete;
    CSocketCloser& operator=(const CSocketCloser&) = delete;

  private:
    plat::SocketHandle s_;
};

// A send may take only part of the data, so the loop goes on from the first unsent byte. Each wait
// gets only what is left until the deadline, so many small sends cannot stretch the total time.
int SendAll(plat::SocketHandle s, const char* data, int len, Clock::time_point deadline) {
    int sent = 0;
    while (sent < len) {
        const int w = plat::SocketWait(s, true, MsLeft(deadline));
        if (w == 0) return kJapiTimeout;
        if (w < 0) return kJapiClosed;
        const long n = plat::SocketSend(s, data + sent, static_cast<size_t>(len - sent));
        if (n <= 0) return kJapiClosed;
        sent += static_cast<int>(n);
    }
    return 0;
}

// Reads until the first LF; *len gets the bytes before it.
int ReadLine(plat::SocketHandle s, char* buf, int* len, Clock::time_point deadline) {
    int have = 0;
    for (;;) {
        // Looked for before the size check, so a line whose LF is the very last byte of the buffer
        // still counts. On the first pass have is 0 and nothing is searched.
        if (const void* lf = std::memchr(buf, '\n', static_cast<size_t>(have))) {
            *len = static_cast<int>(static_cast<const char*>(lf) - buf);
            return 0;
        }
        // buf must hold kNsMaxLine bytes; a full buffer without LF is no valid line.
        if (have >= kNsMaxLine) return kJapiBadAnswer;
        const int left = MsLeft(deadline);
        if (left == 0) return kJapiTimeout;
        const int w = plat::SocketWait(s, false, left);
        if (w == 0) return kJapiTimeout;
        if (w < 0) return kJapiClosed;
        const long n = plat::SocketReceive(s, buf + have, static_cast<size_t>(kNsMaxLine - have));
        if (n <= 0) return kJapiClosed;
        have += static_cast<int>(n);
    }
}

}  // namespace

int NsQueryServer(const char* host, int port, const char* request, int len, int timeoutMs, SNsAnswer* answer,
                  SZVFSwitchListField* list) {
    if (host == nullptr || request == nullptr || answer == nullptr || list == nullptr) return kJapiBadArgument;
    // Set before the name is resolved, so the time spent resolving is taken off what connect, send
    // and receive may use.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 1);
    // Checked before the cast to 16 bits, which would turn 65537 into port 1.
    if (port < 1 || port > 65535) return kJapiConnectFailed;
    plat::SockAddrV4 addr{0, static_cast<uint16_t>(port)};
    if (plat::ResolveIPv4(host, &addr.ip) != 0) return kJapiConnectFailed;
    plat::SocketHandle s = plat::SocketCreateTcp();
    if (s == plat::kInvalidSocket) return kJapiConnectFailed;
    // From here on each return closes the socket.
    CSocketCloser closer(s);
    const int left = MsLeft(deadline);
    if (left == 0) return kJapiTimeout;
    const int rc = plat::SocketConnect(s, addr, left);
    if (rc == plat::kWsaTimedOut) return kJapiTimeout;
    if (rc != 0) return kJapiConnectFailed;
    int r = SendAll(s, request, len, deadline);
    if (r != 0) return r;
    char buf[kNsMaxLine];
    int lineLen = 0;
    r = ReadLine(s, buf, &lineLen, deadline);
    if (r != 0) return r;
    // The length leaves out the LF, and bytes received after it are ignored. The parser copies
    // what it keeps, so buf may go away.
    return NsParseAnswer(buf, static_cast<size_t>(lineLen), answer, list);
}
