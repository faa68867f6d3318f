// The simulated name server; see sim_ns.h. Written from the protocol page, independently of the
// library's client.
#include "tools/simns/sim_ns.h"

#include <cstring>

#include "support/platform/net.h"

namespace simns {

namespace {

constexpr size_t kMaxLine = 4096;
// Applies to each receive, not to the whole line. Stop joins the session threads, so a silent
// client can delay it by this long.
constexpr int kRequestWaitMs = 5000;

bool SendText(plat::SocketHandle s, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        // A send may take only part of the text, so the loop continues from the first unsent byte.
        const long n = plat::SocketSend(s, text.data() + sent, text.size() - sent);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads up to the first LF (at most kMaxLine bytes). False when none came.
bool ReadLine(plat::SocketHandle s, std::string* line) {
    char buf[kMaxLine];
    size_t have = 0;
    while (have < kMaxLine) {
        if (plat::SocketWait(s, false, kRequestWaitMs) != 1) return false;
        const long n = plat::SocketReceive(s, buf + have, kMaxLine - have);
        if (n <= 0) return false;
        have += static_cast<size_t>(n);
        // One connection carries one request: bytes received after the LF are dropped.
        if (const void* lf = std::memchr(buf, '\n', have)) {
            line->assign(buf, static_cast<const char*>(lf) - buf);
            return true;
        }
    }
    line->assign(buf, have);  // too long: answered as a bad request
    return true;
}

// "NSQ|1|user|kind|qct|option|": six fields, each ended by '|'.
bool IsRequest(const std::string& line) {
    // A line shorter than the prefix fails here, so back() below never sees an empty string. The
    // prefix holds two of the six bars. A line ending in CR LF keeps its CR and is therefore no
    // request.
    if (line.compare(0, 6, "NSQ|1|") != 0) return false;
    size_t bars = 0;
    for (char c : line) bars += (c == '|');
    return bars == 6 && line.back() == '|';
}

}  // namespace

SimNameServer::SimNameServer() = default;

SimNameServer::~SimNameServer() { Stop(); }

bool SimNameServer::Start(uint16_t port) {
    // A joinable acceptor means the server is running; a second Start fails until Stop has joined
    // it.
    if (acceptor_.joinable()) return false;
    plat::NetStartup();
    plat::SocketHandle s = plat::SocketCreateTcp();
    if (s == plat::kInvalidSocket) return false;
    plat::SockAddrV4 addr{0, port};
    plat::ParseIPv4("127.0.0.1", &addr.ip);
    plat::SocketSetReuseAddress(s, true);
    plat::SockAddrV4 local{};
    // The local name yields the port really bound, which differs from the argument when that is 0.
    if (!plat::SocketBind(s, addr) || !plat::SocketListen(s, 16) || !plat::SocketLocalName(s, &local)) {
        plat::SocketClose(s);
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = false;
    }
    // listener_ must be set before the thread starts, since AcceptLoop reads it without the mutex.
    listener_ = s;
    port_ = local.port;
    acceptor_ = std::thread(&SimNameServer::AcceptLoop, this);
    return true;
}

void SimNameServer::Stop() {
    // Makes a repeated Stop harmless, such as the destructor's after an explicit call.
    if (!acceptor_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    // Releases the sessions that kStall holds in Serve.
    changed_.notify_all();
    // Wake the blocking accept with a connection of our own.
    plat::SocketHandle wake = plat::SocketCreateTcp();
    if (wake != plat::kInvalidSocket) {
        plat::SockAddrV4 addr{0, port_};
        plat::ParseIPv4("127.0.0.1", &addr.ip);
        plat::SocketConnect(wake, addr, 1000);
        plat::SocketClose(wake);
    }
    // The listener is closed only after the join, because AcceptLoop still uses it until then.
    // After the join no new session can be added either.
    acceptor_.join();
    plat::SocketClose(listener_);
    listener_ = plat::kInvalidSocket;
    std::vector<std::thread> sessions;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // The threads are taken out under the lock but joined without it: a session needs mutex_
        // in AnswerFor and when leaving a stall, so joining while holding it would deadlock.
        sessions.swap(sessions_);
    }
    for (std::thread& t : sessions) t.join();
}

void SimNameServer::SetFronts(const std::vector<Front>& fronts) {
    std::lock_guard<std::mutex> hold(mutex_);
    fronts_ = fronts;
    mode_ = Mode::kList;
}

void SimNameServer::SetMode(Mode mode) {
    std::lock_guard<std::mutex> hold(mutex_);
    mode_ = mode;
}

void SimNameServer::SetError(int code, const std::string& text) {
    std::lock_guard<std::mutex> hold(mutex_);
    errorCode_ = code;
    errorText_ = text;
    mode_ = Mode::kError;
}

std::vector<std::string> SimNameServer::Requests() {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
}

size_t SimNameServer::RequestCount() {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_.size();
}

bool SimNameServer::WaitForRequests(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(mutex_);
    // n counts all requests since construction, as Start and Stop do not clear the list. If enough
    // have already arrived, this returns at once.
    return changed_.wait_for(hold, timeout, [&] { return requests_.size() >= n; });
}

void SimNameServer::AcceptLoop() {
    for (;;) {
        plat::SocketHandle c = plat::SocketAccept(listener_, nullptr);
        // Locked only after accept returns, so a blocked accept does not hold up the other
        // members.
        std::lock_guard<std::mutex> hold(mutex_);
        if (stopping_) {
            if (c != plat::kInvalidSocket) plat::SocketClose(c);
            return;
        }
        if (c == plat::kInvalidSocket) continue;
        // The thread object stays in sessions_ until Stop joins it, even when its connection has
        // long ended.
        sessions_.emplace_back(&SimNameServer::Serve, this, c);
    }
}

// Records the line and picks the answer under one lock, so the mode and its fronts or refusal text
// belong together. The request is counted before its answer is sent, so WaitForRequests may return
// before the client has read anything.
std::string SimNameServer::AnswerFor(const std::string& request, Mode* mode) {
    std::lock_guard<std::mutex> hold(mutex_);
    requests_.push_back(request);
    changed_.notify_all();
    *mode = mode_;
    // Overrides the mode for the caller, so a malformed line is answered even under kStall or
    // kClose.
    if (!IsRequest(request)) {
        *mode = Mode::kError;
        return "NSA|1|1|bad request|\n";
    }
    switch (mode_) {
        case Mode::kList: {
            std::string a = "NSA|1|0|" + std::to_string(fronts_.size()) + "|";
            for (const Front& f : fronts_) a += f.host + "|" + std::to_string(f.port) + "|";
            return a + "\n";
        }
        case Mode::kEmpty:
            return "NSA|1|0|0|\n";
        case Mode::kError:
            return "NSA|1|" + std::to_string(errorCode_) + "|" + errorText_ + "|\n";
        // kStall and kClose: Serve does not send this empty text.
        default:
            return std::string();
    }
}

void SimNameServer::Serve(std::intptr_t socket) {
    std::string line;
    if (ReadLine(socket, &line)) {
        Mode mode = Mode::kEmpty;
        const std::string answer = AnswerFor(line, &mode);
        if (mode == Mode::kStall) {
            std::unique_lock<std::mutex> hold(mutex_);
            // Waiting releases mutex_, so other sessions go on while this connection is held open.
            changed_.wait(hold, [&] { return stopping_; });
        } else if (mode != Mode::kClose) {
            SendText(socket, answer);
        }
    }
    plat::SocketClose(socket);
}

}  // namespace simns
