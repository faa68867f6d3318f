// CRefPtr: shared count, exactly one deletion, Attach and Assign rules.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/queue/ref_ptr.h"

namespace {

std::atomic<int> g_deleted{0};

struct Base {
  virtual ~Base() { ++g_deleted; }
};
struct Derived : Base {
  ~Derived() override { ++g_deleted; }  // reached through the virtual destructor
};

class CRefPtrTest : public ::testing::Test {
 protected:
  void SetUp() override { g_deleted = 0; }
};

TEST_F(CRefPtrTest, NullIsEmpty) {
  CRefPtr<Base> p(nullptr);
  EXPECT_FALSE(p.IsValid());
  EXPECT_EQ(p.UseCount(), 0);
  EXPECT_EQ(p.Get(), nullptr);
  CRefPtr<Base> copy(p);
  EXPECT_FALSE(copy.IsValid());
}

TEST_F(CRefPtrTest, CopiesShareAndTheLastDeletesOnce) {
  auto* a = new CRefPtr<Base>(new Derived);
  auto* b = new CRefPtr<Base>(*a);
  auto* c = new CRefPtr<Base>(*b);
  EXPECT_EQ(a->UseCount(), 3);
  EXPECT_EQ(a->Get(), c->Get());
  delete a;
  delete b;
  EXPECT_EQ(g_deleted.load(), 0);
  EXPECT_EQ(c->UseCount(), 1);
  delete c;
  EXPECT_EQ(g_deleted.load(), 2);  // Derived and Base part of one object
}

TEST_F(CRefPtrTest, AssignRules) {
  CRefPtr<Base> p(new Base);
  {
    CRefPtr<Base> tmp(p);
    p.Assign(tmp);  // same object: count as before
  }
  EXPECT_EQ(p.UseCount(), 1);
  CRefPtr<Base> empty;
  {
    CRefPtr<Base> tmp(p);
    empty.Assign(tmp);  // into an empty pointer: one more
  }
  EXPECT_EQ(p.UseCount(), 2);
  CRefPtr<Base> other(new Base);
  {
    CRefPtr<Base> tmp(p);
    other.Assign(tmp);  // other held the last reference of its object
  }
  EXPECT_EQ(g_deleted.load(), 1);
  EXPECT_EQ(p.UseCount(), 3);
  p.Assign(p);  // itself: keeps its reference
  EXPECT_EQ(p.UseCount(), 3);
  p = p;
  other = p;
  EXPECT_EQ(p.UseCount(), 3);
  EXPECT_EQ(g_deleted.load(), 1);
}

TEST_F(CRefPtrTest, AttachOnNonEmptyReleasesTheOldObject) {
  Base* first = new Base;
  CRefPtr<Base> p(first);
  CRefPtr<Base> keeper(p);
  p.Attach(first);  // already held: nothing changes
  EXPECT_EQ(p.UseCount(), 2);
  p.Attach(new Base);
  EXPECT_EQ(p.UseCount(), 1);
  EXPECT_EQ(keeper.UseCount(), 1);  // the old object lost one reference
  EXPECT_EQ(g_deleted.load(), 0);
  p.Attach(new Base);
  EXPECT_EQ(g_deleted.load(), 1);  // the second object had no other holder
  p.Release();
  keeper.Release();
  EXPECT_EQ(g_deleted.load(), 3);
  EXPECT_FALSE(p.IsValid());
}

TEST_F(CRefPtrTest, CopiesOnManyThreadsDeleteOnce) {
  CRefPtr<Base>* shared = new CRefPtr<Base>(new Base);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([shared] {
      for (int i = 0; i < 20000; ++i) {
        CRefPtr<Base> copy(*shared);
        ASSERT_TRUE(copy.IsValid());
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared->UseCount(), 1);
  delete shared;
  EXPECT_EQ(g_deleted.load(), 1);
}

}  // namespace
