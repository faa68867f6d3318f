// CSharedCircularBuffer<T>: CCircularBuffer with a critical section around
// every Put and Get (and the reads), so any number of threads may use it;
// TakeAlone serves a ring's one consumer without it. The section is held only
// for the index test and the copy of one element.
#ifndef ZV_SUPPORT_QUEUE_SHARED_CIRCULAR_BUFFER_H
#define ZV_SUPPORT_QUEUE_SHARED_CIRCULAR_BUFFER_H

#include "support/queue/circular_buffer.h"
#include "support/thread/sync_section.h"
#include "support/thread/thread_annotations.h"

template <class T>
class CSharedCircularBuffer : public CCircularBuffer<T> {
 public:
  explicit CSharedCircularBuffer(int32_t requested) : CCircularBuffer<T>(requested) {}
  ~CSharedCircularBuffer() override {}

  bool Put(const T* element) {
    Hold h(m_section);
    return CCircularBuffer<T>::Put(element);
  }
  bool PutPrefix(const T* element, size_t bytes) {
    Hold h(m_section);
    return CCircularBuffer<T>::PutPrefix(element, bytes);
  }
  // PutPrefix of elements[0..n) in order, under one hold of the section: how many went in
  // (fewer than n only when the ring filled).
  int PutPrefixMany(const T* elements, const size_t* bytes, int n) {
    Hold h(m_section);
    int put = 0;
    while (put < n && CCircularBuffer<T>::PutPrefix(&elements[put], bytes[put])) ++put;
    return put;
  }
  bool Get(T* out) {
    Hold h(m_section);
    return CCircularBuffer<T>::Get(out);
  }
  // CCircularBuffer::Take for the ring's one consumer, without the section: the producers keep
  // to the section among themselves, and the element's index store publishes it. The slot's
  // contents are read after it. No other thread may take from the ring (Get, TakeAlone) while
  // one is in here.
  const T* TakeAlone() { return CCircularBuffer<T>::Take(); }
  bool Peek(T* out) {
    Hold h(m_section);
    return CCircularBuffer<T>::Peek(out);
  }
  int32_t Count() {
    Hold h(m_section);
    return CCircularBuffer<T>::Count();
  }

 private:
  // Leaves the section on every way out, a thrown copy included.
  struct ZV_SCOPED_CAPABILITY Hold {
    explicit Hold(CSyncSection& s) ZV_ACQUIRE(s) : section(s) { section.Lock(); }
    ~Hold() ZV_RELEASE() { section.Unlock(); }
    CSyncSection& section;
  };

  // Guards the base ring's indexes and elements. On a cache line of its own: the producers'
  // lock and unlock on every element must not take the line of the ring's fixed fields (or
  // of the derived queue's) from the consumer, which reads those without the section.
  alignas(64) CSyncSection m_section;
};

#endif  // ZV_SUPPORT_QUEUE_SHARED_CIRCULAR_BUFFER_H
