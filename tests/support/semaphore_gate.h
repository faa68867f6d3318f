// Test helper: a gate for the platform semaphore's seam that holds the first wait or release
// reaching it (after Arm) until the test opens it, and a thread whose end can be awaited with a
// time-out, so that a test replays a chosen interleaving and sees a wait that would not end.
#ifndef ZV_TESTS_SUPPORT_SEMAPHORE_GATE_H
#define ZV_TESTS_SUPPORT_SEMAPHORE_GATE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "support/platform/semaphore_seam.h"

namespace semgate {

// Generous bounds: a step that should happen at once is given seconds on a loaded machine.
constexpr auto kStepBound = std::chrono::seconds(10);
// How long a wait may take past its own time-out before the test calls it stuck.
constexpr auto kPastTimeOut = std::chrono::seconds(3);

class Gate {
  public:
    enum Step { kBeforeSleep, kBeforeWake };
    // Installs the seam for step; it is removed again by the destructor.
    explicit Gate(Step step) {
        seam_.beforeSleep = step == kBeforeSleep ? &Gate::Hold : nullptr;
        seam_.beforeWake = step == kBeforeWake ? &Gate::Hold : nullptr;
        seam_.arg = this;
        plat::detail::SetSemaphoreSeam(&seam_);
    }
    ~Gate() {
        Open();
        plat::detail::SetSemaphoreSeam(nullptr);
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    void Arm() { armed_ = true; }
    // True once the armed step is held.
    bool WaitReached() {
        std::unique_lock<std::mutex> lk(m_);
        return cv_.wait_for(lk, kStepBound, [&] { return reached_; });
    }
    void Open() {
        std::lock_guard<std::mutex> g(m_);
        open_ = true;
        cv_.notify_all();
    }

  private:
    static void Hold(void* arg) {
        Gate* g = static_cast<Gate*>(arg);
        if (!g->armed_.exchange(false)) return;
        std::unique_lock<std::mutex> lk(g->m_);
        g->reached_ = true;
        g->cv_.notify_all();
        g->cv_.wait(lk, [&] { return g->open_; });
    }

    plat::detail::SemaphoreSeam seam_{};
    std::atomic<bool> armed_{false};
    std::mutex m_;
    std::condition_variable cv_;
    bool reached_ = false;  // m_
    bool open_ = false;     // m_
};

// A thread running body; Ended waits for its end at most bound. Joined by the destructor.
class Runner {
  public:
    explicit Runner(std::function<void()> body)
        : t_([this, body] {
              body();
              std::lock_guard<std::mutex> g(m_);
              done_ = true;
              cv_.notify_all();
          }) {}
    ~Runner() { t_.join(); }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;
    template <class Duration>
    bool Ended(Duration bound) {
        std::unique_lock<std::mutex> lk(m_);
        return cv_.wait_for(lk, bound, [&] { return done_; });
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;  // m_
    std::thread t_;      // last: starts once the members above exist
};

}  // namespace semgate

#endif  // ZV_TESTS_SUPPORT_SEMAPHORE_GATE_H
