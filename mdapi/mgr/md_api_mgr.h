// CMdApiMgr: the process-wide owner of what API instances share: instance serials and pool ids
// (transport connection numbers), the map from serial to instance, the four message queues,
// the five shared worker threads, the transport's initialisation and status callback, and the
// version text. Created on first use, never destroyed.
//
// Lifecycle: the first live instance opens the API log, initialises the transport and starts
// the worker threads ("shared set-up"); the release of the last one stops the threads, cleans
// the transport up and closes the log. Creation and release are serialised by one lifecycle
// lock and the first/last decisions are taken under it, so the threads never run without a
// transport and no instance lives without threads. A failed set-up is undone completely.
//
// Locks, in the order they are taken: lifeLock_ (lifecycle), then mapLock_ (instance map), then
// poolLock_ (free pool ids). Workers take only mapLock_ for reading, briefly, in the lookups;
// the transport's status callback takes none (it reads poolSerial_ and writes the queue).
// Release waits for the in-use holds of its instance with no lock held.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "mdapi/mgr/md_factories.h"
#include "mdapi/mgr/md_instance_ref.h"
#include "mdapi/msg/msg_queue.h"
#include "support/sync/rw_lock.h"
#include "support/sync/section_lock.h"
#include "support/thread/thread_annotations.h"

class CMdApiImpl;
class CThreadBase;

// Level of the API log for the next shared set-up; CZVYorMdApi::SetLogLevel writes it.
extern std::atomic<int> g_LogLevel;

constexpr int kMdMaxInstances = 256;  // pool ids 0..255
constexpr int kMdNoPoolId = 512;      // AllocatePoolId: none free

class CMdApiMgr {
  public:
    // The manager, created on the first call (thread-safe), never destroyed.
    static CMdApiMgr* GetInstance();

    // A new instance, or null: no free pool id (256 live), the transport could not be set up
    // (log line "初始化 创建行情实例失败"), or the instance could not be built (same line).
    // flowPath: directory of the API log for the first live instance; null reads as "".
    CMdApiImpl* CreateInstance(const char* flowPath, bool flag1, bool flag2);
    // Removes the instance from the map, waits until no worker holds it (not when called on a
    // library thread: the caller's error, logged, and the deletion is left to the last hold),
    // closes and stops its connection, frees its pool id and deletes it. The last release also
    // stops the threads, ends the name service, cleans the transport up and closes the log.
    // An unknown serial changes nothing.
    void ReleaseInstance(uint32_t serial);

    // Lookups (map read lock). The raw pointers are only valid while the instance cannot be
    // released: workers use the Acquire forms, which give a hold (see CMdInstanceRef).
    CMdApiImpl* FindBySerial(uint32_t serial);
    CMdApiImpl* FindByPoolId(int poolId);
    bool AcquireBySerial(uint32_t serial, CMdInstanceRef* out);
    bool AcquireByPoolId(int poolId, CMdInstanceRef* out);
    // Serial of the live instance with that pool id, 0 when none. Lock-free.
    uint32_t SerialOfPoolId(int poolId) const;

    // 0 ReqConnQueue, 1 ReqTradeQueue, 2 RspTradeQueue, 5 RtnQueue; null for other numbers.
    CMdMsgQueue* GetQueue(int number);
    // "2.4.60627.0", or with ",IPV6=[addr]" when the transport reports an IPv6 address. The
    // returned text stays valid for the process.
    const char* GetVersionText() const;

    // Pool ids, under poolLock_: the first free id (never-used ids before freed ones) or
    // kMdNoPoolId; FreePoolId appends a valid id not already free.
    int AllocatePoolId();
    void FreePoolId(int poolId);

    // Create and start / stop and delete the five worker threads. Called under the lifecycle
    // lock by the shared set-up and the last release. StartThreads returns false when a thread
    // could not be created (out of memory) or started; the caller stops the others.
    bool StartThreads() ZV_REQUIRES(lifeLock_);
    void StopThreads() ZV_REQUIRES(lifeLock_);
    // Joins the worker threads (without stopping them) when exactly one instance is live;
    // returns 0. Blocks until the threads end. Nothing in the library calls it.
    int JoinThreads();
    // Take / give back the map's read lock for a caller. Nothing in the library calls them.
    void LockMapRead() ZV_ACQUIRE_SHARED(mapLock_);
    void UnlockMap() ZV_RELEASE_GENERIC(mapLock_);

