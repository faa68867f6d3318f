// The market feed of the simulated front.
#include "tools/simfront/market_feed.h"

#include "tools/simfront/server_context.h"
#include "tools/simfront/session.h"

namespace simfront {

// Runs one thread that moves the market tick by tick, collects the sessions and pushes to each
// ready one the lines of its subscribed instruments. Run calls ServeSession, which gathers lines
// in packet_ and calls Flush when the next line does not fit and once more at the end. The
// sessions share that buffer in turn, so it must be empty before the next one is served. Stop sets
// stop_ and then wakes both waits Run may be in: the pause on cv_ and fast mode's sleep on the
// subscription signal.
MarketFeed::MarketFeed(ServerContext& ctx, SessionSource sessions)
    : ctx_(ctx), sessions_(std::move(sessions)), packet_(kMaxPushText + 1) {}

MarketFeed::~MarketFeed() { Stop(); }

void MarketFeed::Start(const FeedOptions& options) {
    Stop();
    stop_ = false;
    // Set before the thread exists, so a WaitDone right after Start cannot take the new run for a
    // finished one.
    running_ = true;
    thread_ = std::thread([this, options] { Run(options); });
}

void MarketFeed::Stop() {
    stop_ = true;
    { std::lock_guard<std::mutex> lock(mutex_); }
    cv_.notify_all();
    ctx_.subscriptions.Bump();
    if (thread_.joinable()) thread_.join();
    running_ = false;
}

bool MarketFeed::WaitDone(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, timeout, [this] { return !running_.load(); });
}

void MarketFeed::Run(FeedOptions o) {
    using Clock = std::chrono::steady_clock;
    const double rate = o.rate_hz > 0 ? o.rate_hz : 1.0;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    auto next = Clock::now();
    uint64_t done = 0;
    while (!stop_ && (o.ticks == 0 || done < o.ticks)) {
        // Read before the subscriptions are looked at, so a change made during this tick differs
        // from seen and ends the sleep below at once.
        const uint64_t seen = ctx_.subscriptions.Version();
        ctx_.market.Tick();
        sessions_(&targets_);
        const uint64_t before = lines_sent_.load();
        for (auto& s : targets_)
            if (s->Ready()) ServeSession(*s, o);
        targets_.clear();
        const bool sent = lines_sent_.load() != before;
        if (o.fast) {
            if (sent) {
                ++done;
                ticks_done_ = done;
                continue;
            }
            // Nobody to serve: sleep until a subscription changes (or a second passes,
            // in case a session became ready without one).
            std::unique_lock<std::mutex> lock(ctx_.subscriptions.mutex);
            ctx_.subscriptions.cv.wait_for(lock, std::chrono::seconds(1), [&] {
                return stop_.load() || ctx_.subscriptions.version != seen;
            });
            continue;
        }
        ++done;
        ticks_done_ = done;
        // Counting from the planned time, not from now, keeps the time spent serving out of the
        // period: at 2 Hz the ticks stay 500 ms apart.
        next += period;
        auto now = Clock::now();
        if (next < now) next = now;  // a late tick does not cause a burst
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_until(lock, next, [this] { return stop_.load(); });
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    cv_.notify_all();
}

void MarketFeed::ServeSession(Session& s, const FeedOptions& o) {
    const size_t limit = o.max_packet_text < kMaxPushText ? o.max_packet_text : kMaxPushText;
    for (int pass = 0; pass < 2; ++pass) {
        const bool quotes = pass == 1;
        if (quotes && !o.for_quotes) break;
        s.CopySubscribed(quotes ? SubKind::kForQuote : SubKind::kMarketData, &subs_);
        for (int idx : subs_) {
            for (int attempt = 0; attempt < 2; ++attempt) {
                // One byte is kept for the NUL between lines: after 300 bytes the next line starts
                // at 301 and, with a limit of 8000, has 7699 left.
                size_t at = packet_len_ + (packet_lines_ > 0 ? 1 : 0);
                size_t room = at < limit ? limit - at : 0;
                size_t n = quotes ? ctx_.market.FormatForQuoteLine(idx, packet_.data() + at, room)
                                  : ctx_.market.FormatDepthLine(idx, packet_.data() + at, room);
                if (n > 0) {
                    if (packet_lines_ > 0) packet_[packet_len_] = '\0';
                    packet_len_ = at + n;
                    ++packet_lines_;
                    break;
                }
                if (packet_lines_ == 0) break;  // a line longer than a packet: skip it
                Flush(s);
            }
        }
    }
    Flush(s);
}

void MarketFeed::Flush(Session& s) {
    if (packet_lines_ == 0) return;
    if (s.Push(std::string_view(packet_.data(), packet_len_))) {
        lines_sent_ += packet_lines_;
        ++packets_sent_;
    }
    // Reset even after a failed push, or these lines would go to the next session.
    packet_len_ = 0;
    packet_lines_ = 0;
}

}  // namespace simfront
