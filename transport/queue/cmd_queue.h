// CCmdQueue: the transport's bounded, thread-safe byte-message queue: one per connection for its
// answers ("数据队列%d") and one process-wide for pushed data ("推送队列"). An element is a tag and up
// to 8191 bytes held in a QueBlock of the process-wide CBlockPool. A queue made with a capacity of -1
// to -1023 never blocks its producer: when full it drops its oldest element. Consumers take a whole
// element (Pop) or one NUL-terminated record of it at a time (PopRecord).
//
// Waits block: a take sleeps until an element arrives, a blocked push until a slot frees, and either
// also wakes when the caller's stop or exit flag is set (RingFlagBell, transport/flag_wait.h) or the
// time-out passes. Results of every push and take: 0 done; -2 time-out, a missing part, or nothing
// found; -1000 the stop flag is set; -1001 the exit flag is set. Flags are checked only when the
// queue cannot serve at once (an available slot or element is taken even with a flag set).
//
// Producers blocked on a full queue are woken once a batch of slots has come back (kSlotWakeBatch,
// an eighth of the slots for a small queue, at least one), not at every take: one wake-up per take
// would cost the consumer a wake-up for each element while the producers are ahead of it. The
// consumer wakes one of them; each producer that finds slots left while others sleep wakes the
// next, so they come one after another instead of all at once into the lock. A blocked producer
// that finds a slot free without being woken still takes it at its own next look (a wake-up of
// its queue, the flag bell or its time-out), so it never fails while a slot is free.
//
// Thread-safety: any number of producers and consumers. m_lock (a lock in the process's own memory,
// so a hand-off that finds nobody asleep makes no system call) guards the ring and both counters;
// block contents are copied outside the lock except by PopRecord, which may leave the element queued.
#pragma once

#include <cstdint>
#include <mutex>

#include "support/queue/circular_buffer.h"
#include "support/sync/cond_lock.h"
#include "transport/queue/block_pool.h"
#include "transport/flag_wait.h"

// Ring entry: the element's tag and its block.
struct _QUE_DATA {
    std::uint32_t tag;
    QueBlock* block;
};

class CCmdQueue final : private flag_bell::Waiter {
  public:
    static constexpr int kMaxCapacity = 1024;
    static constexpr int kSlotWakeBatch = 32;  // freed slots that wake blocked producers
    static constexpr std::uint32_t kMaxElement = QueBlock::kDataSize - 1;  // 8191 bytes

    // name: at most 19 characters kept (log lines only). capacity is clamped to -1024..1024; the
    // number of slots is the capacity when >= 1, else 1024; negative means drop-oldest at |capacity|.
    CCmdQueue(const char* name, int capacity);
    ~CCmdQueue();
    CCmdQueue(const CCmdQueue&) = delete;
    CCmdQueue& operator=(const CCmdQueue&) = delete;

    // Queues length bytes of data (NULL or negative length: an empty element) under tag; 8192 bytes
    // or more are cut to 8191 with a log line. Waits up to timeoutMs for a free slot.
    int Push(std::uint32_t tag, const char* data, int length, std::uint32_t* stopFlag,
             std::uint32_t* exitFlag, std::uint32_t timeoutMs);
    // Takes the oldest whole element: its tag, its length, and its bytes with a NUL behind them into
    // out, which holds length + 1 bytes (8192 always suffice). Waits up to timeoutMs.
    int Pop(std::uint32_t* tag, char* out, std::uint32_t* length, std::uint32_t* stopFlag,
            std::uint32_t* exitFlag, std::uint32_t timeoutMs);
    // Takes the next NUL-terminated record of the oldest element (out holds 8192 bytes); the element
    // leaves the queue with its last record. An empty element yields one empty record.
    int PopRecord(std::uint32_t* tag, char* out, std::uint32_t* length, std::uint32_t* stopFlag,
                  std::uint32_t* exitFlag, std::uint32_t timeoutMs);
    // Discards every queued element without waiting.
    void Clear();
    // Number of queued elements (0 without a ring).
    int GetCount();

    int GetCapacity() const { return m_capacity; }
    const char* GetName() const { return m_name; }

  private:
    // The two slots, also the numbers of m_lock's conditions that their waiters sleep on.
    enum class Slot { kFree = 0, kItem = 1 };
    // Lock held: whether a blocked producer is to be woken now (some sleep, none is being woken
    // already, and at least freeSlots slots are free); true marks the wake-up as under way.
    bool TakeSlotWake(int freeSlots) ZV_REQUIRES(m_lock);
    // Takes one unit of the given counter, waiting as documented above; 0 or a result code.
    // Called with lock held.
    int WaitSlot(CCondLockHold& lock, Slot which, std::uint32_t* stopFlag, std::uint32_t* exitFlag,
                 std::uint32_t timeoutMs) ZV_REQUIRES(m_lock);
    void WakeForFlags() override;

    // Its conditions: Slot::kFree, a free slot came back (producers wait); Slot::kItem, an element
    // was queued (consumers wait).
    CCondLock m_lock;
    int m_freeSlots ZV_GUARDED_BY(m_lock);                 // slots a producer may still take
    int m_items ZV_GUARDED_BY(m_lock);                     // elements a consumer may still take
    int m_slotWaiters ZV_GUARDED_BY(m_lock) = 0;           // producers waiting for a free slot
    bool m_slotWakePending ZV_GUARDED_BY(m_lock) = false;  // one of them is being woken
    int m_wakeBatch = 1;  // fixed: free slots that make a take wake one of them
    CCircularBuffer<_QUE_DATA>* m_ring ZV_GUARDED_BY(m_lock);  // NULL when it could not be made
    int m_capacity;   // fixed: requested capacity clamped to -1024..1024
    char m_name[20];  // fixed
};
