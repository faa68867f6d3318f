// Writer-preferring reader/writer lock of platform.h on condition variables
// (glibc's default rwlock and std::shared_mutex let new readers pass a
// waiting writer).
#include <new>

#include "support/platform/platform.h"
#include "support/platform/posix_wait.h"

namespace plat {

struct RWLock {
  std::mutex m;
  std::condition_variable readersCv;  // readers wait here for writers to go
  std::condition_variable writersCv;  // writers wait here for the lock to empty
  uint32_t readers = 0;               // guarded by m: read holds
  uint32_t waitingWriters = 0;        // guarded by m
  bool writer = false;                // guarded by m: a writer holds the lock
};

namespace {

// Called with m held after the lock lost a holder or a waiting writer.
// A waiting writer goes next once the lock is empty; with no writer waiting,
// queued readers may join the readers still holding it.
void WakeNext(RWLock* l) {
  if (l->writer) return;
  if (l->waitingWriters > 0) {
    if (l->readers == 0) l->writersCv.notify_one();
  } else {
    l->readersCv.notify_all();
  }
}

bool WriteWithin(RWLock* l, uint32_t ms) {
  std::unique_lock<std::mutex> lk(l->m);
  ++l->waitingWriters;
  bool ok = detail::WaitMs(l->writersCv, lk, ms, [&] { return !l->writer && l->readers == 0; });
  --l->waitingWriters;
  if (!ok) {
    WakeNext(l);  // withdrawn: readers queued behind us may go on
    return false;
  }
  l->writer = true;
  return true;
}

}  // namespace

RWLock* RWLockCreate() { return new (std::nothrow) RWLock; }

void RWLockDestroy(RWLock* l) { delete l; }

bool RWLockRead(RWLock* l) {
  if (l == nullptr) return false;
  std::unique_lock<std::mutex> lk(l->m);
  l->readersCv.wait(lk, [&] { return !l->writer && l->waitingWriters == 0; });
  ++l->readers;
  return true;
}

bool RWLockWrite(RWLock* l) { return l != nullptr && WriteWithin(l, kInfinite); }

bool RWLockTryRead(RWLock* l) {
  if (l == nullptr) return false;
  std::lock_guard<std::mutex> g(l->m);
  if (l->writer || l->waitingWriters > 0) return false;
  ++l->readers;
  return true;
}

bool RWLockTryWrite(RWLock* l, uint32_t ms) { return l != nullptr && WriteWithin(l, ms); }

bool RWLockUnlock(RWLock* l) {
  if (l == nullptr) return false;
  std::lock_guard<std::mutex> g(l->m);
  if (l->writer) {
    l->writer = false;
  } else if (l->readers > 0) {
    --l->readers;
  } else {
    return false;
  }
  WakeNext(l);
  return true;
}

}  // namespace plat
