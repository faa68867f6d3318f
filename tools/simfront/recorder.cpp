// Record of received lines.
#include "tools/simfront/recorder.h"

namespace simfront {

// Keeps received lines and session events in memory and lets other threads wait for the ones they
// expect. Both add methods store under mutex_ and then notify changed_, on which the waits sleep
// and test again. Line indexes come from next_index_, which runs on when old lines are dropped or
// cleared, so an index is not a position in lines_. Predicates run with mutex_ held and must not
// call back into the same recorder.
void Recorder::Add(int session, uint8_t type, int function, std::string text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Dropping the older half at once spares shifting the whole vector on each further line:
        // at 200000 lines, 100000 go.
        if (lines_.size() >= max_lines_) lines_.erase(lines_.begin(), lines_.begin() + lines_.size() / 2);
        RecordedLine l;
        l.index = next_index_++;
        l.session = session;
        l.type = type;
        l.function = function;
        l.text = std::move(text);
        lines_.push_back(std::move(l));
    }
    changed_.notify_all();
}

void Recorder::AddEvent(int session, std::string what) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Unlike lines, events past the limit are not stored; the oldest ones stay.
        if (events_.size() < max_lines_) events_.push_back({session, std::move(what)});
    }
    changed_.notify_all();
}

std::vector<RecordedLine> Recorder::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

size_t Recorder::LineCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts every line ever added, dropped ones included, so it can serve as the from of a later
    // WaitForLine.
    return next_index_;
}

size_t Recorder::CountLocked(const Predicate& pred) const {
    size_t n = 0;
    for (const auto& l : lines_)
        if (!pred || pred(l)) ++n;
    return n;
}

size_t Recorder::Count(const Predicate& pred) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(pred);
}

std::optional<RecordedLine> Recorder::WaitForLine(const Predicate& pred, std::chrono::milliseconds timeout,
                                                  size_t from) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Fixed once, so wake-ups by lines that do not match do not prolong the wait.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    size_t next = from;  // lowest line index not checked yet
    for (;;) {
        for (const RecordedLine& l : lines_) {
            if (l.index < next) continue;
            if (!pred || pred(l)) return l;
        }
        if (next_index_ > next) next = next_index_;
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && next_index_ == next)
            return std::nullopt;
    }
}

bool Recorder::WaitForCount(const Predicate& pred, size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts the lines kept now, including those recorded before the call.
    return changed_.wait_for(lock, timeout, [&] { return CountLocked(pred) >= n; });
}

std::vector<SessionEvent> Recorder::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

size_t Recorder::EventCountLocked(const std::string& what) const {
    size_t n = 0;
    for (const auto& e : events_)
        if (e.what == what) ++n;
    return n;
}

bool Recorder::WaitForEvents(const std::string& what, size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return EventCountLocked(what) >= n; });
}

void Recorder::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // next_index_ is left alone, so a from taken before the clearing still works.
    lines_.clear();
    events_.clear();
}

Recorder::Predicate FunctionIs(int function) {
    // CONNECT lines are recorded with function 0 as well; the type test keeps them out of
    // FunctionIs(0).
    return [function](const RecordedLine& l) { return l.type == 3 && l.function == function; };
}

Recorder::Predicate TextContains(std::string needle) {
    return [needle = std::move(needle)](const RecordedLine& l) {
        return l.text.find(needle) != std::string::npos;
    };
}

}  // namespace simfront
