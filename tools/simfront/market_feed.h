// The market feed of the simulated front: a thread that moves the market and
// pushes market-data lines (and for-quote lines) of every session's
// subscribed instruments, several lines per packet.
//
// Thread-safety: Start/Stop from one controlling thread; LinesSent and
// TicksDone from any thread. mutex_ guards running_ for the waits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace simfront {

class Session;
struct ServerContext;

struct FeedOptions {
    double rate_hz = 2.0;           // market ticks per second (one line per instrument per tick)
    uint64_t ticks = 0;             // ticks to run, 0: until stopped
    bool fast = false;              // no pause between ticks (benchmarks)
    bool for_quotes = true;         // also push for-quote lines of for-quote subscriptions
    size_t max_packet_text = 8000;  // text bytes per packet at most (client keeps 8186)
};

class MarketFeed {
  public:
    // sessions returns the sessions to serve (copied into out).
    using SessionSource = std::function<void(std::vector<std::shared_ptr<Session>>* out)>;

    MarketFeed(ServerContext& ctx, SessionSource sessions);
    ~MarketFeed();
    MarketFeed(const MarketFeed&) = delete;
    MarketFeed& operator=(const MarketFeed&) = delete;

    void Start(const FeedOptions& options);  // restarts when running
    void Stop();
    bool Running() const { return running_.load(); }
    uint64_t LinesSent() const { return lines_sent_.load(); }
    uint64_t PacketsSent() const { return packets_sent_.load(); }
    uint64_t TicksDone() const { return ticks_done_.load(); }
    // Waits until the feed ended by itself (its tick count reached) or timeout.
    bool WaitDone(std::chrono::milliseconds timeout);

  private:
    void Run(FeedOptions options);
    void ServeSession(Session& s, const FeedOptions& o);
    void Flush(Session& s);

    ServerContext& ctx_;
    SessionSource sessions_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> lines_sent_{0};
    std::atomic<uint64_t> packets_sent_{0};
    std::atomic<uint64_t> ticks_done_{0};
    std::mutex mutex_;
    std::condition_variable cv_;

    // Feed thread only.
    std::vector<std::shared_ptr<Session>> targets_;
    std::vector<int> subs_;
    std::vector<char> packet_;
    size_t packet_len_ = 0;
    size_t packet_lines_ = 0;
};

}  // namespace simfront
