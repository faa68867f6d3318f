// The instance manager: lifecycle of instances, pool ids, lookups, shared set-up and tear-down. The
// link-event routing (the transport's status callback) is in md_link_events.cpp.
#include "mdapi/mgr/md_api_mgr.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mdapi/binding/md_binding.h"
#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/section_guard.h"
#include "support/log/apilog.h"
#include "support/thread/thread_base.h"
#include "support/util/safe_string.h"

std::atomic<int> g_LogLevel{3};

namespace {

constexpr const char* kCreateFailedText = "初始化 创建行情实例失败";
constexpr int kTransportLogLevel = 1;
constexpr int kLogKeepDays = 3;

// Queue numbers of GetQueue mapped to the slots of queues_.
int QueueSlot(int number) {
    switch (number) {
        case kReqConnQueue:
            return 0;
        case kReqTradeQueue:
            return 1;
        case kRspTradeQueue:
            return 2;
        case kRtnQueue:
            return 3;
        default:
            return -1;
    }
}

// Stop order of the worker threads: TCP receive, event, connection, request, reply.
constexpr int kStopOrder[kMdWorkerCount] = {kMdWorkerRecvTcp, kMdWorkerEvent, kMdWorkerConn, kMdWorkerRequest,
                                            kMdWorkerReply};

// The transport's word ahead of a push: the event thread, asleep on the empty event queue, starts
// waking while the TCP receive thread wakes for the push, not after it has queued the lines.
void WakeEventThreadAhead() {
    if (CMdMsgQueue* queue = CMdApiMgr::GetInstance()->GetQueue(kRtnQueue)) queue->WakeAhead();
}

}  // namespace

CMdApiMgr* CMdApiMgr::GetInstance() {
    // A function-local static is created once, thread-safely; the manager is never destroyed,
    // so the word ahead may reach its queue from any receive thread at any time.
    static CMdApiMgr* const mgr = [] {
        CMdApiMgr* made = new CMdApiMgr();
        MdSetPushAhead(&WakeEventThreadAhead);
        return made;
    }();
    return mgr;
}

CMdApiMgr::CMdApiMgr() : ops_(MdDefaultTransportOps()), workerFactory_(MdNewWorkerThread) {
    for (auto& s : poolSerial_) s.store(0, std::memory_order_relaxed);
    for (auto& p : pendingLinkLost_) p.store(0, std::memory_order_relaxed);
    std::memset(versionText_, 0, sizeof(versionText_));
    BuildVersionText("");
    freePoolIds_.reserve(kMdMaxInstances);
    for (int i = 0; i < kMdMaxInstances; ++i) freePoolIds_.push_back(i);
    for (auto& q : queues_) q = new (std::nothrow) CMdMsgQueue(0);
}

CMdApiMgr::~CMdApiMgr() {
    for (auto& q : queues_) delete q;
}

void CMdApiMgr::BuildVersionText(const char* ipv6) {
    // Always from the base, so a new first instance never appends a second suffix. The text is
    // written into the buffer readers do not use, then published, and only when it changes.
    char text[100];
    SafeSnprintf(text, sizeof(text), "%d.%d.%d.%d", 2, 4, 60627, 0);
    if (ipv6 != nullptr && ipv6[0] != 0 && std::strcmp(ipv6, " ") != 0) {
        char base[100];
        std::memcpy(base, text, sizeof(base));
        SafeSnprintf(text, sizeof(text), "%s,IPV6=[%s]", base, ipv6);
    }
    const int cur = versionIndex_.load(std::memory_order_relaxed);
    if (std::strcmp(versionText_[cur], text) == 0) return;
    const int next = 1 - cur;
    std::memcpy(versionText_[next], text, sizeof(text));
    versionIndex_.store(next, std::memory_order_release);
}

const char* CMdApiMgr::GetVersionText() const {
    return versionText_[versionIndex_.load(std::memory_order_acquire)];
}

CMdMsgQueue* CMdApiMgr::GetQueue(int number) {
    const int slot = QueueSlot(number);
    return slot < 0 ? nullptr : queues_[slot];
}

// ---- shared set-up -------------------------------------------------------------------------

bool CMdApiMgr::SetUpShared(const char* flowPath) {
    try {
        g_APILog.Open(flowPath, "ZVMarketDataAPI", g_LogLevel.load(std::memory_order_acquire), kLogKeepDays);
    } catch (...) {
        // Out of memory while the log opened (its purge of old files allocates): refuse cleanly.
        g_APILog.Close();
        return false;
    }
    const SMdTransportOps& ops = Transport();
    const int rc = ops.InitSystem(kTransportLogLevel, &CMdApiMgr::OnStatusChange_MDV3N);
    const char* ipv6 = ops.IPv6Text != nullptr ? ops.IPv6Text() : nullptr;
    BuildVersionText(ipv6 != nullptr ? ipv6 : "");
    if (rc != 0) {
        LogText(kCreateFailedText);
        // Undo what this set-up opened, so that the next creation starts clean.
        g_APILog.Close();
        return false;
    }
    if (!StartThreads()) {
        // Without all five threads the instance would never be served: undo and refuse.
        StopThreads();
        ops.CleanUp();
        LogText(kCreateFailedText);
        g_APILog.Close();
        return false;
    }
    sharedUp_ = true;
    return true;
}

