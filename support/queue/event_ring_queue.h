// CEventRingQueue<T>: the blocking bounded queue of the API core's messages.
// Two semaphores count the free slots and the queued elements; the
// critical section of CSharedCircularBuffer serialises the copies.
//
// Thread-safe: any number of producers and consumers at once; elements leave
// in the order they went in. Push and Pop block at most timeoutMs (0: no
// waiting; negative: fail at once). No allocation after construction.
//
// Wake lets a consumer block in Pop without a short time-out: it ends one
// blocked (or the next) Pop of an empty queue at once, without an element.
// One wake token is held at a time; the element semaphore has room for it
// beside the elements, so a token never costs a producer its slot. Meant for
// a queue with one consumer (the one being stopped).
//
// WakeAhead is the producer side's word that an element is on its way: a
// consumer asleep on the empty queue is woken now and watches the queue for a
// short while, so that its wake-up runs beside the work that makes the element
// instead of after it. It uses the same token (a stop's Wake overrides it); a
// Pop or PopInPlace that finds it and no element waits on for the rest of its
// time, so it never ends a wait early.
#ifndef ZV_SUPPORT_QUEUE_EVENT_RING_QUEUE_H
#define ZV_SUPPORT_QUEUE_EVENT_RING_QUEUE_H

#include <atomic>
#include <cstdint>
#include <new>

#include "support/platform/platform.h"
#include "support/queue/shared_circular_buffer.h"
#include "support/sync/sync_semaphore.h"

template <class T>
class CEventRingQueue : public CSharedCircularBuffer<T> {
 public:
  // Holds capacity - 1 elements (see CCircularBuffer::RoundCapacity); the
  // free-slot semaphore has that maximum, the element one a unit more for
  // the wake token. A part that cannot be made makes every
  // Push and Pop return false.
  explicit CEventRingQueue(int32_t requested)
      : CSharedCircularBuffer<T>(requested),
        m_freeSlots(new (std::nothrow) CSyncSemaphore(nullptr, Usable(), Usable())),
        m_items(new (std::nothrow) CSyncSemaphore(nullptr, 0, Usable() + 1)) {
    // A producer finds the ring full only while the consumer runs flat out and frees a slot
    // every few microseconds: it watches longer before it sleeps, so the consumer does not pay
    // a wake-up on every pop, and it looks only every few pauses, so the consumer's release is
    // not a transfer of the count's line on every pop (the ring is full: the wait costs no
    // element anything).
    if (m_freeSlots != nullptr) m_freeSlots->SetSpinChecks(kFullRingSpinChecks, kFullRingSpinPauses);
  }
  ~CEventRingQueue() override {
    delete m_items;
    delete m_freeSlots;
  }

  // Copies *element in, waiting at most timeoutMs for a free slot. True when
  // queued; false on time-out, a negative time-out, or a missing part.
  bool Push(const T* element, int timeoutMs) {
    return PushWith(element, timeoutMs, [this, element] { return CSharedCircularBuffer<T>::Put(element); });
  }

  // Push that copies only the first `bytes` bytes of *element (CCircularBuffer::PutPrefix): the
  // consumer finds the rest of its element unspecified. The same waits and results as Push.
  bool PushPrefix(const T* element, size_t bytes, int timeoutMs) {
    return PushWith(element, timeoutMs,
                    [this, element, bytes] { return CSharedCircularBuffer<T>::PutPrefix(element, bytes); });
  }

  // PushPrefix of elements[0..n) (bytes[i] of element i) for a producer that has several at once:
  // the free slots there are taken with one operation, the copies made under one hold of the
  // section and the elements counted with one release, in this order, so a consumer sees them
  // as n single pushes made one after another. Waits at most timeoutMs only when no slot is
  // free at all. Returns how many were queued, always the first ones (0 on time-out, a negative
  // time-out or a missing part); the caller pushes the rest again.
  int PushPrefixMany(const T* elements, const size_t* bytes, int n, int timeoutMs) {
    if (m_freeSlots == nullptr || m_items == nullptr || elements == nullptr || bytes == nullptr || n < 1)
      return 0;
    int slots = m_freeSlots->TakeUpTo(n);
    if (slots == 0) {
      if (m_freeSlots->TimedWait(timeoutMs) != 0) return 0;
      slots = 1 + (n > 1 ? m_freeSlots->TakeUpTo(n - 1) : 0);
    }
    const int put = CSharedCircularBuffer<T>::PutPrefixMany(elements, bytes, slots);
    if (put < slots) m_freeSlots->ReleaseMany(slots - put);  // give the slots back rather than lose them
    return m_items->ReleaseMany(put) == 0 ? put : 0;
  }

