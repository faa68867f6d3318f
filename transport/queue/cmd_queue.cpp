// CCmdQueue: the ring of _QUE_DATA with counted free slots and items.
#include "transport/queue/cmd_queue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "support/util/safe_string.h"
#include "transport/zvi/zvi_log.h"

CCmdQueue::CCmdQueue(const char* name, int capacity)
    : m_freeSlots(0),
      m_items(0),
      m_ring(nullptr),
      m_capacity(std::clamp(capacity, -kMaxCapacity, kMaxCapacity)) {
    std::memset(m_name, 0, sizeof m_name);
    CopyBounded(m_name, name, sizeof m_name);
    m_freeSlots = m_capacity >= 1 ? m_capacity : kMaxCapacity;
    m_wakeBatch = std::clamp(m_freeSlots / 8, 1, kSlotWakeBatch);
    const int ringFor = m_capacity == 0 ? kMaxCapacity : (m_capacity < 0 ? -m_capacity : m_capacity);
    // Without its lock the queue has no ring either: every push and take then fails with -2.
    if (m_lock.IsValid()) m_ring = new (std::nothrow) CCircularBuffer<_QUE_DATA>(ringFor);
    if (m_ring != nullptr && !m_ring->IsAllocated()) {
        delete m_ring;
        m_ring = nullptr;
    }
    flag_bell::Register(this);
}

CCmdQueue::~CCmdQueue() {
    flag_bell::Unregister(this);
    if (m_ring != nullptr) {
        _QUE_DATA e;
        while (m_ring->Get(&e)) CBlockPool::Give(e.block);
        delete m_ring;
    }
}

void CCmdQueue::WakeForFlags() {
    // Taking the lock orders the flag store before a waiter's next check.
    { CCondLockHold guard(m_lock); }
    m_lock.NotifyAll(static_cast<int>(Slot::kFree));
    m_lock.NotifyAll(static_cast<int>(Slot::kItem));
}

bool CCmdQueue::TakeSlotWake(int freeSlots) {
    if (m_slotWaiters == 0 || m_slotWakePending || m_freeSlots < freeSlots) return false;
    m_slotWakePending = true;
    return true;
}

int CCmdQueue::WaitSlot(CCondLockHold& /*held*/, Slot which, std::uint32_t* stopFlag, std::uint32_t* exitFlag,
                        std::uint32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    int& counter = which == Slot::kFree ? m_freeSlots : m_items;
    const auto start = Clock::now();
    const auto limit = std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (m_ring == nullptr) return -2;
        if (counter > 0) {
            --counter;
            return 0;
        }
        if (ReadFlag(stopFlag) != 0) return -1000;
        if (ReadFlag(exitFlag) != 0) return -1001;
        const auto elapsed = Clock::now() - start;
        if (timeoutMs == 0 || elapsed >= limit) return -2;
        // One sleep for the whole time left: an item, a free slot and the flag bell each wake it,
        // so nothing needs a periodic look. Whole milliseconds, rounded up, so that a rest below
        // one is no busy loop.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(limit - elapsed).count();
        if (which == Slot::kFree) ++m_slotWaiters;
        m_lock.Sleep(static_cast<int>(which), static_cast<std::uint32_t>(std::max<decltype(ms)>(ms, 1)));
        if (which == Slot::kFree) {
            --m_slotWaiters;
            m_slotWakePending = false;  // this wake-up, or one that a time-out overtook
        }
    }
}

int CCmdQueue::Push(std::uint32_t tag, const char* data, int length, std::uint32_t* stopFlag,
                    std::uint32_t* exitFlag, std::uint32_t timeoutMs) {
    bool passOn = false;
    {
        CCondLockHold lock(m_lock);
        int r = WaitSlot(lock, Slot::kFree, stopFlag, exitFlag, timeoutMs);
        if (r != 0) return r;
        // Slots are left and producers sleep: the next one is woken by this producer, not by
        // the consumer, one after another, so that they do not all wake into the lock at once.
        passOn = TakeSlotWake(1);
    }
    if (passOn) m_lock.NotifyOne(static_cast<int>(Slot::kFree));
    std::uint32_t n = (data != nullptr && length >= 0) ? static_cast<std::uint32_t>(length) : 0;
    QueBlock* block = CBlockPool::Take();
    if (block == nullptr) {
        CCondLockHold guard(m_lock);
        ++m_freeSlots;  // give the slot back
        m_lock.NotifyOne(static_cast<int>(Slot::kFree));
        return -2;
    }
    if (n >= QueBlock::kDataSize) {
        WriteTransportLog(0, "Queue[%s] push a package size = %d >= %d, truncated length to %d. ", m_name,
                          length, static_cast<int>(QueBlock::kDataSize), static_cast<int>(kMaxElement));
        n = kMaxElement;
    }
    if (n != 0) std::memcpy(block->data, data, n);
    block->data[n] = '\0';
    block->length = n;
    block->readOffset = 0;

    _QUE_DATA entry{tag, block};
    _QUE_DATA dropped{0, nullptr};
    bool queued;
    {
        CCondLockHold guard(m_lock);
        if (m_capacity < 0 && m_ring->Count() >= -m_capacity && m_ring->Get(&dropped)) {
            // The dropped element's item unit is reused by the new one; the slot taken goes back.
            queued = m_ring->Put(&entry);
            ++m_freeSlots;
        } else {
            queued = m_ring->Put(&entry);
            if (queued) {
                ++m_items;
            } else {
                ++m_freeSlots;
            }
        }
    }
    // Woken after the lock is left, so that the woken side does not wake into a held lock and
    // sleep once more on it.
    if (queued && dropped.block == nullptr) {
        m_lock.NotifyOne(static_cast<int>(Slot::kItem));
    } else {
        m_lock.NotifyOne(static_cast<int>(Slot::kFree));
    }
    if (dropped.block != nullptr) {
        WriteTransportLog(0, "Queue[%s] deleted a element.", m_name);
        CBlockPool::Give(dropped.block);
    }
    if (!queued) {  // cannot happen: the slots bound the queue below the ring's size
        CBlockPool::Give(block);
        return -2;
    }
    return 0;
}

