// CSyncSemaphore: a counting semaphore with a true maximum and result codes;
// counts the free and used slots of every message ring.
//
// The count, its maximum and the waits are the platform semaphore's
// (plat::Semaphore): taking a unit that is there and giving one back while
// nobody waits are each a single atomic operation, with no lock and no system
// call, and a side is woken only when it really waits. A wake-up carries no
// unit, so a timed wait ends at its time-out whatever other waiters and
// releases do. A waiter watches the count for a few microseconds before it
// sleeps, so a unit that comes right away costs neither side a sleep or a
// wake-up.
//
// Thread-safe for Wait/TimedWait/TryWait/Release/Drain from any number of
// threads. Close (and the destructor) must run only when no thread waits or
// will call the object again. The name is kept for identification only: the
// semaphore is private to the process (nothing shares one across processes).
#ifndef ZV_SUPPORT_SYNC_SYNC_SEMAPHORE_H
#define ZV_SUPPORT_SYNC_SYNC_SEMAPHORE_H

#include <cstdint>
#include <string>

#include "support/platform/platform.h"

class CSyncSemaphore {
 public:
  enum { kMaxCount = 32767 };

  // name: null or a text (copied). A maxCount below 1 or above 32767 becomes
  // 32767. An initialCount above the maximum (or no memory) leaves the object
  // without a semaphore; every operation then reports "no semaphore".
  CSyncSemaphore(const char* name, unsigned initialCount, int maxCount);
  virtual ~CSyncSemaphore();
  CSyncSemaphore(const CSyncSemaphore&) = delete;
  CSyncSemaphore& operator=(const CSyncSemaphore&) = delete;

  // Without a time-out: 0 taken, 3 no semaphore.
  int Wait();
  // 0 taken, 1 time-out, 3 no semaphore or a negative ms (returns at once).
  // ms 0 does not wait.
  int TimedWait(int ms);
  // Never waits: 0 taken, 2 not available, 3 no semaphore.
  int TryWait();
  // Count + 1: 0 released, 1 count already at its maximum (nothing changes),
  // 2 no semaphore. A failure does not close the semaphore.
  int Release();
  // Count + n in one step, with the results of Release (1: it would pass the maximum, nothing
  // changes). n below 1 releases nothing and returns 0.
  int ReleaseMany(int n);
  // Frees the semaphore; later operations report "no semaphore".
  void Close();
  bool IsValid() const { return m_handle != nullptr; }
  // Takes units without waiting until none is left (count 0).
  void Drain();
  // Never waits: takes the units that are there, at most max, with one atomic operation, and
  // returns how many (0: none there, no semaphore, or a max below 1).
  int TakeUpTo(int max);
  // True while a thread sleeps (or is about to sleep) on the semaphore for a unit. A hint: it
  // may change at once.
  bool HasWaiter() const { return plat::SemaphoreHasWaiter(m_handle); }

  // How many times a waiter checks the count before it sleeps (default
  // kDefaultSpinChecks; 0: sleeps at once), and how many processor pauses lie
  // between two checks (default 1; at least 1). Each check takes the count's
  // cache line from the thread that releases: fewer, sparser checks let a
  // releaser that runs flat out give several units for one transfer. Set
  // before the semaphore is shared.
  void SetSpinChecks(int checks, int pausesPerCheck = 1) {
    m_spinChecks = checks < 0 ? 0 : checks;
    m_spinPauses = pausesPerCheck < 1 ? 1 : pausesPerCheck;
  }
  static constexpr int kDefaultSpinChecks = 256;

  int GetMaxCount() const { return m_maxCount; }
  const char* GetName() const { return m_name.c_str(); }

 private:
  // Takes a unit when one is there; never registers as a waiter.
  bool TryTake();
  // Watches the count for a few microseconds and takes a unit that comes meanwhile.
  bool SpinTake();

  plat::Semaphore* m_handle;  // the count; set by the constructor, cleared by Close
  std::string m_name;            // fixed at construction; may be empty
  int m_maxCount;                // fixed at construction
  int m_spinChecks = kDefaultSpinChecks;  // fixed before the semaphore is shared
  int m_spinPauses = 1;                   // fixed before the semaphore is shared
};

#endif  // ZV_SUPPORT_SYNC_SYNC_SEMAPHORE_H