    // The transport's status callback (transport threads, inside the connection's status lock).
    // Never blocks: a link-lost event (5 -> 6) is posted with PostLinkLost.
    static void OnStatusChange_MDV3N(int conn, int oldStatus, int newStatus);
    // The end of the link of the instance with this pool id and serial (a lost link, or the
    // server's closing push seen by the TCP receive thread): sets the instance's pending flag
    // and wakes the event thread, which takes the flag before its next message
    // (TakePendingLinkLost). Needs no queue slot, so it is never dropped; never blocks; a second
    // post before the take is the same event. Ignored for a pool id outside 0..255 or serial 0.
    // Any thread, lock-free.
    void PostLinkLost(int poolId, uint32_t serial);
    // For the event thread: collects and clears the pending link-lost flags; writes the serials
    // into serials[0..capacity) and returns how many. Lock-free; one atomic read while nothing
    // is pending.
    int TakePendingLinkLost(uint32_t* serials, int capacity);

    // The transport binding in use.
    const SMdTransportOps& Transport() const { return *ops_.load(std::memory_order_acquire); }

    // Test and wiring hooks; refused (false) while the shared set-up is up.
    bool SetTransportOps(const SMdTransportOps* ops);
    bool SetWorkerFactory(MdWorkerFactory factory);
    // Instances created and not yet fully released; whether the shared set-up is up.
    int LiveCount();
    bool IsSharedUp();
    // The worker thread at an index (kMdWorker*), null when not running. For tests.
    CThreadBase* WorkerThread(int index);

    virtual ~CMdApiMgr();

  private:
    CMdApiMgr();
    CMdApiMgr(const CMdApiMgr&) = delete;
    CMdApiMgr& operator=(const CMdApiMgr&) = delete;

    // Shared set-up for the first live instance and its undo. Under lifeLock_.
    bool SetUpShared(const char* flowPath) ZV_REQUIRES(lifeLock_);
    void TearDownShared() ZV_REQUIRES(lifeLock_);
    void BuildVersionText(const char* ipv6);
    // Closes and stops the instance's connection and frees its pool id. Under lifeLock_.
    void RetirePoolId(int poolId) ZV_REQUIRES(lifeLock_);

    uint32_t serialCounter_ ZV_GUARDED_BY(lifeLock_) = 0;  // last serial handed out
    char versionText_[2][100];                   // written under lifeLock_; see versionIndex_
    std::atomic<int> versionIndex_{0};           // which buffer readers use
    std::vector<int> freePoolIds_ ZV_GUARDED_BY(poolLock_);
    std::map<uint32_t, CMdApiImpl*> instances_ ZV_GUARDED_BY(mapLock_);  // owns the live instances
    CThreadBase* workers_[kMdWorkerCount] ZV_GUARDED_BY(lifeLock_) = {};
    CMdMsgQueue* queues_[4] = {};                // fixed after construction
    CSectionLock poolLock_;
    CRWLock mapLock_;
    CSectionLock lifeLock_;
    int liveCount_ ZV_GUARDED_BY(lifeLock_) = 0;  // created, not yet fully released
    bool sharedUp_ ZV_GUARDED_BY(lifeLock_) = false;  // log, transport, threads up
    std::atomic<const SMdTransportOps*> ops_;  // set while !sharedUp_ (lifeLock_)
    MdWorkerFactory workerFactory_ ZV_GUARDED_BY(lifeLock_);
    // Per pool id, lock-free for the status callback: the serial of its live instance (0 none)
    // and the serial of a posted link-lost event not taken yet (0 none).
    std::atomic<uint32_t> poolSerial_[kMdMaxInstances];
    std::atomic<uint32_t> pendingLinkLost_[kMdMaxInstances];
    std::atomic<bool> anyPendingLinkLost_{false};  // set after a slot above is; cleared by the taker
};