  // Takes the oldest element into *out, waiting at most timeoutMs for one.
  // True when taken; false on time-out, a negative time-out, a missing part,
  // or a Wake while the queue was empty.
  bool Pop(T* out, int timeoutMs) {
    if (m_freeSlots == nullptr || m_items == nullptr || out == nullptr || timeoutMs < 0) return false;
    uint64_t deadline = 0;
    for (;;) {
      if (!WaitUnits(timeoutMs, &deadline, 1)) return false;
      if (CSharedCircularBuffer<T>::Get(out)) return m_freeSlots->Release() == 0;
      if (NoElementBehindUnit() != kAheadToken) return false;
    }
  }

  // Pop for a queue with one consumer, without the copy: the oldest element is taken exactly
  // as Pop takes it (its free slot counted at once, the same waits and results) and returned
  // in its slot, which stays unchanged until the next Pop or PopInPlace on this queue. Null
  // where Pop returns false. The one consumer takes the units of the elements already queued
  // together, so that a busy ring costs it one operation on that count per group, not one per
  // element (the count the producers share is the one of free slots, unchanged).
  const T* PopInPlace(int timeoutMs) {
    if (m_freeSlots == nullptr || m_items == nullptr || timeoutMs < 0) return nullptr;
    uint64_t deadline = 0;
    for (;;) {
      // An ahead token that did not end this wait came with units taken ahead: the element
      // it announced has been taken already, so nobody is watched for.
      const bool inHand = m_unitsInHand > 0;
      if (inHand) {
        --m_unitsInHand;
      } else {
        const int units = WaitUnits(timeoutMs, &deadline, kUnitsTakenAtOnce);
        if (units == 0) return nullptr;
        m_unitsInHand = units - 1;
      }
      // The one consumer takes without the section the producers share.
      const T* element = CSharedCircularBuffer<T>::TakeAlone();
      if (element != nullptr) return m_freeSlots->Release() == 0 ? element : nullptr;
      if (NoElementBehindUnit() != kAheadToken) return nullptr;
      if (!inHand) WatchAhead();
    }
  }

  // See the header comment. Never blocks; does nothing while the consumer is not asleep (one
  // read of the element count) or a token is pending already. True when it woke a consumer.
  bool WakeAhead() {
    if (m_items == nullptr || !m_items->HasWaiter()) return false;
    int none = 0;
    if (!m_wakeToken.compare_exchange_strong(none, kAheadToken, std::memory_order_acq_rel)) return false;
    if (m_items->Release() != 0) {
      int mine = kAheadToken;  // no unit to spare (a full largest ring): no Pop waits then
      m_wakeToken.compare_exchange_strong(mine, 0, std::memory_order_acq_rel);
      return false;
    }
    return true;
  }

  // For PopInPlace's consumer when it stops popping: the units it took ahead go back, so that
  // any later Pop or PopInPlace (of another thread too) finds the elements behind them.
  void ReturnUnitsInHand() {
    for (; m_unitsInHand > 0; --m_unitsInHand) m_items->Release();
  }
  // Ends a Pop that waits on the empty queue (or the next one) at once, with
  // false. Never blocks; a token already pending makes it a no-op. False for
  // a missing part, or a full queue of the largest ring (no Pop waits then).
  bool Wake() {
    if (m_items == nullptr) return false;
    int token = m_wakeToken.load(std::memory_order_acquire);
    for (;;) {
      if (token == kStopToken) return true;
      // An ahead token's unit is in the count already: it becomes the stop's.
      if (token == kAheadToken) {
        if (m_wakeToken.compare_exchange_weak(token, kStopToken, std::memory_order_acq_rel)) return true;
        continue;
      }
      if (m_wakeToken.compare_exchange_weak(token, kStopToken, std::memory_order_acq_rel)) break;
    }
    if (m_items->Release() != 0) {
      // Only the largest ring's semaphore (32767) has no unit to spare, and only when the queue
      // is full: then a Pop does not wait anyway.
      m_wakeToken.store(0, std::memory_order_release);
      return false;
    }
    return true;
  }

