// CRefPtr<T>: a counted pointer (object pointer plus a separately allocated
// count) through which an API instance, its extension object and the worker
// threads share the instance's data manager.
//
// The count is atomic: copies may be made and dropped on different threads,
// and exactly one release sees it reach 0 and deletes the object (through
// its virtual destructor when T has one). One CRefPtr object itself is used
// by one thread at a time. Nothing throws: a count that cannot be allocated
// deletes the object and leaves the pointer empty (Attach returns false).
#ifndef ZV_SUPPORT_QUEUE_REF_PTR_H
#define ZV_SUPPORT_QUEUE_REF_PTR_H

#include <atomic>
#include <new>

template <class T>
class CRefPtr {
 public:
  CRefPtr() : m_object(nullptr), m_count(nullptr) {}
  // Takes ownership of object (count 1); a null object gives an empty pointer.
  explicit CRefPtr(T* object) : m_object(nullptr), m_count(nullptr) { Attach(object); }
  // Shares other's object (one more reference); an empty other gives empty.
  CRefPtr(const CRefPtr& other) : m_object(other.m_object), m_count(other.m_count) {
    if (m_count != nullptr) m_count->fetch_add(1, std::memory_order_relaxed);
  }
  // Copy-assigns through a temporary, so self-assignment keeps the reference.
  CRefPtr& operator=(const CRefPtr& other) {
    CRefPtr copy(other);
    Assign(copy);
    return *this;
  }
  ~CRefPtr() { Release(); }

  // Takes ownership of object with a new count of 1, dropping the reference
  // held before. A null object, or the object already held, changes nothing.
  // False (object deleted, pointer empty) when the count cannot be allocated.
  bool Attach(T* object) {
    if (object == nullptr || object == m_object) return true;
    Release();
    std::atomic<int>* count = new (std::nothrow) std::atomic<int>(1);
    if (count == nullptr) {
      delete object;
      return false;
    }
    m_object = object;
    m_count = count;
    return true;
  }

  // Drops this pointer's reference (deleting the object at 0); empty afterwards.
  void Release() {
    if (m_count != nullptr && m_count->fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete m_object;
      delete m_count;
    }
    m_object = nullptr;
    m_count = nullptr;
  }

  // Takes over other's reference (other becomes empty) and drops the one held
  // before. Assign of itself changes nothing.
  void Assign(CRefPtr& other) {
    if (&other == this) return;
    T* o = m_object;
    std::atomic<int>* c = m_count;
    m_object = other.m_object;
    m_count = other.m_count;
    other.m_object = o;
    other.m_count = c;
    other.Release();
  }

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  bool IsValid() const { return m_count != nullptr && m_count->load(std::memory_order_acquire) > 0; }
  int UseCount() const { return m_count != nullptr ? m_count->load(std::memory_order_acquire) : 0; }

 private:
  T* m_object;                // null while empty
  std::atomic<int>* m_count;  // shared by every holder; null while empty
};

#endif  // ZV_SUPPORT_QUEUE_REF_PTR_H
