// What a bare program (no part of the library) makes of events and semaphores, the rule by which
// the soak and the reload tests count handles on Windows (testos::SyncHandleCount):
// - a thread that made socket calls and took a contended lock of its own leaves nothing once it
//   is joined and its lock destroyed: its threads, sockets, files and events all go;
// - a lock and a condition variable that live as long as the process (as the library's
//   process-wide ones do) keep what their first contention and their first wait made (under wine
//   with the mingw-w64 run-time: an event, two semaphores), and so does a thread that lives on
//   after its first socket call (wine's socket layer keeps an event for it); all of it comes
//   once, and using them again makes nothing more.
// The counts are printed for the record.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "tests/os/test_os.h"

namespace {

using namespace std::chrono_literals;

struct SCounts {
    int threads = 0;
    int other = 0;  // handles other than events and semaphores
    int sync = 0;
};

SCounts Counts() {
    const int sync = testos::SyncHandleCount();
    return {testos::ThreadCount(), testos::HandleCount() - sync, sync};
}

// A UDP socket bound to 127.0.0.1 and closed: a socket call of the calling thread.
void UseSocket() {
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    closesocket(s);
}

// Takes m while another thread holds it, so that the lock is contended. The holder lets go once
// the events and semaphores grew (the waiter's event is made) or after 10 s, where none is made.
void Contend(std::mutex& m) {
    const int before = testos::SyncHandleCount();
    std::unique_lock<std::mutex> held(m);
    std::thread waiter([&] { std::lock_guard<std::mutex> take(m); });
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (testos::SyncHandleCount() == before && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);  // the count has no signal to wait for
    held.unlock();
    waiter.join();
}

class OnceObjectsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    static void TearDownTestSuite() { WSACleanup(); }
};

TEST_F(OnceObjectsTest, AThreadsObjectsGoWithIt) {
    const SCounts before = Counts();
    for (int round = 0; round < 3; ++round) {
        std::thread t([] {
            UseSocket();
            std::mutex own;
            Contend(own);
        });
        t.join();
        const SCounts after = Counts();
        EXPECT_EQ(after.threads, before.threads) << "round " << round;
        EXPECT_EQ(after.other, before.other) << "round " << round << ": " << testos::HandlesText();
        EXPECT_EQ(after.sync, before.sync) << "round " << round << ": " << testos::HandlesText();
    }
}

TEST_F(OnceObjectsTest, ProcessWideLocksAndALivingThreadKeepWhatTheirFirstUseMade) {
    static std::mutex lock;               // as long-lived as the library's process-wide locks
    static std::condition_variable bell;  // and its condition variable
    auto wait = [] {
        std::unique_lock<std::mutex> hold(lock);
        bell.wait_for(hold, 1ms);
    };
    const SCounts before = Counts();
    UseSocket();  // on this thread, which lives on
    Contend(lock);
    wait();
    const SCounts once = Counts();
    std::printf("first use: events and semaphores %d -> %d (%s)\n", before.sync, once.sync,
                testos::HandlesText().c_str());
    EXPECT_EQ(once.threads, before.threads);
    EXPECT_EQ(once.other, before.other) << testos::HandlesText();
    EXPECT_LE(once.sync - before.sync, 4);  // one event for the thread, one for the lock, two semaphores
    for (int again = 0; again < 3; ++again) {
        UseSocket();
        Contend(lock);
        wait();
    }
    const SCounts later = Counts();
    EXPECT_EQ(later.threads, before.threads);
    EXPECT_EQ(later.other, before.other) << testos::HandlesText();
    EXPECT_EQ(later.sync, once.sync) << "used again: " << testos::HandlesText();
}

}  // namespace