 private:
  template <class PutFn>
  bool PushWith(const T* element, int timeoutMs, PutFn put) {
    if (m_freeSlots == nullptr || m_items == nullptr || element == nullptr) return false;
    if (m_freeSlots->TimedWait(timeoutMs) != 0) return false;
    if (!put()) {
      m_freeSlots->Release();  // give the slot back rather than lose it
      return false;
    }
    return m_items->Release() == 0;
  }

  // Takes up to max units of the element count, waiting for the first at most timeoutMs from
  // the first wait of this take (*deadline: 0 until then). The units taken; 0 at the time-out.
  int WaitUnits(int timeoutMs, uint64_t* deadline, int max) {
    const int units = m_items->TakeUpTo(max);
    if (units > 0 || timeoutMs == 0) return units;
    const uint64_t now = plat::TickMs();
    if (*deadline == 0) *deadline = now + static_cast<uint64_t>(timeoutMs);
    if (now >= *deadline) return 0;
    if (m_items->TimedWait(static_cast<int>(*deadline - now)) != 0) return 0;
    return 1 + (max > 1 ? m_items->TakeUpTo(max - 1) : 0);
  }

  // After an ahead token: watches the element count for up to kAheadWatchUs and takes the units
  // that come into hand (none: the caller waits on).
  void WatchAhead() {
    const uint64_t until = plat::TickUs() + kAheadWatchUs;
    for (unsigned i = 1;; ++i) {
      const int units = m_items->TakeUpTo(kUnitsTakenAtOnce);
      if (units > 0) {
        m_unitsInHand = units;
        return;
      }
      if (i % 16 == 0 && plat::TickUs() >= until) return;
      plat::CpuRelax();
    }
  }

  // A unit of the item semaphore taken with no element behind it: it was a token's (consumed
  // now, and returned: kStopToken or kAheadToken), or else it is given back (0).
  int NoElementBehindUnit() {
    int token = m_wakeToken.load(std::memory_order_acquire);
    while (token != 0 && !m_wakeToken.compare_exchange_weak(token, 0, std::memory_order_acq_rel)) {
    }
    if (token == 0) m_items->Release();
    return token;
  }

  unsigned Usable() const { return static_cast<unsigned>(this->Capacity() - 1); }
  static constexpr int kFullRingSpinPauses = 256;
  static constexpr int kFullRingSpinChecks = 4096 / kFullRingSpinPauses;
  static constexpr int kUnitsTakenAtOnce = 64;
  static constexpr int kStopToken = 1;
  static constexpr int kAheadToken = 2;
  // How long a consumer woken ahead watches for its element: longer than the wake-up of the
  // thread that makes it, and short enough that a word with nothing behind it costs little.
  static constexpr uint64_t kAheadWatchUs = 50;

  // Fixed after construction and read on every push and pop: a line apart from the section,
  // which the producers write on every push.
  alignas(64) CSyncSemaphore* m_freeSlots;  // owned; one unit per free slot
  CSyncSemaphore* m_items;                  // owned; one unit per queued element and per wake token
  // kStopToken or kAheadToken while that token's unit is in m_items, not yet taken; else 0
  std::atomic<int> m_wakeToken{0};
  // PopInPlace's consumer only: element units taken ahead. Written on every pop, so on a line
  // that no producer reads.
  alignas(64) int m_unitsInHand = 0;
};

#endif  // ZV_SUPPORT_QUEUE_EVENT_RING_QUEUE_H
