// Rings: capacity rule, FIFO across the wrap, the bounded blocking queue.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "support/queue/circular_buffer.h"
#include "support/queue/event_ring_queue.h"
#include "support/queue/shared_circular_buffer.h"
#include "support/thread/sleep.h"

namespace {

TEST(CCircularBufferTest, CapacityTable) {
  struct Case {
    int requested;
    int capacity;
  };
  const Case cases[] = {
      {0, 1024},     {819, 1024},   {820, 2048},   {1024, 2048},    {1638, 2048},
      {1639, 2048},  {1640, 4096},  {-5, 1024},    {INT_MIN, 1024}, {26214, 32768}, {26215, 32768},
      {100000, 32768}, {INT_MAX, 32768},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CCircularBuffer<int>::RoundCapacity(c.requested), c.capacity) << c.requested;
  }
  CCircularBuffer<int> ring(820);
  EXPECT_EQ(ring.Capacity(), 2048);
}

TEST(CCircularBufferTest, FifoAcrossTheWrap) {
  CCircularBuffer<int> ring(0);
  int v = 0;
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(ring.Put(&i));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(ring.Get(&v));
  // Indexes now sit near the end: the next 1023 elements wrap.
  for (int i = 0; i < 1023; ++i) ASSERT_TRUE(ring.Put(&i)) << i;
  EXPECT_FALSE(ring.Put(&v));  // one slot stays empty
  EXPECT_EQ(ring.Count(), 1023);
  ASSERT_TRUE(ring.Peek(&v));
  EXPECT_EQ(v, 0);
  for (int i = 0; i < 1023; ++i) {
    ASSERT_TRUE(ring.Get(&v));
    ASSERT_EQ(v, i);
  }
  EXPECT_FALSE(ring.Get(&v));
  EXPECT_EQ(ring.Count(), 0);
}

TEST(CEventRingQueueTest, HoldsCapacityMinusOneThenTimesOut) {
  CEventRingQueue<int> q(0);
  for (int i = 0; i < 1023; ++i) ASSERT_TRUE(q.Push(&i, 0)) << i;
  int extra = 1023;
  EXPECT_FALSE(q.Push(&extra, 200));  // the 1024th waits for its time-out
  int v = -1;
  ASSERT_TRUE(q.Pop(&v, 0));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(q.Push(&extra, 0));
}

TEST(CEventRingQueueTest, SemaphoresMatchTheLargestRing) {
  CEventRingQueue<char> q(1 << 30);
  ASSERT_EQ(q.Capacity(), 32768);
  char c = 'x';
  for (int i = 0; i < 32767; ++i) ASSERT_TRUE(q.Push(&c, 0)) << i;
  EXPECT_FALSE(q.Push(&c, 0));
  for (int i = 0; i < 32767; ++i) ASSERT_TRUE(q.Pop(&c, 0)) << i;
  EXPECT_FALSE(q.Pop(&c, 0));
}

TEST(CEventRingQueueTest, TimeOutsAndNegativeTimeOuts) {
  CEventRingQueue<int> q(0);
  int v = 7;
  EXPECT_FALSE(q.Pop(&v, 0));
  EXPECT_FALSE(q.Pop(&v, 100));
  EXPECT_FALSE(q.Push(&v, -1));  // at once, though a slot is free
  ASSERT_TRUE(q.Push(&v, 0));
  EXPECT_FALSE(q.Pop(&v, -1));  // at once, though an element waits
  EXPECT_TRUE(q.Pop(&v, 0));
  EXPECT_EQ(v, 7);
}

TEST(CEventRingQueueTest, WaitingConsumerWakesOnPush) {
  CEventRingQueue<int> q(0);
  int got = -1;
  bool ok = false;
  std::thread consumer([&] { ok = q.Pop(&got, 20000); });
  SleepMs(100);
  int v = 42;
  ASSERT_TRUE(q.Push(&v, 0));
  consumer.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(got, 42);
}

