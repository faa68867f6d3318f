// CThreadBase: start once, Init/Run/Exit order, Stop, WaitExit, self-stop.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "support/thread/sleep.h"
#include "support/thread/thread_base.h"

namespace {

// Loops until stopped; records which virtual operations ran.
class CLoopThread : public CThreadBase {
  public:
    explicit CLoopThread(const char* name = "CLoopThread", bool initResult = true)
        : CThreadBase(name), initResult_(initResult) {}
    ~CLoopThread() override { Stop(); }  // the rule for derived classes
    bool Init() override {
        ++inits;
        return initResult_;
    }
    void Run() override {
        ++runs;
        while (!IsStopRequested()) SleepMs(5);
    }
    void Exit() override { ++exits; }

    std::atomic<int> inits{0}, runs{0}, exits{0};

  private:
    bool initResult_;
};

TEST(CThreadBaseTest, StartsOnceAndStopJoins) {
    CLoopThread t;
    EXPECT_FALSE(t.IsStarted());
    EXPECT_EQ(t.GetThreadId(), 0u);
    ASSERT_TRUE(t.Start());
    EXPECT_FALSE(t.Start());  // only one thread per object
    EXPECT_NE(t.GetThreadId(), 0u);
    EXPECT_NE(t.GetThreadId(), CThreadBase::GetCurrentThread());
    EXPECT_FALSE(t.WaitExit(0));
    t.Stop();
    EXPECT_TRUE(t.IsExited());
    EXPECT_EQ(t.inits.load(), 1);
    EXPECT_EQ(t.runs.load(), 1);
    EXPECT_EQ(t.exits.load(), 1);
    t.Stop();  // already exited and joined: returns at once
}

TEST(CThreadBaseTest, InitFailureSkipsRunButNotExit) {
    CLoopThread t("CInitFails", false);
    ASSERT_TRUE(t.Start());
    EXPECT_TRUE(t.WaitExit(-1));
    EXPECT_EQ(t.runs.load(), 0);
    EXPECT_EQ(t.exits.load(), 1);
}

TEST(CThreadBaseTest, WaitExitLimits) {
    CLoopThread never;
    EXPECT_TRUE(never.WaitExit(5));  // never started
    EXPECT_TRUE(never.WaitExit(0));
    CLoopThread t;
    ASSERT_TRUE(t.Start());
    EXPECT_FALSE(t.WaitExit(1));  // runs on: false after the limit
    t.RequestStop();
    EXPECT_TRUE(t.WaitExit(30));
    t.Stop();  // exited, still joinable: reaped here
}

// Stops itself from Run: the flag is set and nothing joins itself.
class CSelfStopThread : public CThreadBase {
  public:
    CSelfStopThread() : CThreadBase("CSelfStopThread") {}
    ~CSelfStopThread() override { Stop(); }
    void Run() override {
        Stop();
        stoppedItself = IsStopRequested();
    }
    std::atomic<bool> stoppedItself{false};
};

TEST(CThreadBaseTest, ThreadStoppingItselfDoesNotJoinItself) {
    CSelfStopThread t;
    ASSERT_TRUE(t.Start());
    EXPECT_TRUE(t.WaitExit(30));
    EXPECT_TRUE(t.stoppedItself.load());
    t.Stop();
}

TEST(CThreadBaseTest, SleepSecondsEndsOnStop) {
    class CSleeper : public CThreadBase {
      public:
        CSleeper() : CThreadBase("CSleeper") {}
        ~CSleeper() override { Stop(); }
        void Run() override { SleepSeconds(3600); }
    } t;
    ASSERT_TRUE(t.Start());
    SleepMs(50);
    t.Stop();  // would hang for an hour if the sleep ignored the flag
    EXPECT_TRUE(t.IsExited());
}

TEST(CThreadBaseTest, NameKeepsThirtyOneCharacters) {
    const std::string forty(40, 'n');
    CLoopThread t(forty.c_str());
    EXPECT_EQ(std::string(t.GetName()), std::string(31, 'n'));
    ASSERT_TRUE(t.Start());  // the OS keeps 15; the object keeps 31
    t.Stop();
}

TEST(CThreadBaseTest, DestroyingRunningThreadStopsIt) {
    // What the thread did is kept outside the object, which is gone after delete.
    struct Seen {
        std::atomic<bool> running{false}, exited{false};
    } seen;
    class CWatched : public CThreadBase {
      public:
        explicit CWatched(Seen* seen) : CThreadBase("CWatched"), seen_(seen) {}
        ~CWatched() override { Stop(); }  // derived destructor stops before its members go
        void Run() override {
            seen_->running = true;
            while (!IsStopRequested()) SleepMs(5);
        }
        void Exit() override { seen_->exited = true; }

      private:
        Seen* seen_;
    };
    auto* t = new CWatched(&seen);
    ASSERT_TRUE(t->Start());
    for (int i = 0; i < 10000 && !seen.running; ++i) SleepMs(1);
    ASSERT_TRUE(seen.running);
    delete t;
    // Run has returned and Exit has run by the time delete returns: the thread was stopped
    // and joined, not left running on a destroyed object.
    EXPECT_TRUE(seen.exited);
}

TEST(CThreadBaseTest, StopReachesTheOverrideThatEndsAnOwnWait) {
    // A thread blocked in a wait of its own, without a time-out: only OnStopRequested ends it.
    class CWaiter : public CThreadBase {
      public:
        CWaiter() : CThreadBase("CWaiter") {}
        ~CWaiter() override { Stop(); }
        void Run() override {
            current = CThreadBase::Current() == this;
            std::unique_lock<std::mutex> hold(mutex);
            cv.wait(hold, [&] { return woken; });
        }
        std::atomic<bool> current{false};

      protected:
        void OnStopRequested() override {
            {
                std::lock_guard<std::mutex> hold(mutex);
                woken = true;
            }
            cv.notify_all();
        }

      private:
        std::mutex mutex;
        std::condition_variable cv;
        bool woken = false;  // mutex
    } t;
    EXPECT_EQ(CThreadBase::Current(), nullptr);  // not on a library thread
    ASSERT_TRUE(t.Start());
    SleepMs(50);
    t.Stop();  // would hang for ever without the override
    EXPECT_TRUE(t.IsExited());
    EXPECT_TRUE(t.current.load());
}

TEST(CThreadBaseTest, SleepMsOrStopEndsOnStopAndTellsSo) {
    class CSleeper : public CThreadBase {
      public:
        CSleeper() : CThreadBase("CSleeper") {}
        ~CSleeper() override { Stop(); }
        void Run() override {
            shortPause = !SleepMsOrStop(10);  // runs out: false
            stopped = SleepMsOrStop(3600 * 1000);
        }
        std::atomic<bool> shortPause{false};
        std::atomic<bool> stopped{false};
    } t;
    ASSERT_TRUE(t.Start());
    SleepMs(100);
    t.Stop();  // would hang for an hour if the sleep ignored the flag
    EXPECT_TRUE(t.shortPause.load());
    EXPECT_TRUE(t.stopped.load());
}

}  // namespace
