// The simulated name server: answers the name-server protocol (docs/wire-format.md, section 8)
// on 127.0.0.1 for tests of front discovery.
//
//   simns::SimNameServer ns;
//   ns.SetFronts({{"127.0.0.1", front.Port()}});   // or SetMode(simns::Mode::kError) ...
//   ASSERT_TRUE(ns.Start());                       // 127.0.0.1, a free port
//   ... register "tcp://127.0.0.1:<ns.Port()>" as a name server ...
//   ns.WaitForRequests(1, std::chrono::seconds(5));
//
// Modes: a list of fronts, an empty list, a refusal code with its text, a stall (reads the
// request, never answers, holds the connection until Stop), a closed connection (reads the
// request and closes without an answer). A line that is not a request gets "NSA|1|1|bad request|".
//
// Thread-safety: every member may be called from any thread; the modes take effect for the
// next connection. Stop (also run by the destructor) ends the listener and every connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace simns {

enum class Mode { kList, kEmpty, kError, kStall, kClose };

struct Front {
    std::string host;
    int port;
};

class SimNameServer {
  public:
    SimNameServer();
    ~SimNameServer();
    SimNameServer(const SimNameServer&) = delete;
    SimNameServer& operator=(const SimNameServer&) = delete;

    // Listens on 127.0.0.1:port (0: a free port). False when it cannot.
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return port_; }

    // Sets the mode kList with these fronts.
    void SetFronts(const std::vector<Front>& fronts);
    void SetMode(Mode mode);
    // Sets the mode kError with this refusal.
    void SetError(int code, const std::string& text);

    // The request lines received (without their LF), in order.
    std::vector<std::string> Requests();
    size_t RequestCount();
    // Waits until at least n request lines arrived; false on time-out.
    bool WaitForRequests(size_t n, std::chrono::milliseconds timeout);

  private:
    void AcceptLoop();
    void Serve(std::intptr_t socket);
    std::string AnswerFor(const std::string& request, Mode* mode);

    std::mutex mutex_;
    std::condition_variable changed_;
    Mode mode_ = Mode::kEmpty;            // mutex_
    std::vector<Front> fronts_;           // mutex_
    int errorCode_ = 17;                  // mutex_
    std::string errorText_ = "refused";   // mutex_
    std::vector<std::string> requests_;   // mutex_
    std::vector<std::thread> sessions_;   // mutex_
    bool stopping_ = false;               // mutex_
    std::intptr_t listener_ = -1;         // written by Start / Stop only
    uint16_t port_ = 0;                   // written by Start only
    std::thread acceptor_;
};

}  // namespace simns