// Producers in parallel, the ring wrapping many times: every element arrives once, whole (a
// pop never sees a slot before its copy is complete) and in its producer's order, for the
// copying pop and for the one consumer's pop in place (which takes without the section).
TEST(CEventRingQueueTest, ManyProducersKeepTheirOrder) {
  constexpr int kProducers = 3;
  constexpr int kEach = 20000;  // several times the ring: producers block
  struct Element {
    int v;
    int copies[31];  // each equal to v
  };
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "PopInPlace" : "Pop");
    CEventRingQueue<Element> q(0);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&q, p] {
        Element e;
        for (int i = 0; i < kEach; ++i) {
          e.v = p * kEach + i;
          for (int& c : e.copies) c = e.v;
          ASSERT_TRUE(q.Push(&e, 20000));
        }
      });
    }
    int next[kProducers] = {0, 0, 0};
    for (int n = 0; n < kProducers * kEach; ++n) {
      Element got{};
      if (inPlace) {
        const Element* e = q.PopInPlace(20000);
        ASSERT_NE(e, nullptr) << n;
        got = *e;
      } else {
        ASSERT_TRUE(q.Pop(&got, 20000)) << n;
      }
      for (int c : got.copies) ASSERT_EQ(c, got.v) << "a torn element";
      const int p = got.v / kEach;
      ASSERT_EQ(got.v % kEach, next[p]) << "producer " << p;
      ++next[p];
    }
    for (auto& t : producers) t.join();
    Element rest;
    EXPECT_FALSE(q.Pop(&rest, 0));
  }
}

TEST(CEventRingQueueTest, WakeEndsABlockedPopWithoutAnElement) {
  CEventRingQueue<int> q(0);
  bool ok = true;
  std::thread consumer([&] {
    int got = -1;
    ok = q.Pop(&got, 600000);  // would block ten minutes without the wake
  });
  SleepMs(100);
  ASSERT_TRUE(q.Wake());
  consumer.join();
  EXPECT_FALSE(ok);
  int v = 5, got = -1;
  EXPECT_FALSE(q.Pop(&got, 0));  // the token was taken: no phantom unit left behind
  ASSERT_TRUE(q.Push(&v, 0));
  ASSERT_TRUE(q.Pop(&got, 0));
  EXPECT_EQ(got, 5);
}

TEST(CEventRingQueueTest, AWakeNeitherCostsASlotNorHidesAnElement) {
  CEventRingQueue<int> q(0);
  for (int i = 0; i < 1022; ++i) ASSERT_TRUE(q.Push(&i, 0));
  ASSERT_TRUE(q.Wake());
  ASSERT_TRUE(q.Wake());  // one token at a time: the second is a no-op
  int last = 1022;
  EXPECT_TRUE(q.Push(&last, 0));  // the last slot is still free
  EXPECT_FALSE(q.Push(&last, 0));
  for (int i = 0; i < 1023; ++i) {
    int got = -1;
    ASSERT_TRUE(q.Pop(&got, 0)) << i;  // elements come before the token
    ASSERT_EQ(got, i);
  }
  int got = -1;
  EXPECT_FALSE(q.Pop(&got, 0));    // the token
  EXPECT_FALSE(q.Pop(&got, 100));  // and nothing else: a plain time-out
  ASSERT_TRUE(q.Push(&last, 0));
  EXPECT_TRUE(q.Pop(&got, 0));
}

