// What the tests need of the operating system beyond the platform contract: where a named lock
// leaves a file, the process environment, and which tests this system cannot run. One
// implementation per system (posix_test_os.cpp, win32_test_os.cpp), chosen by the build.
// Test files that cannot even be built on Windows (they fork or wait for child processes) are
// named *_posix_test.cpp and left out of the Windows build.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testos {

// The file a named lock of this name leaves behind ("" where named locks leave nothing).
std::string NamedLockFile(const std::string& dir, const std::string& name);
// Sets the environment variable of this process; a null value removes it.
void SetEnv(const char* name, const char* value);
// Null on a POSIX system; elsewhere the system's name, for a test that needs POSIX (/proc,
// signals, fork, a second Unix user, the shell's tools, POSIX file semantics).
const char* WhyNotPosix();

}  // namespace testos

// Skips the running test with a one-line reason ("not on Windows: <what>") unless the system
// is POSIX.
#define ZV_SKIP_UNLESS_POSIX(what)                                   \
    do {                                                              \
        if (const char* zv_system = testos::WhyNotPosix()) {          \
            GTEST_SKIP() << "not on " << zv_system << ": " << what;   \
        }                                                             \
    } while (0)
