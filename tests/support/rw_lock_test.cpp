// CRWLock: writers are preferred over new readers; one Unlock frees either kind.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "support/platform/platform.h"
#include "support/sync/rw_lock.h"
#include "support/thread/sleep.h"

namespace {

TEST(CRWLockTest, ReaderQueuesBehindWaitingWriter) {
  CRWLock lock;
  std::mutex orderMutex;
  std::string order;
  auto note = [&](char c) {
    std::lock_guard<std::mutex> g(orderMutex);
    order += c;
  };
  lock.ReadLock();  // first reader
  std::thread writer([&] {
    lock.WriteLock();
    note('W');
    SleepMs(50);
    lock.Unlock();
  });
  // TryReadLock fails at once only while a writer waits (or holds).
  for (int i = 0; i < 10000; ++i) {
    if (!lock.TryReadLock()) break;
    lock.Unlock();
    SleepMs(1);
  }
  std::atomic<bool> secondHas{false};
  std::thread reader([&] {
    lock.ReadLock();
    secondHas = true;
    note('R');
    lock.Unlock();
  });
  SleepMs(200);
  EXPECT_FALSE(secondHas.load());  // not admitted past the waiting writer
  note('1');
  lock.Unlock();  // first reader leaves: the writer goes first
  writer.join();
  reader.join();
  EXPECT_EQ(order, "1WR");
}

TEST(CRWLockTest, WriterExcludesReadersAndWriters) {
  CRWLock lock;
  lock.WriteLock();
  bool r = true, w = true;
  std::thread([&] {
    r = lock.TryReadLock();
    w = lock.TryWriteLock();
  }).join();
  EXPECT_FALSE(r);
  EXPECT_FALSE(w);
  lock.Unlock();
  // After one Unlock a reader and then a writer can take it.
  EXPECT_TRUE(lock.TryReadLock());
  EXPECT_TRUE(lock.TryReadLock());  // readers share
  lock.Unlock();
  lock.Unlock();
  EXPECT_TRUE(lock.TryWriteLock());
  lock.Unlock();
}

TEST(CRWLockTest, FailedTryWriteLetsReadersOn) {
  CRWLock lock;
  lock.ReadLock();
  EXPECT_FALSE(lock.TryWriteLock());  // withdrawn after 1 ms
  EXPECT_TRUE(lock.TryReadLock());
  lock.Unlock();
  lock.Unlock();
  lock.Unlock();  // nothing held: refused, counters unchanged
  EXPECT_TRUE(lock.TryWriteLock());
  lock.Unlock();
}

// A writer that gives up must let the readers queued behind it join the
// readers still holding the lock.
TEST(CRWLockTest, WithdrawnWriterAdmitsQueuedReaders) {
  plat::RWLock* l = plat::RWLockCreate();
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(plat::RWLockRead(l));
  bool writerGot = true;
  std::thread writer([&] { writerGot = plat::RWLockTryWrite(l, 300); });
  for (int i = 0; i < 10000; ++i) {
    if (!plat::RWLockTryRead(l)) break;
    plat::RWLockUnlock(l);
    SleepMs(1);
  }
  std::atomic<bool> secondHas{false};
  std::thread reader([&] {
    plat::RWLockRead(l);
    secondHas = true;
  });
  writer.join();
  EXPECT_FALSE(writerGot);
  for (int i = 0; i < 10000 && !secondHas.load(); ++i) SleepMs(1);
  const bool admitted = secondHas.load();
  EXPECT_TRUE(plat::RWLockUnlock(l));  // the first reader leaves (ends the test either way)
  reader.join();
  EXPECT_TRUE(admitted);  // admitted while the first reader still held it
  EXPECT_TRUE(plat::RWLockUnlock(l));
  EXPECT_FALSE(plat::RWLockUnlock(l));
  plat::RWLockDestroy(l);
}

}  // namespace