int CCmdQueue::Pop(std::uint32_t* tag, char* out, std::uint32_t* length, std::uint32_t* stopFlag,
                   std::uint32_t* exitFlag, std::uint32_t timeoutMs) {
    _QUE_DATA e{0, nullptr};
    bool wake = false;
    {
        CCondLockHold lock(m_lock);
        int r = WaitSlot(lock, Slot::kItem, stopFlag, exitFlag, timeoutMs);
        if (r != 0) return r;
        if (!m_ring->Get(&e)) {
            lock.Unlock();
            WriteTransportLog(0, "Queue[%s]取到一个空对象", m_name);
            return -2;
        }
        ++m_freeSlots;
        wake = TakeSlotWake(m_wakeBatch);
    }
    if (wake) m_lock.NotifyOne(static_cast<int>(Slot::kFree));  // after the lock, as in Push
    if (tag != nullptr) *tag = e.tag;
    if (length != nullptr) *length = e.block->length;
    if (out != nullptr) {
        std::memcpy(out, e.block->data + e.block->readOffset, e.block->length);
        out[e.block->length] = '\0';
    }
    CBlockPool::Give(e.block);
    return 0;
}

int CCmdQueue::PopRecord(std::uint32_t* tag, char* out, std::uint32_t* length, std::uint32_t* stopFlag,
                         std::uint32_t* exitFlag, std::uint32_t timeoutMs) {
    QueBlock* freed = nullptr;
    {
        CCondLockHold lock(m_lock);
        int r = WaitSlot(lock, Slot::kItem, stopFlag, exitFlag, timeoutMs);
        if (r != 0) return r;
        _QUE_DATA e{0, nullptr};
        if (!m_ring->Peek(&e)) {
            lock.Unlock();
            WriteTransportLog(0, "Queue[%s]取到一个空对象", m_name);
            return -2;
        }
        QueBlock* b = e.block;
        const char* rec = b->data + b->readOffset;
        // The record ends at its NUL or at the element's end (the block keeps a NUL behind its bytes).
        const void* nul = std::memchr(rec, '\0', b->length);
        const std::uint32_t recLen =
            nul != nullptr ? static_cast<std::uint32_t>(static_cast<const char*>(nul) - rec) : b->length;
        if (tag != nullptr) *tag = e.tag;
        if (length != nullptr) *length = recLen;
        if (out != nullptr) {
            std::memcpy(out, rec, recLen);
            out[recLen] = '\0';
        }
        // The record and its NUL are consumed; the last record (with or without a NUL of its own
        // inside the element) removes the element, so the remaining length never wraps.
        if (recLen + 1 >= b->length) {
            m_ring->Get(&e);
            freed = b;
            ++m_freeSlots;
            if (TakeSlotWake(m_wakeBatch)) m_lock.NotifyOne(static_cast<int>(Slot::kFree));
        } else {
            b->readOffset += recLen + 1;
            b->length -= recLen + 1;
            ++m_items;  // the element is still queued
            m_lock.NotifyOne(static_cast<int>(Slot::kItem));
        }
    }
    CBlockPool::Give(freed);
    return 0;
}

void CCmdQueue::Clear() {
    const int n = GetCount();
    if (n == 0) return;
    for (int i = 0; i < n; ++i) Pop(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    if (GetCount() > 0) WriteTransportLog(0, "Queue[%s] CCmdQueue::Clear() failed.", m_name);
}

int CCmdQueue::GetCount() {
    CCondLockHold guard(m_lock);
    return m_ring != nullptr ? m_ring->Count() : 0;
}
