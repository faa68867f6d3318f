// Recursive, owner-checked mutex of platform.h on a POSIX mutex.
#include <pthread.h>

#include <atomic>
#include <new>

#include "support/platform/platform.h"

namespace plat {

struct Mutex {
  pthread_mutex_t m;
  // The owner's thread id, 0 while free. Written only by the owner while it
  // holds m; read by any thread, which can match it only when it owns m.
  std::atomic<uint32_t> owner{0};
  uint32_t depth = 0;  // guarded by m: the owner's nesting depth
};

Mutex* MutexCreate() {
  Mutex* mx = new (std::nothrow) Mutex;
  if (mx == nullptr) return nullptr;
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);  // like a critical section
  int rc = pthread_mutex_init(&mx->m, &a);
  pthread_mutexattr_destroy(&a);
  if (rc != 0) {
    delete mx;
    return nullptr;
  }
  return mx;
}

void MutexDestroy(Mutex* m) {
  if (m == nullptr) return;
  pthread_mutex_destroy(&m->m);
  delete m;
}

namespace {
void Enter(Mutex* m) {
  if (m->depth++ == 0) m->owner.store(CurrentThreadId(), std::memory_order_relaxed);
}
}  // namespace

void MutexLock(Mutex* m) {
  if (m == nullptr || pthread_mutex_lock(&m->m) != 0) return;
  Enter(m);
}

bool MutexTryLock(Mutex* m) {
  if (m == nullptr || pthread_mutex_trylock(&m->m) != 0) return false;
  Enter(m);
  return true;
}

bool MutexUnlock(Mutex* m) {
  // Refused before touching the POSIX mutex, whose unlock by a non-owner is
  // an error the caller must not be able to make.
  if (m == nullptr || m->owner.load(std::memory_order_relaxed) != CurrentThreadId()) return false;
  if (--m->depth == 0) m->owner.store(0, std::memory_order_relaxed);
  return pthread_mutex_unlock(&m->m) == 0;
}

}  // namespace plat
