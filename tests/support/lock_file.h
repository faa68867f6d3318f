// Where the named lock of a name keeps its file: "<name>.lock" in the folder
// the lock was opened for on POSIX; "" on Windows, whose named locks leave no
// file.
#pragma once

#include <string>

#include "tests/os/test_os.h"

inline std::string LockFilePath(const std::string& dir, const std::string& name) {
    return testos::NamedLockFile(dir, name);
}
