// Where the named lock of a name keeps its file: "<name>.lock" in the user's
// private directory "/tmp/zvlock-<euid>/". Tests remove the lock files they
// made; the directory stays.
#pragma once

#include <unistd.h>

#include <string>

inline std::string LockDirPath(unsigned uid) { return "/tmp/zvlock-" + std::to_string(uid); }

inline std::string LockFilePath(const std::string& name) {
    return LockDirPath(geteuid()) + "/" + name + ".lock";
}