// A pop in place takes an element as Pop does: its slot is free for a producer at once (1023
// may be queued behind the one in hand, on every turn around the ring), and the element in
// hand keeps its value until the next pop, however full the ring gets meanwhile.
TEST(CEventRingQueueTest, PopInPlaceCountsTheSlotAtOnceAndKeepsTheElementUntilTheNextPop) {
  CEventRingQueue<int> q(0);
  int next = 0;
  for (; next < 1023; ++next) ASSERT_TRUE(q.Push(&next, 0));
  for (int expected = 0; expected < 3000; ++expected) {
    const int* held = q.PopInPlace(0);
    ASSERT_NE(held, nullptr) << expected;
    ASSERT_EQ(*held, expected);
    ASSERT_TRUE(q.Push(&next, 0)) << "the slot of the element in hand was not counted free";
    ++next;
    int spare = -1;
    ASSERT_FALSE(q.Push(&spare, 0)) << "more than 1023 behind the element in hand";
    ASSERT_EQ(*held, expected) << "a producer overwrote the element in hand";
  }
}

TEST(CEventRingQueueTest, PopInPlaceWaitsTimesOutAndWakesAsPop) {
  CEventRingQueue<int> q(0);
  EXPECT_EQ(q.PopInPlace(0), nullptr);
  EXPECT_EQ(q.PopInPlace(100), nullptr);
  int v = 9;
  ASSERT_TRUE(q.Push(&v, 0));
  EXPECT_EQ(q.PopInPlace(-1), nullptr);  // at once, though an element waits
  const int* got = q.PopInPlace(0);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(*got, 9);

  const int* woken = &v;
  std::thread consumer([&] { woken = q.PopInPlace(600000); });  // ten minutes without the wake
  SleepMs(100);
  ASSERT_TRUE(q.Wake());
  consumer.join();
  EXPECT_EQ(woken, nullptr);
  EXPECT_EQ(q.PopInPlace(0), nullptr);  // the token was taken, nothing left behind

  int late = -1;
  std::thread waiter([&] {
    const int* e = q.PopInPlace(20000);
    late = e != nullptr ? *e : -2;
  });
  SleepMs(100);
  v = 11;
  ASSERT_TRUE(q.Push(&v, 0));
  waiter.join();
  EXPECT_EQ(late, 11);
}

