// CEventRingQueue<T>: the blocking bounded queue of the API core's messages.
// Two semaphores count the free slots and the queued elements; the
// critical section of CSharedCircularBuffer serialises the copies.
//
// Thread-safe: any number of producers and consumers at once; elements leave
// in the order they went in. Push and Pop block at most timeoutMs (0: no
// waiting; negative: fail at once). No allocation after construction.
#ifndef ZV_SUPPORT_QUEUE_EVENT_RING_QUEUE_H
#define ZV_SUPPORT_QUEUE_EVENT_RING_QUEUE_H

#include <new>

#include "support/queue/shared_circular_buffer.h"
#include "support/sync/sync_semaphore.h"

template <class T>
class CEventRingQueue : public CSharedCircularBuffer<T> {
 public:
  // Holds capacity - 1 elements (see CCircularBuffer::RoundCapacity); both
  // semaphores have that maximum. A part that cannot be made makes every
  // Push and Pop return false.
  explicit CEventRingQueue(int32_t requested)
      : CSharedCircularBuffer<T>(requested),
        m_freeSlots(new (std::nothrow) CSyncSemaphore(nullptr, Usable(), Usable())),
        m_items(new (std::nothrow) CSyncSemaphore(nullptr, 0, Usable())) {}
  ~CEventRingQueue() override {
    delete m_items;
    delete m_freeSlots;
  }

  // Copies *element in, waiting at most timeoutMs for a free slot. True when
  // queued; false on time-out, a negative time-out, or a missing part.
  bool Push(const T* element, int timeoutMs) {
    if (m_freeSlots == nullptr || m_items == nullptr || element == nullptr) return false;
    if (m_freeSlots->TimedWait(timeoutMs) != 0) return false;
    if (!CSharedCircularBuffer<T>::Put(element)) {
      m_freeSlots->Release();  // give the slot back rather than lose it
      return false;
    }
    return m_items->Release() == 0;
  }

  // Takes the oldest element into *out, waiting at most timeoutMs for one.
  // True when taken; false on time-out, a negative time-out, or a missing part.
  bool Pop(T* out, int timeoutMs) {
    if (m_freeSlots == nullptr || m_items == nullptr || out == nullptr) return false;
    if (m_items->TimedWait(timeoutMs) != 0) return false;
    if (!CSharedCircularBuffer<T>::Get(out)) {
      m_items->Release();
      return false;
    }
    return m_freeSlots->Release() == 0;
  }

 private:
  unsigned Usable() const { return static_cast<unsigned>(this->Capacity() - 1); }

  CSyncSemaphore* m_freeSlots;  // owned; one unit per free slot
  CSyncSemaphore* m_items;      // owned; one unit per queued element
};

#endif  // ZV_SUPPORT_QUEUE_EVENT_RING_QUEUE_H
