// Fixture of the tests that run the API core on the real transport binding: the binding's
// transport and the connection and TCP receive threads only (the request, reply and event
// threads are left out, so RtnQueue and ReqTradeQueue can be read by the test), an API log in a
// directory of the test's own, and a callback object that counts OnFrontConnected.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "mdapi/mgr/md_factories.h"
#include "mdapi/msg/msg_queue.h"
#include "support/log/apilog.h"
#include "support/log/apilog_reader.h"
#include "support/thread/thread_base.h"

namespace bindingtest {

class CCountingSpi : public ZorvantaAPI::CMdEventSpi {
  public:
    void OnFrontConnected() override {
        std::lock_guard<std::mutex> hold(mutex_);
        ++connected_;
        changed_.notify_all();
    }
    int Connected() {
        std::lock_guard<std::mutex> hold(mutex_);
        return connected_;
    }
    bool WaitConnected(int n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, timeout, [&] { return connected_ >= n; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int connected_ = 0;
};

// Stands in for a worker the tests leave out: it ends at once and reads no queue. (A factory that
// returns no thread at all would make the instance manager refuse the instance.)
class CIdleWorker : public CThreadBase {
  public:
    CIdleWorker() : CThreadBase("CIdleWorker") {}
    ~CIdleWorker() override { Stop(); }
    void Run() override {}
};

// The real threads only for connection (0) and TCP receive (3).
inline CThreadBase* ConnAndRecvOnly(int index, CMdApiMgr* mgr) {
    if (index == kMdWorkerConn || index == kMdWorkerRecvTcp) return MdNewWorkerThread(index, mgr);
    return new CIdleWorker;
}

// Empties the four queues.
inline void DrainQueues() {
    SZVFMsgField msg;
    for (int q : {kReqConnQueue, kReqTradeQueue, kRspTradeQueue, kRtnQueue}) {
        while (CMdApiMgr::GetInstance()->GetQueue(q)->Pop(&msg, 0)) {
        }
    }
}

class CBindingApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CMdApiMgr* mgr = CMdApiMgr::GetInstance();
        ASSERT_EQ(mgr->LiveCount(), 0);
        ASSERT_TRUE(mgr->SetTransportOps(MdDefaultTransportOps()));
        ASSERT_TRUE(mgr->SetWorkerFactory(ConnAndRecvOnly));
        DrainQueues();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("binding_api_") + info->test_suite_name() + "_" + info->name() + "_" +
                std::to_string(std::random_device{}()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        for (CMdApiImpl* api : apis_) api->Release();
        apis_.clear();
        DrainQueues();
        EXPECT_EQ(CMdApiMgr::GetInstance()->LiveCount(), 0);
        CMdApiMgr::GetInstance()->SetWorkerFactory(MdNewWorkerThread);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    CMdApiImpl* Create() {
        auto* api = static_cast<CMdApiImpl*>(ZorvantaAPI::CMdApi::CreateMdApi(dir_.string().c_str()));
        if (api != nullptr) apis_.push_back(api);
        return api;
    }
    void Release(CMdApiImpl* api) {
        for (auto it = apis_.begin(); it != apis_.end(); ++it) {
            if (*it == api) {
                apis_.erase(it);
                break;
            }
        }
        api->Release();
    }
    static CRefPtr<CMdDataMgr> Dm(CMdApiImpl* api) {
        CRefPtr<CMdDataMgr> dm;
        api->GetDataMgr(dm);
        return dm;
    }
    static std::vector<std::string> LogTexts() {
        std::vector<std::string> t;
        ReadCurrentApiLogTexts(&t);
        return t;
    }
    static size_t LogCount(const std::string& needle) {
        size_t n = 0;
        for (const std::string& t : LogTexts()) n += t.find(needle) != std::string::npos;
        return n;
    }
    // Waits (polling the log file, which has no signal of its own) until needle was logged n times.
    static bool WaitLog(const std::string& needle, size_t n, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (LogCount(needle) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return LogCount(needle) >= n;
    }
    static void Register(CMdApiImpl* api, const std::string& front, bool ns = false) {
        std::vector<char> text(front.begin(), front.end());
        text.push_back('\0');
        if (ns) {
            api->RegisterNameServer(text.data());
        } else {
            api->RegisterFront(text.data());
        }
    }

    std::filesystem::path dir_;
    std::vector<CMdApiImpl*> apis_;
};

}  // namespace bindingtest
