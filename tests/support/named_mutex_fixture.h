// The CMUTEX_ex test fixture: names of this process, lock files removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "tests/support/lock_file.h"

// Names carry the pid so that test runs in parallel never share a lock; the
// fixture removes the lock files afterwards.
class CMUTEXExTest : public ::testing::Test {
 protected:
  std::string UniqueName(const char* tag) {
    std::string name = std::string("zvtest_") + tag + "_" + std::to_string(plat::ProcessId());
    m_files.push_back(LockFilePath(name));
    return name;
  }
  void TearDown() override {
    for (const std::string& f : m_files) plat::FileRemove(f.c_str());
  }
  std::vector<std::string> m_files;
};