// The units of queued elements taken ahead by a pop in place change nothing one can see:
// elements leave in order, a negative time-out still fails at once, and a wake neither hides
// an element nor outlives the elements queued before the pop that finds the queue empty.
TEST(CEventRingQueueTest, PopInPlaceTakingUnitsAheadKeepsOrderTimeOutsAndWake) {
  CEventRingQueue<int> q(0);
  for (int v : {0, 1, 2}) ASSERT_TRUE(q.Push(&v, 0));
  const int* e = q.PopInPlace(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(*e, 0);
  EXPECT_EQ(q.PopInPlace(-1), nullptr) << "a negative time-out, though two units are in hand";
  ASSERT_TRUE(q.Wake());
  for (int v : {3, 4}) ASSERT_TRUE(q.Push(&v, 0));
  for (int expected = 1; expected <= 4; ++expected) {
    e = q.PopInPlace(0);
    ASSERT_NE(e, nullptr) << expected;
    EXPECT_EQ(*e, expected);
  }
  EXPECT_EQ(q.PopInPlace(0), nullptr) << "the wake, after every element";
  EXPECT_EQ(q.PopInPlace(0), nullptr);
  for (int v : {5, 6, 7}) ASSERT_TRUE(q.Push(&v, 0));
  e = q.PopInPlace(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(*e, 5);
  // The consumer stops: what it took ahead is there for any other pop.
  q.ReturnUnitsInHand();
  int got = -1;
  for (int expected : {6, 7}) {
    ASSERT_TRUE(q.Pop(&got, 0)) << expected;
    EXPECT_EQ(got, expected);
  }
  EXPECT_FALSE(q.Pop(&got, 0));
}

// The word ahead wakes a sleeping consumer but never ends its wait: an element that comes after
// the consumer has watched for it and gone back to sleep is still the one its pop returns, an
// element that comes at once is taken, and a stop's Wake still ends the wait. Afterwards no unit
// without an element and no slot is missing.
TEST(CEventRingQueueTest, WakeAheadWakesASleepingConsumerWithoutEndingItsWait) {
  enum Then { kLateElement, kElementAtOnce, kStop, kStopAtOnce };
  struct Row {
    const char* name;
    bool inPlace;
    Then then;
  };
  const Row rows[] = {
      {"PopInPlace, a late element", true, kLateElement},  {"PopInPlace, an element at once", true, kElementAtOnce},
      {"PopInPlace, a stop", true, kStop},                 {"PopInPlace, a stop at once", true, kStopAtOnce},
      {"Pop, a late element", false, kLateElement},        {"Pop, an element at once", false, kElementAtOnce},
      {"Pop, a stop", false, kStop},                       {"Pop, a stop at once", false, kStopAtOnce},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CEventRingQueue<int> q(0);  // 1024 slots, 1023 usable
    EXPECT_FALSE(q.WakeAhead()) << "nobody asleep: nothing to do";
    std::atomic<int> got{-1};
    std::thread consumer([&] {
      if (row.inPlace) {
        const int* e = q.PopInPlace(60000);
        got = e != nullptr ? *e : -2;
      } else {
        int v = -3;
        got = q.Pop(&v, 60000) ? v : -2;
      }
    });
    bool woke = false;  // only a consumer asleep is woken
    for (int i = 0; i < 30000 && !woke; ++i) {
      woke = q.WakeAhead();
      if (!woke) SleepMs(1);
    }
    ASSERT_TRUE(woke);
    int v = 42;
    if (row.then == kElementAtOnce) {
      ASSERT_TRUE(q.Push(&v, 0));
    } else if (row.then == kStopAtOnce) {
      ASSERT_TRUE(q.Wake());  // while the word's unit may still be pending: it becomes the stop's
    } else {
      SleepMs(200);  // far beyond the watch: the consumer sleeps again
      EXPECT_EQ(got.load(), -1) << "the word ended the wait";
    }
    if (row.then == kLateElement) {
      ASSERT_TRUE(q.Push(&v, 0));
    } else if (row.then == kStop) {
      ASSERT_TRUE(q.Wake());
    }
    // Long before the pop's own minute is up.
    for (int i = 0; i < 30000 && got.load() == -1; ++i) SleepMs(1);
    EXPECT_EQ(got.load(), row.then == kStop || row.then == kStopAtOnce ? -2 : 42);
    consumer.join();
    if (row.inPlace) {
      EXPECT_EQ(q.PopInPlace(0), nullptr) << "a unit left behind";
    } else {
      EXPECT_FALSE(q.Pop(&v, 0)) << "a unit left behind";
    }
    int held = 0;
    while (held < 2000 && q.Push(&held, 0)) ++held;
    EXPECT_EQ(held, 1023) << "every slot is there";
    for (int expected = 0; expected < held; ++expected) {
      int out = -1;
      if (row.inPlace) {
        const int* e = q.PopInPlace(0);
        ASSERT_NE(e, nullptr) << expected;
        out = *e;
      } else {
        ASSERT_TRUE(q.Pop(&out, 0)) << expected;
      }
      EXPECT_EQ(out, expected);
    }
  }
}

// A prefix push copies the first bytes only (the slot keeps the rest of what it held) and
// waits and fails as Push does.
TEST(CEventRingQueueTest, PushPrefixCopiesTheFirstBytesWithPushsWaits) {
  struct Rec {
    char head[4];
    char tail[4];
  };
  CEventRingQueue<Rec> q(0);
  const int kTurn = q.Capacity();  // the next push reuses the slot of the first
  Rec old = {{'o', 'o', 'o', 'o'}, {'O', 'O', 'O', 'O'}};
  Rec got{};
  for (int i = 0; i < kTurn; ++i) {
    ASSERT_TRUE(q.Push(&old, 0)) << i;
    ASSERT_TRUE(q.Pop(&got, 0)) << i;
  }
  const Rec line = {{'a', 'b', 'c', 'd'}, {'e', 'f', 'g', 'h'}};
  ASSERT_TRUE(q.PushPrefix(&line, 6, 0));
  ASSERT_TRUE(q.Pop(&got, 0));
  EXPECT_EQ(std::string(got.head, 4) + std::string(got.tail, 4), "abcdefOO");
  for (int i = 0; i < 1023; ++i) ASSERT_TRUE(q.PushPrefix(&line, 100, 0)) << i;  // beyond the size: all
  EXPECT_FALSE(q.PushPrefix(&line, 8, 200));  // full: waits for its time-out
  ASSERT_TRUE(q.Pop(&got, 0));
  EXPECT_EQ(std::string(got.head, 4) + std::string(got.tail, 4), "abcdefgh");
  EXPECT_FALSE(q.PushPrefix(nullptr, 8, 0));
  EXPECT_FALSE(q.PushPrefix(&line, 8, -1));
}

// A push of several takes what room there is and queues the first ones, in order, each with
// its own prefix; with no room it waits for one slot and gives up at its time-out; a consumer
// blocked on the empty ring wakes for them; free slots stay exact throughout.
TEST(CEventRingQueueTest, PushPrefixManyQueuesTheFirstThatFitInOrder) {
  struct Rec {
    int value;
    char tail[4];
  };
  CEventRingQueue<Rec> q(0);  // 1023 usable slots
  Rec recs[8];
  size_t bytes[8];
  for (int i = 0; i < 8; ++i) {
    recs[i] = Rec{i, {'t', 't', 't', 't'}};
    bytes[i] = i % 2 == 0 ? sizeof(Rec) : sizeof(int);  // odd ones without their tail
  }
  Rec filler{-1, {'f', 'f', 'f', 'f'}};
  Rec got{};
  for (int i = 0; i < q.Capacity(); ++i) {  // every slot holds the filler's tail
    ASSERT_TRUE(q.Push(&filler, 0)) << i;
    ASSERT_TRUE(q.Pop(&got, 0)) << i;
  }
  for (int i = 0; i < 1020; ++i) ASSERT_TRUE(q.Push(&filler, 0)) << i;
  EXPECT_EQ(q.PushPrefixMany(recs, bytes, 8, 0), 3);            // three slots were free
  EXPECT_EQ(q.PushPrefixMany(recs + 3, bytes + 3, 5, 200), 0);  // none: its time-out
  for (int i = 0; i < 1020; ++i) ASSERT_TRUE(q.Pop(&got, 0)) << i;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(q.Pop(&got, 0));
    EXPECT_EQ(got.value, i);
    EXPECT_EQ(std::string(got.tail, 4), i % 2 == 0 ? "tttt" : "ffff") << i;  // odd: without its tail
  }
  EXPECT_FALSE(q.Pop(&got, 0));

  // A consumer asleep on the empty ring takes all five, in order.
  std::vector<int> seen;
  std::thread consumer([&] {
    Rec r{};
    while (seen.size() < 5 && q.Pop(&r, 10000)) seen.push_back(r.value);
  });
  plat::SleepMs(50);
  EXPECT_EQ(q.PushPrefixMany(recs + 3, bytes + 3, 5, 0), 5);
  consumer.join();
  EXPECT_EQ(seen, (std::vector<int>{3, 4, 5, 6, 7}));
  for (int i = 0; i < 1023; ++i) ASSERT_TRUE(q.Push(&filler, 0)) << i;  // every slot free again
  EXPECT_FALSE(q.Push(&filler, 0));
  EXPECT_EQ(q.PushPrefixMany(nullptr, bytes, 1, 0), 0);
  EXPECT_EQ(q.PushPrefixMany(recs, bytes, 0, 0), 0);
  EXPECT_EQ(q.PushPrefixMany(recs, bytes, 1, -1), 0);
}

}  // namespace
