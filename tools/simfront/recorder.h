// Record of every line the simulated front received, for test assertions.
//
// Thread-safety: all members are safe to call from any thread; mutex_ guards
// lines_ and events_. Waits block on a condition variable, never poll.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace simfront {

// One received line: the CONNECT line (type 1) or a request line (type 3).
struct RecordedLine {
    size_t index = 0;  // position in the record, from 0
    int session = 0;   // session id, from 1
    uint8_t type = 0;  // packet type it came in
    int function = 0;  // field 3 as a number (0 for CONNECT and continuations)
    std::string text;  // the line as decoded
};

// A session event: "open", "handshake", "login", "closed".
struct SessionEvent {
    int session = 0;
    std::string what;
};

class Recorder {
  public:
    using Predicate = std::function<bool(const RecordedLine&)>;

    // Keeps at most max_lines lines (the oldest are dropped beyond that).
    explicit Recorder(size_t max_lines = 200000) : max_lines_(max_lines) {}

    void Add(int session, uint8_t type, int function, std::string text);
    void AddEvent(int session, std::string what);

    // Copy of every kept line.
    std::vector<RecordedLine> Lines() const;
    size_t LineCount() const;
    size_t Count(const Predicate& pred) const;
    // Waits until a line with index >= from matches; nullopt on time-out.
    std::optional<RecordedLine> WaitForLine(const Predicate& pred, std::chrono::milliseconds timeout,
                                            size_t from = 0) const;
    // Waits until at least n lines match.
    bool WaitForCount(const Predicate& pred, size_t n, std::chrono::milliseconds timeout) const;
    std::vector<SessionEvent> Events() const;
    // Waits until at least n events named what were recorded.
    bool WaitForEvents(const std::string& what, size_t n, std::chrono::milliseconds timeout) const;
    void Clear();

  private:
    size_t CountLocked(const Predicate& pred) const;
    size_t EventCountLocked(const std::string& what) const;

    const size_t max_lines_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedLine> lines_;   // guarded by mutex_
    size_t next_index_ = 0;             // guarded by mutex_
    std::vector<SessionEvent> events_;  // guarded by mutex_
};

// Predicate helpers.
Recorder::Predicate FunctionIs(int function);
Recorder::Predicate TextContains(std::string needle);

}  // namespace simfront
