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
#ifndef ZV_SUPPORT_QUEUE_EVENT_RING_QUEUE_H
#define ZV_SUPPORT_QUEUE_EVENT_RING_QUEUE_H

#include <atomic>
#include <new>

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
    // a wake-up on every pop.
    if (m_freeSlots != nullptr) m_freeSlots->SetSpinChecks(kFullRingSpinChecks);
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

  // Takes the oldest element into *out, waiting at most timeoutMs for one.
  // True when taken; false on time-out, a negative time-out, a missing part,
  // or a Wake while the queue was empty.
  bool Pop(T* out, int timeoutMs) {
    if (m_freeSlots == nullptr || m_items == nullptr || out == nullptr) return false;
    if (m_items->TimedWait(timeoutMs) != 0) return false;
    if (!CSharedCircularBuffer<T>::Get(out)) {
      NoElementBehindUnit();
      return false;
    }
    return m_freeSlots->Release() == 0;
  }

  // Pop for a queue with one consumer, without the copy: the oldest element is taken exactly
  // as Pop takes it (its free slot counted at once, the same waits and results) and returned
  // in its slot, which stays unchanged until the next Pop or PopInPlace on this queue. Null
  // where Pop returns false. The one consumer takes the units of the elements already queued
  // together, so that a busy ring costs it one operation on that count per group, not one per
  // element (the count the producers share is the one of free slots, unchanged).
  const T* PopInPlace(int timeoutMs) {
    if (m_freeSlots == nullptr || m_items == nullptr || timeoutMs < 0) return nullptr;
    if (m_unitsInHand > 0) {
      --m_unitsInHand;
    } else {
      if (m_items->TimedWait(timeoutMs) != 0) return nullptr;
      m_unitsInHand = m_items->TakeUpTo(kUnitsTakenAtOnce);
    }
    const T* element = CSharedCircularBuffer<T>::Take();
    if (element == nullptr) {
      NoElementBehindUnit();
      return nullptr;
    }
    return m_freeSlots->Release() == 0 ? element : nullptr;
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
    int none = 0;
    if (!m_wakeToken.compare_exchange_strong(none, 1, std::memory_order_acq_rel)) return true;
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

  // A unit of the item semaphore taken with no element behind it: it was the wake token's
  // (consumed now), or else it is given back.
  void NoElementBehindUnit() {
    int token = 1;
    if (m_wakeToken.compare_exchange_strong(token, 0, std::memory_order_acq_rel)) return;
    m_items->Release();
  }

  unsigned Usable() const { return static_cast<unsigned>(this->Capacity() - 1); }
  static constexpr int kFullRingSpinChecks = 4096;
  static constexpr int kUnitsTakenAtOnce = 64;
  int m_unitsInHand = 0;  // PopInPlace's consumer only: element units taken ahead

  CSyncSemaphore* m_freeSlots;  // owned; one unit per free slot
  CSyncSemaphore* m_items;      // owned; one unit per queued element and per wake token
  std::atomic<int> m_wakeToken{0};  // 1 while a Wake's unit is in m_items, not yet taken
};

#endif  // ZV_SUPPORT_QUEUE_EVENT_RING_QUEUE_H
