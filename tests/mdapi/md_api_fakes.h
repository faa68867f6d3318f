// Fakes for the tests of the instance manager and the API instance: a transport that counts its
// calls and checks that no worker thread runs while it is down, worker threads that only wait
// for their stop flag (or hold instances while they handle connect messages), and helpers.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "mdapi/msg/msg_queue.h"
#include "support/thread/thread_base.h"

namespace mdfake {

struct SFakeTransport {
    std::atomic<int> initCalls{0};
    std::atomic<int> cleanUpCalls{0};
    std::atomic<int> initResult{0};
    std::atomic<int> startResult{0};
    std::atomic<bool> up{false};
    std::atomic<int> violations{0};  // a worker ran while the transport was down
    std::atomic<int> status[512];
    std::atomic<int> closeCalls{0};
    std::atomic<int> stopCalls{0};
    std::string ipv6;
};

inline SFakeTransport& Fake() {
    static SFakeTransport* t = new SFakeTransport();
    return *t;
}

inline int FakeInit(int, MdStatusCallback) {
    const int rc = Fake().initResult.load();
    Fake().initCalls++;
    if (rc == 0) Fake().up = true;
    return rc;
}
inline int FakeCleanUp() {
    Fake().cleanUpCalls++;
    Fake().up = false;
    return 0;
}
inline int FakeStart(int conn) {
    const int rc = Fake().startResult.load();
    if (rc == 0) Fake().status[conn] = 2;
    return rc;
}
inline int FakeStop(int conn) {
    Fake().stopCalls++;
    Fake().status[conn] = 1;
    return 0;
}
inline int FakeClose(int) {
    Fake().closeCalls++;
    return 0;
}
inline int FakeStatus(int conn) { return Fake().status[conn].load() == 0 ? 1 : Fake().status[conn].load(); }
inline const char* FakeIPv6() { return Fake().ipv6.c_str(); }

inline const SMdTransportOps* FakeOps() {
    static const SMdTransportOps ops = {FakeInit,  FakeCleanUp, FakeStart, FakeStop,
                                        FakeClose, FakeStatus,  FakeIPv6};
    return &ops;
}

// Live fake worker threads.
inline std::atomic<int>& RunningWorkers() {
    static std::atomic<int> n{0};
    return n;
}

// Waits for its stop flag; the connection worker also takes each connect message, holds its
// instance and calls OnFrontConnected, as the real connection thread will.
class CFakeWorker : public CThreadBase {
  public:
    CFakeWorker(int index, CMdApiMgr* mgr) : CThreadBase("CFakeWorker"), index_(index), mgr_(mgr) {}
    ~CFakeWorker() override { Stop(); }
    void Run() override {
        CMdLibraryThreadMark mark;
        RunningWorkers()++;
        while (!IsStopRequested()) {
            if (!Fake().up) Fake().violations++;
            if (index_ != kMdWorkerConn) {
                SleepSeconds(1);
                continue;
            }
            SZVFMsgField msg;
            if (!mgr_->GetQueue(kReqConnQueue)->Pop(&msg, kMsgPopWaitMs)) continue;
            CMdInstanceRef ref;
            if (!mgr_->AcquireBySerial(msg.Serial, &ref)) continue;
            if (ZorvantaAPI::CMdEventSpi* spi = ref->GetSpi()) spi->OnFrontConnected();
        }
        RunningWorkers()--;
    }

  private:
    int index_;
    CMdApiMgr* mgr_;
};

inline CThreadBase* FakeWorkerFactory(int index, CMdApiMgr* mgr) { return new CFakeWorker(index, mgr); }

// Empties the four queues.
inline void DrainQueues() {
    CMdApiMgr* mgr = CMdApiMgr::GetInstance();
    SZVFMsgField msg;
    for (int q : {kReqConnQueue, kReqTradeQueue, kRspTradeQueue, kRtnQueue}) {
        while (mgr->GetQueue(q)->Pop(&msg, 0)) {
        }
    }
}

// Base fixture: the fake transport and workers, clean queues, no instance left behind.
class CMdApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CMdApiMgr* mgr = CMdApiMgr::GetInstance();
        ASSERT_EQ(mgr->LiveCount(), 0);
        ASSERT_TRUE(mgr->SetTransportOps(FakeOps()));
        ASSERT_TRUE(mgr->SetWorkerFactory(FakeWorkerFactory));
        Fake().initResult = 0;
        Fake().startResult = 0;
        Fake().ipv6.clear();
        Fake().violations = 0;
        for (auto& s : Fake().status) s = 0;
        DrainQueues();
    }
    void TearDown() override {
        DrainQueues();
        EXPECT_EQ(Fake().violations.load(), 0);
        EXPECT_EQ(CMdApiMgr::GetInstance()->LiveCount(), 0);
    }
    static CMdApiImpl* Create() { return CMdApiMgr::GetInstance()->CreateInstance(FlowDir().c_str(), false, false); }
    // A flow directory of this process's own, removed at exit: the API log is written there, so
    // a test reads only its own lines (log files in /tmp itself are shared by every test process).
    static const std::string& FlowDir() {
        static const struct SFlowDir {
            std::string path;
            SFlowDir() {
                std::filesystem::path p = std::filesystem::temp_directory_path() /
                                          ("md_api_test_" + std::to_string(getpid()));
                std::error_code ec;
                std::filesystem::create_directories(p, ec);
                path = p.string();
            }
            ~SFlowDir() {
                std::error_code ec;
                std::filesystem::remove_all(path, ec);
            }
        } dir;
        return dir.path;
    }
};

// One instance and its data manager on the base fixture; LogIn walks the state to 4.
class CMdInstanceTest : public CMdApiTest {
  protected:
    void SetUp() override {
        CMdApiTest::SetUp();
        impl_ = Create();
        ASSERT_NE(impl_, nullptr);
        impl_->GetDataMgr(dm_);
    }
    void TearDown() override {
        dm_.Release();
        if (impl_ != nullptr) impl_->Release();
        CMdApiTest::TearDown();
    }
    void LogIn() {
        for (int s : {kMdStateStarted, kMdStateFrontSelected, kMdStateLoggedIn}) dm_->SetState(s);
        ASSERT_EQ(dm_->GetState(), kMdStateLoggedIn);
    }
    CMdApiImpl* impl_ = nullptr;
    CRefPtr<CMdDataMgr> dm_;
};

}  // namespace mdfake
