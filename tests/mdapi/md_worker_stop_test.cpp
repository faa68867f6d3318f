// The shared worker threads block while idle (their waits run for a minute) and the last Release
// still stops them at once: each stop wakes its thread's own wait.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "binding_fixture.h"
#include "support/thread/thread_base.h"

namespace {

using namespace std::chrono_literals;

class WorkerStopTest : public bindingtest::CBindingApiTest {};

TEST_F(WorkerStopTest, TheLastReleaseStopsIdleWorkersAtOnce) {
    CMdApiMgr* mgr = CMdApiMgr::GetInstance();
    ASSERT_TRUE(mgr->SetWorkerFactory(MdNewWorkerThread));  // all five real threads
    CMdApiImpl* api = Create();
    ASSERT_NE(api, nullptr);
    api->Init();  // nothing registered: one connect message, then every thread is idle
    std::this_thread::sleep_for(500ms);
    for (int i = 0; i < kMdWorkerCount; ++i) {
        CThreadBase* t = mgr->WorkerThread(i);
        ASSERT_NE(t, nullptr) << i;
        EXPECT_FALSE(t->IsExited()) << i;
    }
    const auto start = std::chrono::steady_clock::now();
    Release(api);
    // Without the wake-ups each of the five would wait out its minute-long wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_FALSE(mgr->IsSharedUp());
}

}  // namespace
