// QueBlock, the storage of one command-queue element, and CBlockPool, the process-wide free list that
// recycles them so that queueing allocates nothing once the pool has grown to the peak load.
//
// Thread-safety: CBlockPool::Take and CBlockPool::Give may be called from any thread; the free list
// is guarded by the pool's CMUTEX. CreateProcessPool / DestroyProcessPool run at transport
// initialisation and clean-up, which overlap no other transport call.
#pragma once

#include <cstdint>

#include "support/sync/mutex.h"
#include "support/thread/thread_annotations.h"

struct QueBlock {
    static constexpr std::uint32_t kDataSize = 8192;
    // While the block is on the pool's free list, these first 8 bytes hold the link to the next one.
    std::uint32_t readOffset;  // first unread byte of data
    std::uint32_t length;      // unread bytes from readOffset; data[readOffset + length] is a NUL
    char data[kDataSize];
};
static_assert(sizeof(QueBlock*) <= 2 * sizeof(std::uint32_t), "the free-list link fits the block head");

class CBlockPool {
  public:
    static constexpr int kGrowBy = 32;

    // The process-wide pool. Create makes it (with kGrowBy blocks) unless one exists; Destroy frees
    // the pool and every block on its free list (blocks still queued are freed by their Give later).
    static void CreateProcessPool();
    static void DestroyProcessPool();

    // A block from the process pool (the list grows by kGrowBy when empty); without a pool a block
    // made for the caller. NULL only when memory is exhausted.
    static QueBlock* Take();
    // Returns a block to the process pool, or frees it when there is no pool. NULL is ignored.
    static void Give(QueBlock* block);

    // Number of blocks on the free list (0 without a pool); for tests and diagnostics.
    static int FreeCount();

  private:
    CBlockPool();
    ~CBlockPool();
    bool Grow() ZV_REQUIRES(m_lock);

    CMUTEX m_lock;
    QueBlock* m_free ZV_GUARDED_BY(m_lock);  // head of the free list
    int m_freeCount ZV_GUARDED_BY(m_lock);   // blocks on the free list
};
