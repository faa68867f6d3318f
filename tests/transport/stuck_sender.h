// A test thread that sends requests on connection 0 until a send fails: the sender whose send waits
// for room on a front that stopped reading.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "transport/zvi/zvi_api.h"

namespace qrx_test {

// Calls ZVI_Send_MDV3N on connection 0 until a send fails; counts the sends that went out.
class Sender {
  public:
    Sender() : line_("R|||5450|||u1001|pw1001|") {
        for (int i = 0; i < 700; ++i) line_ += "IF2609xx|";  // about 6 KB a request
        thread_ = std::thread([this] {
            int r = 0;
            while ((r = ZVI_Send_MDV3N(0, line_.c_str())) == 0) sent_.fetch_add(1);
            result_.store(r);
            done_.store(true);
        });
    }
    ~Sender() {
        if (thread_.joinable()) thread_.join();
    }
    // True once no send has gone out for a second: the sender is blocked in a send.
    bool WaitBlocked() {
        const std::chrono::steady_clock::time_point end =
            std::chrono::steady_clock::now() + std::chrono::seconds(30);
        long last = -1;
        while (std::chrono::steady_clock::now() < end && !done_.load()) {
            const long now = sent_.load();
            if (now == last && now > 0) return true;
            last = now;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        return false;
    }
    // Waits for the sender to end; its last result (-4 send failed, -20 not ready).
    int Result() {
        const std::chrono::steady_clock::time_point end =
            std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done_.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done_.load() ? result_.load() : 1;
    }

    bool Done() const { return done_.load(); }
    // The sending thread (to send it signals).
    std::thread& Thread() { return thread_; }

  private:
    std::string line_;
    std::atomic<long> sent_{0};
    std::atomic<int> result_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace qrx_test