void CMdApiMgr::TearDownShared() {
    StopThreads();
    Transport().CleanUp();
    g_APILog.Close();
    sharedUp_ = false;
}

bool CMdApiMgr::StartThreads() {
    bool all = true;
    for (int i = 0; i < kMdWorkerCount; ++i) {
        if (workers_[i] != nullptr || workerFactory_ == nullptr) continue;
        try {
            workers_[i] = workerFactory_(i, this);
        } catch (...) {
            all = false;  // a replaced factory that ran out of memory
        }
        // The library's own factory gives null only when out of memory; a replaced one (tests)
        // may leave a thread out on purpose.
        if (workers_[i] == nullptr && workerFactory_ == MdNewWorkerThread) all = false;
    }
    if (!all) return false;
    for (CThreadBase* t : workers_) {
        if (t != nullptr && !t->Start() && !t->IsStarted()) all = false;
    }
    return all;
}

void CMdApiMgr::StopThreads() {
    for (int i : kStopOrder) {
        if (workers_[i] == nullptr) continue;
        workers_[i]->Stop();
        delete workers_[i];
        workers_[i] = nullptr;
    }
}

int CMdApiMgr::JoinThreads() {
    CSectionGuard life(lifeLock_);
    if (liveCount_ == 1) {
        for (CThreadBase* t : workers_) {
            if (t != nullptr) t->Join();
        }
    }
    return 0;
}

void CMdApiMgr::LockMapRead() { mapLock_.ReadLock(); }
void CMdApiMgr::UnlockMap() { mapLock_.Unlock(); }

// ---- creation and release -------------------------------------------------------------------

CMdApiImpl* CMdApiMgr::CreateInstance(const char* flowPath, bool flag1, bool flag2) {
    CSectionGuard life(lifeLock_);
    char path[260];
    SafeCopy(path, flowPath, sizeof(path) - 1);

    const bool firstSetUp = !sharedUp_;
    if (firstSetUp && !SetUpShared(path)) return nullptr;

    const int poolId = AllocatePoolId();
    if (poolId < 0 || poolId >= kMdMaxInstances) {
        if (firstSetUp && liveCount_ == 0) TearDownShared();
        return nullptr;  // 256 live instances: no line, as callers expect
    }
    SMdInstanceInfoField info;
    std::memset(&info, 0, sizeof(info));
    info.Serial = ++serialCounter_;
    info.PoolId = poolId;
    info.State = kMdStateCreated;

    CMdApiImpl* impl = nullptr;
    try {
        impl = new CMdApiImpl(info, path, flag1, flag2);
    } catch (...) {
        impl = nullptr;  // nothing throws across the boundary
    }
    // Undoes the steps above on a failure after the pool id was taken.
    auto fail = [&]() ZV_REQUIRES(lifeLock_) -> CMdApiImpl* {
        delete impl;
        --serialCounter_;
        FreePoolId(poolId);
        LogText(kCreateFailedText);
        if (firstSetUp && liveCount_ == 0) TearDownShared();
        return nullptr;
    };
    if (impl == nullptr || !impl->IsBuilt()) return fail();
    pendingLinkLost_[poolId].store(0, std::memory_order_relaxed);
    bool mapped = false;
    mapLock_.WriteLock();
    try {
        instances_[info.Serial] = impl;
        mapped = true;
    } catch (...) {
        // Out of memory for the map node: nothing throws across the boundary.
    }
    mapLock_.Unlock();
    if (!mapped) return fail();
    poolSerial_[poolId].store(info.Serial, std::memory_order_release);
    ++liveCount_;
    return impl;
}

void CMdApiMgr::ReleaseInstance(uint32_t serial) {
    CMdApiImpl* impl = nullptr;
    {
        CSectionGuard life(lifeLock_);
        mapLock_.WriteLock();
        auto it = instances_.find(serial);
        if (it != instances_.end()) {
            impl = it->second;
            instances_.erase(it);
        }
        mapLock_.Unlock();
        if (impl == nullptr) {
            g_APILog.WriteLog(1, "ReleaseInstance:$%u|unknown instance|", serial);
            return;
        }
        impl->Detach();
    }

    // Wait for the workers' holds with no lock held: a worker may need the map's read lock or
    // create and release other instances from its callback before it gives its hold back.
    const bool onLibraryThread = MdIsLibraryThread();
    if (onLibraryThread) {
        g_APILog.WriteLog(0, "Release:$%u|called on a library thread (from a callback)|", serial);
    } else {
        // A worker may hold the instance for a send that waits for room or a wait for an answer:
        // closing the connection first ends both at once (the worker reports the call as failed),
        // so the wait below is for the workers' own steps only.
        const SMdTransportOps& ops = Transport();
        const int poolId = impl->GetPoolId();
        if (poolId >= 0 && poolId < kMdMaxInstances && ops.GetConnectStatus(poolId) > 1) ops.Close(poolId);
        impl->WaitUnused();
    }

    CSectionGuard life(lifeLock_);
    // The last instance takes the shared set-up down, but not from a library thread: that
    // thread would have to join itself, so threads and transport stay up for the next instance.
    const bool last = liveCount_ == 1 && sharedUp_ && !onLibraryThread;
    if (last) {
        StopThreads();
        // The front-discovery layer ends with the last instance, through its data manager.
        CRefPtr<CMdDataMgr> dm;
        impl->GetDataMgr(dm);
        if (dm.IsValid()) dm->ExitNameService();
    }
    RetirePoolId(impl->GetPoolId());
    --liveCount_;
    if (last) {
        Transport().CleanUp();
        g_APILog.Close();
        sharedUp_ = false;
    }
    if (!onLibraryThread || !impl->DeferDeleteToLastHold()) delete impl;
}

