// CCircularBuffer<T>: a bounded ring of fixed-size elements copied by value.
// It holds the message queues' rings and the transport command queue's ring.
//
// Not thread-safe: users lock around it (CSharedCircularBuffer, the command
// queue), with one exception: while the producers lock around Put, one
// consumer alone may Take without the lock (the indexes are atomic; an
// element is published by its index store, after its copy). The element
// array is allocated once by the constructor (not zeroed) and freed by the
// destructor; Put and Get never allocate. One slot always stays empty, so a
// ring of capacity C holds at most C - 1 elements.
#ifndef ZV_SUPPORT_QUEUE_CIRCULAR_BUFFER_H
#define ZV_SUPPORT_QUEUE_CIRCULAR_BUFFER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

template <class T>
class CCircularBuffer {
 public:
  enum : int32_t {
    kMinCapacity = 1024,
    // The largest ring: its C - 1 usable slots are the most a CSyncSemaphore
    // can count (32767), so a queue's semaphores always match its ring.
    kMaxCapacity = 32768,
  };

  // Capacity rule: n = requested + requested / 4 (rounded down); below 1024
  // the capacity is 1024, else the smallest power of two not below n, at most
  // kMaxCapacity. Examples: 0 -> 1024, 819 -> 1024, 820 -> 2048,
  // 1024 -> 2048; negative requests give 1024, huge ones kMaxCapacity.
  static int32_t RoundCapacity(int32_t requested) {
    // 64-bit so that a huge request cannot overflow.
    const int64_t n = static_cast<int64_t>(requested) + (static_cast<int64_t>(requested) >> 2);
    int64_t cap = kMinCapacity;
    while (cap < n && cap < kMaxCapacity) cap <<= 1;
    return static_cast<int32_t>(cap);
  }

  // When the element array cannot be allocated the ring stays empty and
  // full at once: Put and Get return false.
  explicit CCircularBuffer(int32_t requested)
      : m_elements(nullptr), m_capacity(RoundCapacity(requested)) {
    m_elements = new (std::nothrow) T[static_cast<uint32_t>(m_capacity)];
  }
  virtual ~CCircularBuffer() { delete[] m_elements; }
  CCircularBuffer(const CCircularBuffer&) = delete;
  CCircularBuffer& operator=(const CCircularBuffer&) = delete;

  // Copies *element in. False when full (nothing changes) or element is null.
  bool Put(const T* element) {
    if (element == nullptr || m_elements == nullptr) return false;
    const uint32_t write = m_write.load(std::memory_order_relaxed);
    const uint32_t next = (write + 1) & Mask();
    if (LooksFull(next)) return false;
    m_elements[write] = *element;
    m_write.store(next, std::memory_order_release);
    return true;
  }

  // Put of only the first `bytes` bytes of *element (all of it from sizeof(T) on); the rest of
  // the slot keeps what it held. For a trivially copyable T.
  bool PutPrefix(const T* element, size_t bytes) {
    static_assert(std::is_trivially_copyable<T>::value, "a byte copy needs a trivially copyable T");
    if (element == nullptr || m_elements == nullptr) return false;
    const uint32_t write = m_write.load(std::memory_order_relaxed);
    const uint32_t next = (write + 1) & Mask();
    if (LooksFull(next)) return false;
    std::memcpy(&m_elements[write], element, bytes < sizeof(T) ? bytes : sizeof(T));
    m_write.store(next, std::memory_order_release);
    return true;
  }
  // Copies the oldest element into *out and removes it. False when empty.
  bool Get(T* out) {
    if (out == nullptr || m_elements == nullptr) return false;
    const uint32_t read = m_read.load(std::memory_order_relaxed);
    if (LooksEmpty(read)) return false;
    *out = m_elements[read];
    m_read.store((read + 1) & Mask(), std::memory_order_release);
    return true;
  }

  // Removes the oldest element as Get does, without copying it: its slot, returned, stays as
  // it is until the next Get or Take (Put never writes the slot just read: with the ring
  // full, it is the one slot kept empty). Null when empty.
  const T* Take() {
    if (m_elements == nullptr) return nullptr;
    const uint32_t read = m_read.load(std::memory_order_relaxed);
    if (LooksEmpty(read)) return nullptr;
    const T* slot = &m_elements[read];
    m_read.store((read + 1) & Mask(), std::memory_order_release);
    return slot;
  }
  // Copies the oldest element into *out and leaves it in place. False when empty.
  bool Peek(T* out) const {
    if (out == nullptr || m_elements == nullptr) return false;
    const uint32_t read = m_read.load(std::memory_order_relaxed);
    if (LooksEmpty(read)) return false;
    *out = m_elements[read];
    return true;
  }

  // Number of queued elements.
  int32_t Count() const {
    return static_cast<int32_t>((m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire)) &
                                Mask());
  }
  int32_t Capacity() const { return m_capacity; }
  bool IsAllocated() const { return m_elements != nullptr; }

 private:
  uint32_t Mask() const { return static_cast<uint32_t>(m_capacity) - 1u; }

  // The ring seen by a producer: full when the next write slot is the read slot. The read index
  // it saw last is asked again only when that one says full (a stale one only makes the ring
  // look fuller), so a producer does not read the consumer's line on every put.
  bool LooksFull(uint32_t next) {
    if (next != m_readSeen) return false;
    m_readSeen = m_read.load(std::memory_order_acquire);
    return next == m_readSeen;
  }
  // The same for a consumer and the write index.
  bool LooksEmpty(uint32_t read) const {
    if (read != m_writeSeen) return false;
    m_writeSeen = m_write.load(std::memory_order_acquire);
    return read == m_writeSeen;
  }

  // The takers' line and the putters' line apart, so that neither side's writes take the
  // other's line away on every element.
  alignas(64) std::atomic<uint32_t> m_read{0};  // slot of the oldest element, 0..capacity-1; written by takers
  mutable uint32_t m_writeSeen = 0;             // the takers' last look at m_write (takers only)
  alignas(64) std::atomic<uint32_t> m_write{0};  // slot the next element goes to; written by putters
  uint32_t m_readSeen = 0;                       // the putters' last look at m_read (putters only)
  alignas(64) T* m_elements;                     // capacity elements, owned; null when allocation failed
  int32_t m_capacity;                            // a power of two, kMinCapacity..kMaxCapacity
};

#endif  // ZV_SUPPORT_QUEUE_CIRCULAR_BUFFER_H
