// CMdApiImpl: the API object a caller holds. It implements the 15 operations of CMdApi for one
// API instance: the login-state gates of the requests, the request lines of the login, logout
// and subscription calls (queued on ReqTradeQueue for the request thread), Init's start of the
// instance's connection and front selection, and the extension objects of LoadExtMdApi.
//
// Ownership: the instance manager creates and deletes it. It owns its UDP receive thread
// object and every extension object LoadExtMdApi made (deleted with it), and shares its data
// manager, which holds the information block, through a CRefPtr with the worker threads.
//
// Thread-safety: the operations run on the caller's threads and touch the instance only through
// the data manager's locked operations, the queues and the atomics below. Workers use an
// instance only while holding it (CMdInstanceRef); Release waits for those holds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "mdapi/md_instance_info.h"
#include "zvmdapi/mdapi.h"
#include "mdapi/request/md_request_lines.h"
#include "support/queue/ref_ptr.h"
#include "support/sync/std_mutex.h"

class CMdDataMgr;
class CThreadBase;
class CMdApiMgr;

class CMdApiImpl final : public ZorvantaAPI::CMdApi {
  public:
    // Slot 0..14 of CMdApi, in order. Results as declared in mdapi/mdapi.h.
    void Release() override;
    int Init() override;
    int Join() override;
    const char* GetTradingDay() override;
    void RegisterFront(char* address) override;
    void RegisterNameServer(char* address) override;
    void RegisterUserInfo(CMdUserInfoField* userInfo) override;
    void RegisterSpi(ZorvantaAPI::CMdEventSpi* spi) override;
    int SubscribeMarketData(char* instrumentIds[], int count) override;
    int UnSubscribeMarketData(char* instrumentIds[], int count) override;
    int SubscribeForQuoteRsp(char* instrumentIds[], int count) override;
    int UnSubscribeForQuoteRsp(char* instrumentIds[], int count) override;
    int ReqUserLogin(CMdLoginRequestField* login, int requestId) override;
    int ReqUserLogout(CMdLogoutField* logout, int requestId) override;
    ZorvantaAPI::CZVYorMdApi* LoadExtMdApi(ZorvantaAPI::CMdExtEventSpi* spi, int version) override;

    // For the worker threads, the data manager and the extension object.
    // out receives one more reference to the instance's data manager.
    void GetDataMgr(CRefPtr<CMdDataMgr>& out) const;
    // Callback objects (may be null); read atomically.
    ZorvantaAPI::CMdEventSpi* GetSpi() const { return spi_.load(std::memory_order_acquire); }
    ZorvantaAPI::CMdExtEventSpi* GetExtSpi() const { return extSpi_.load(std::memory_order_acquire); }
    // The information block (inside the data manager).
    SMdInstanceInfoField* GetInstanceInfo() const { return info_; }
    uint32_t GetSerial() const { return serial_; }
    int GetPoolId() const { return poolId_; }
    // Set once Release has begun: workers in a long loop give up on the instance.
    bool IsReleasing() const { return releasing_.load(std::memory_order_acquire); }

  private:
    friend class CMdApiMgr;
    friend class CMdInstanceRef;

    // Built by CMdApiMgr::CreateInstance with the information block it prepared; IsBuilt tells
    // whether the data manager could be made.
    CMdApiImpl(const SMdInstanceInfoField& info, const char* flowPath, bool flag1, bool flag2);
    // Deletes the UDP receive thread object, the extension objects, then drops the data
    // manager reference. Not virtual: only the manager deletes, through this type.
    ~CMdApiImpl();
    CMdApiImpl(const CMdApiImpl&) = delete;
    CMdApiImpl& operator=(const CMdApiImpl&) = delete;
    bool IsBuilt() const { return info_ != nullptr; }

    // In-use holds (CMdInstanceRef). EnterUse fails once the instance was detached from the map.
    bool EnterUse();
    // True when this was the last hold of an instance whose deletion was left to it.
    bool LeaveUse();
    // Marks the instance released (no new holds).
    void Detach();
    // Waits until no hold is left.
    void WaitUnused();
    // Leaves the deletion to the last hold; false when there is none (delete now).
    bool DeferDeleteToLastHold();

    // The four subscription calls; traceLog is the call's trace writer.
    using MdIdTraceFn = void (*)(char* const ids[], int count);
    int Subscribe(const SMdSubscribeKind& kind, bool addToRequested, bool forQuote, char* ids[], int count,
                  const char* callName, MdIdTraceFn traceLog);
    // Pushes on ReqTradeQueue with the producers' wait; false when the queue stayed full.
    bool PushRequest(const struct SZVFMsgField* msg);

    std::atomic<ZorvantaAPI::CMdEventSpi*> spi_{nullptr};
    std::atomic<ZorvantaAPI::CMdExtEventSpi*> extSpi_{nullptr};
    CStdMutex extMutex_;
    std::vector<ZorvantaAPI::CZVYorMdApi*> extObjects_ ZV_GUARDED_BY(extMutex_);  // owned, newest last
    CRefPtr<CMdDataMgr> dataMgr_;           // set by the constructor, then only read
    CThreadBase* udpThread_ = nullptr;      // owned; null when not built
    SMdInstanceInfoField* info_ = nullptr;  // inside the data manager
    const uint32_t serial_;
    const int poolId_;
    std::atomic<bool> releasing_{false};
    CStdMutex tradingDayMutex_;
    // GetTradingDay's answer; valid until its next call.
    char tradingDay_[9] ZV_GUARDED_BY(tradingDayMutex_) = {};

    CStdMutex useMutex_;
    std::condition_variable useCv_;                           // signalled when inUse_ drops to 0
    int inUse_ ZV_GUARDED_BY(useMutex_) = 0;                  // holds of workers
    bool detached_ ZV_GUARDED_BY(useMutex_) = false;          // no new holds
    bool deleteOnLastHold_ ZV_GUARDED_BY(useMutex_) = false;  // the last hold deletes the instance
};
