// POSIX threads behind the thread calls of platform.h.
#include "support/platform/platform.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

namespace plat {

struct Thread {
  pthread_t tid;
  // Written and read by the controlling thread only (join and close).
  bool joined = false;
};

namespace {

// Handed to the new thread; lives on the creator's stack until the new thread
// has reported its id, so the creator can return the id at once like the
// Win32 creation call does.
struct StartBlock {
  ThreadEntry entry;
  void* arg;
  std::mutex m;
  std::condition_variable cv;
  uint32_t id = 0;  // guarded by m
};

void* Trampoline(void* p) {
  StartBlock* sb = static_cast<StartBlock*>(p);
  ThreadEntry entry = sb->entry;
  void* arg = sb->arg;
  {
    std::lock_guard<std::mutex> g(sb->m);
    sb->id = CurrentThreadId();
    sb->cv.notify_one();
  }
  // sb may be gone from here on.
  entry(arg);
  return nullptr;
}

}  // namespace

Thread* ThreadCreate(ThreadEntry entry, void* arg, uint32_t* id) {
  if (entry == nullptr) return nullptr;
  Thread* t = new (std::nothrow) Thread;
  if (t == nullptr) return nullptr;
  StartBlock sb;
  sb.entry = entry;
  sb.arg = arg;
  if (pthread_create(&t->tid, nullptr, Trampoline, &sb) != 0) {
    delete t;
    return nullptr;
  }
  std::unique_lock<std::mutex> lk(sb.m);
  sb.cv.wait(lk, [&] { return sb.id != 0; });
  if (id != nullptr) *id = sb.id;
  return t;
}

bool ThreadJoin(Thread* t) {
  if (t == nullptr || t->joined || pthread_equal(t->tid, pthread_self())) return false;
  if (pthread_join(t->tid, nullptr) != 0) return false;
  t->joined = true;
  return true;
}

bool ThreadJoinable(const Thread* t) { return t != nullptr && !t->joined; }

bool ThreadIsCurrent(const Thread* t) {
  return t != nullptr && pthread_equal(t->tid, pthread_self()) != 0;
}

void ThreadClose(Thread* t) {
  if (t == nullptr) return;
  if (!t->joined) pthread_detach(t->tid);
  delete t;
}

uint32_t CurrentThreadId() {
  // Zero-initialised, so that reading it needs no per-access initialisation check (a lock's
  // owner check asks on every lock and unlock); filled on the first call. No thread has id 0.
  thread_local uint32_t id = 0;
  if (id == 0) id = static_cast<uint32_t>(syscall(SYS_gettid));
  return id;
}

void SetCurrentThreadName(const char* name) {
  if (name == nullptr) return;
  char shortName[16];
  std::strncpy(shortName, name, 15);
  shortName[15] = '\0';
  pthread_setname_np(pthread_self(), shortName);
}

}  // namespace plat
