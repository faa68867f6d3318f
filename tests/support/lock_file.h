// Where the named lock of a name keeps its file: "<name>.lock" in the user's
// private directory "/tmp/zvlock-<euid>/" on POSIX; "" on Windows, whose named
// locks leave no file. Tests remove the lock files they made; the directory
// stays.
#pragma once

#include <string>

#include "tests/os/test_os.h"

inline std::string LockDirPath(unsigned uid) { return "/tmp/zvlock-" + std::to_string(uid); }

inline std::string LockFilePath(const std::string& name) { return testos::NamedLockFile(name); }