void CMdApiMgr::RetirePoolId(int poolId) {
    if (poolId < 0 || poolId >= kMdMaxInstances) return;
    poolSerial_[poolId].store(0, std::memory_order_release);
    pendingLinkLost_[poolId].store(0, std::memory_order_relaxed);
    const SMdTransportOps& ops = Transport();
    // Status 2 is a started connection without a link (closed already, as Release does first).
    const int status = ops.GetConnectStatus(poolId);
    if (status > 2) ops.Close(poolId);
    if (status > 1) ops.StopConnect(poolId);
    FreePoolId(poolId);
}

// ---- pool ids ------------------------------------------------------------------------------

int CMdApiMgr::AllocatePoolId() {
    CSectionGuard hold(poolLock_);
    if (freePoolIds_.empty()) return kMdNoPoolId;
    const int id = freePoolIds_.front();
    if (id >= 0 && id < kMdMaxInstances) freePoolIds_.erase(freePoolIds_.begin());
    return id;
}

void CMdApiMgr::FreePoolId(int poolId) {
    if (poolId < 0 || poolId >= kMdMaxInstances) return;
    CSectionGuard hold(poolLock_);
    if (std::find(freePoolIds_.begin(), freePoolIds_.end(), poolId) == freePoolIds_.end())
        freePoolIds_.push_back(poolId);
}

// ---- lookups -------------------------------------------------------------------------------

CMdApiImpl* CMdApiMgr::FindBySerial(uint32_t serial) {
    mapLock_.ReadLock();
    auto it = instances_.find(serial);
    CMdApiImpl* impl = it != instances_.end() ? it->second : nullptr;
    mapLock_.Unlock();
    return impl;
}

CMdApiImpl* CMdApiMgr::FindByPoolId(int poolId) {
    CMdApiImpl* found = nullptr;
    mapLock_.ReadLock();
    for (const auto& entry : instances_) {
        if (entry.second->GetPoolId() == poolId) {
            found = entry.second;
            break;
        }
    }
    mapLock_.Unlock();
    return found;
}

bool CMdApiMgr::AcquireBySerial(uint32_t serial, CMdInstanceRef* out) {
    if (out == nullptr) return false;
    out->Reset();
    mapLock_.ReadLock();
    auto it = instances_.find(serial);
    CMdApiImpl* impl = it != instances_.end() && it->second->EnterUse() ? it->second : nullptr;
    mapLock_.Unlock();
    if (impl != nullptr) out->Adopt(impl);
    return impl != nullptr;
}

bool CMdApiMgr::AcquireByPoolId(int poolId, CMdInstanceRef* out) {
    return AcquireBySerial(SerialOfPoolId(poolId), out);
}

uint32_t CMdApiMgr::SerialOfPoolId(int poolId) const {
    if (poolId < 0 || poolId >= kMdMaxInstances) return 0;
    return poolSerial_[poolId].load(std::memory_order_acquire);
}

// ---- hooks ---------------------------------------------------------------------------------

bool CMdApiMgr::SetTransportOps(const SMdTransportOps* ops) {
    CSectionGuard life(lifeLock_);
    if (sharedUp_) return false;
    ops_.store(ops != nullptr ? ops : MdDefaultTransportOps(), std::memory_order_release);
    return true;
}

bool CMdApiMgr::SetWorkerFactory(MdWorkerFactory factory) {
    CSectionGuard life(lifeLock_);
    if (sharedUp_) return false;
    workerFactory_ = factory != nullptr ? factory : MdNewWorkerThread;
    return true;
}

int CMdApiMgr::LiveCount() {
    CSectionGuard life(lifeLock_);
    return liveCount_;
}

bool CMdApiMgr::IsSharedUp() {
    CSectionGuard life(lifeLock_);
    return sharedUp_;
}

CThreadBase* CMdApiMgr::WorkerThread(int index) {
    CSectionGuard life(lifeLock_);
    return index >= 0 && index < kMdWorkerCount ? workers_[index] : nullptr;
}
