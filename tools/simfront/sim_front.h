// The simulated front server: a market-data front on 127.0.0.1 for
// end-to-end tests and benchmarks of the client library.
//
//   simfront::SimFront front;            // default market and answers
//   front.Config().front_query_ok = false;  // (before Start) full sync path
//   ASSERT_TRUE(front.Start());
//   ... connect the client to 127.0.0.1:front.Port() ...
//   front.WaitForLogins(1, 5s);
//   front.PushLine("B|||15001|...");
//   front.DropLinks();
//   auto l = front.WaitForLine(simfront::FunctionIs(5459), 5s);
//
// The server stops by itself in its destructor. Thread-safety: every member
// may be called from any thread once Start returned, except Config() and
// GetMarket() tables, which are set up before Start.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/simfront/market_feed.h"
#include "tools/simfront/server_context.h"
#include "tools/simfront/session.h"
#include "tools/simfront/sim_net.h"

namespace simfront {

class SimFront {
  public:
    SimFront();
    explicit SimFront(const ServerConfig& config);
    ~SimFront();
    SimFront(const SimFront&) = delete;
    SimFront& operator=(const SimFront&) = delete;

    // Configuration and market: change them before Start.
    ServerConfig& Config() { return ctx_.config; }
    Market& GetMarket() { return ctx_.market; }

    // Listens on 127.0.0.1:Config().port (0: a free port). False when the port
    // cannot be bound.
    bool Start();
    // Ends every session and the listener; Start may be called again.
    void Stop();
    uint16_t Port() const { return port_; }

    // Parts for tests.
    Recorder& Records() { return ctx_.recorder; }
    FaultScript& Faults() { return ctx_.faults; }
    HandlerRegistry& Handlers() { return ctx_.handlers; }
    // Replaces (or adds) the answer of one function.
    void SetHandler(int function, Handler h) { ctx_.handlers.Set(function, std::move(h)); }

    std::optional<RecordedLine> WaitForLine(const Recorder::Predicate& pred,
                                            std::chrono::milliseconds timeout, size_t from = 0) {
        return ctx_.recorder.WaitForLine(pred, timeout, from);
    }
    // Waits until n sessions logged in with a real account (not the
    // broker-name query) and sent their next packet, so pushes reach them.
    bool WaitForLogins(size_t n, std::chrono::milliseconds timeout) {
        return ctx_.recorder.WaitForEvents("login", n, timeout);
    }

    // Pushes: each returns the number of ready sessions reached.
    int PushLine(const std::string& line);                 // one line, one packet
    int PushLines(const std::vector<std::string>& lines);  // lines in one packet
    int PushText(std::string_view text);                   // NUL-separated lines as given
    // "B|||15007|": the server ends the link.
    int PushCloseLink();
    // A notice line (function 15006) with fields 8, 13, 15 and 17.
    static std::string NoticeLine(int field8, int field13, const std::string& field15,
                                  const std::string& field17);
    // The market-data line of an instrument of the market ("" when unknown).
    std::string MarketDataLine(const std::string& instrument);

    // Faults on the links.
    void DropLinks();  // closes every session's link now
    // Closes the listener (connects are refused) or opens it again on the same port.
    bool RefuseConnections(bool refuse);
    // A push packet whose text is longer than a client takes (over-long packet).
    int SendOverlongPacket(size_t text_bytes = 9000);
    // Raw bytes that are no packet.
    int SendGarbage(size_t bytes);

    // Sessions.
    size_t SessionCount();  // live sessions
    size_t ReadyCount();    // logged-in sessions
    std::vector<std::shared_ptr<Session>> Sessions();
    // Subscribed instrument ids of all ready sessions (union, in market order).
    std::vector<std::string> SubscribedIds(SubKind kind = SubKind::kMarketData);

    // Market feed.
    void StartFeed(const FeedOptions& options = {}) { feed_.Start(options); }
    void StopFeed() { feed_.Stop(); }
    MarketFeed& Feed() { return feed_; }

  private:
    void AcceptLoop();
    void Reap();
    template <class F>
    int ForEachReady(F f);

    ServerContext ctx_;
    std::mutex listener_mutex_;
    SimListener listener_;  // guarded by listener_mutex_
    bool refuse_ = false;   // guarded by listener_mutex_
    std::condition_variable listener_cv_;
    uint16_t port_ = 0;
    Waker waker_;
    std::thread accept_thread_;
    std::atomic<bool> stop_{true};
    std::mutex sessions_mutex_;
    std::vector<std::shared_ptr<Session>> sessions_;  // guarded by sessions_mutex_
    int next_session_id_ = 1;                         // guarded by sessions_mutex_
    MarketFeed feed_;
};

}  // namespace simfront
