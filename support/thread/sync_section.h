// CSyncSection: the critical section of the thread unit, used by the message
// rings, the transport connections and the command queues.
//
// Thread-safe. Recursive: the owning thread may Lock again and must Unlock as
// often. Not copyable. Same behaviour as CSectionLock (support/sync).
#ifndef ZV_SUPPORT_THREAD_SYNC_SECTION_H
#define ZV_SUPPORT_THREAD_SYNC_SECTION_H

#include "support/platform/platform.h"
#include "support/thread/thread_annotations.h"

class ZV_CAPABILITY("mutex") CSyncSection {
 public:
  CSyncSection();
  ~CSyncSection();
  CSyncSection(const CSyncSection&) = delete;
  CSyncSection& operator=(const CSyncSection&) = delete;

  // Enters; blocks while another thread is inside.
  void Lock() ZV_ACQUIRE();
  // Enters when no other thread is inside (true), never waits (false otherwise).
  bool TryLock() ZV_TRY_ACQUIRE(true);
  // Leaves one entry of the calling thread.
  void Unlock() ZV_RELEASE();

 private:
  plat::Mutex* m_mutex;  // null only when creation failed; then Lock/Unlock do nothing
};

// Holds a CSyncSection for a scope: enters in the constructor, leaves in the
// destructor, so every way out of the scope leaves it. Belongs to the thread
// that made it; not copyable.
class ZV_SCOPED_CAPABILITY CSyncSectionHold {
 public:
  explicit CSyncSectionHold(CSyncSection& s) ZV_ACQUIRE(s) : m_s(s) { m_s.Lock(); }
  ~CSyncSectionHold() ZV_RELEASE() { m_s.Unlock(); }
  CSyncSectionHold(const CSyncSectionHold&) = delete;
  CSyncSectionHold& operator=(const CSyncSectionHold&) = delete;

 private:
  CSyncSection& m_s;
};

#endif  // ZV_SUPPORT_THREAD_SYNC_SECTION_H
