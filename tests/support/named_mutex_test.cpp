// CMUTEX_ex: a claim per object (freed when the owning process dies:
// named_mutex_posix_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "support/sync/named_mutex.h"
#include "tests/support/named_mutex_fixture.h"

namespace {

TEST_F(CMUTEXExTest, TwoObjectsInOneProcessConflict) {
  const std::string name = UniqueName("local");
  CMUTEX_ex a(Dir(), name.c_str());
  CMUTEX_ex b(Dir(), name.c_str());
  EXPECT_EQ(a.TryLock(), 1);
  EXPECT_EQ(a.TryLock(), 1);  // the holder may take it again
  EXPECT_EQ(b.TryLock(), 0);
  a.Unlock();
  EXPECT_EQ(b.TryLock(), 1);
  EXPECT_EQ(a.TryLock(), 0);
  b.Unlock();
  EXPECT_EQ(a.Lock(), 1);
  a.Unlock();
}

TEST_F(CMUTEXExTest, DestroyingTheHolderFreesTheSlot) {
  const std::string name = UniqueName("destroy");
  CMUTEX_ex* holder = new CMUTEX_ex(Dir(), name.c_str());
  ASSERT_EQ(holder->TryLock(), 1);
  CMUTEX_ex other(Dir(), name.c_str());
  EXPECT_EQ(other.TryLock(), 0);
  delete holder;
  EXPECT_EQ(other.TryLock(), 1);
}

TEST_F(CMUTEXExTest, NoNameHasNoHandle) {
  CMUTEX_ex none(Dir(), nullptr);
  EXPECT_EQ(none.TryLock(), -1);
  CMUTEX_ex empty(Dir(), "");
  EXPECT_EQ(empty.Lock(), -1);
}

}  // namespace
