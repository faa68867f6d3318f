// What the tests need of the operating system beyond the platform contract: where a named lock
// leaves a file, the process environment, running a child program without a shell, and which
// tests this system cannot run. One
// implementation per system (posix_test_os.cpp, win32_test_os.cpp), chosen by the build.
// Test files that cannot even be built on Windows (they fork or wait for child processes) are
// named *_posix_test.cpp and left out of the Windows build.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testos {

// The file a named lock of this name leaves behind ("" where named locks leave nothing).
std::string NamedLockFile(const std::string& dir, const std::string& name);
// Sets the environment variable of this process; a null value removes it.
void SetEnv(const char* name, const char* value);
// The path of the running test program.
std::string ProgramPath();

// What a child program did: its standard output's lines (line ends removed), its standard error,
// and its exit code (-1 when it could not be started or waited for).
struct ChildResult {
    std::vector<std::string> lines;
    std::string err;
    int code = -1;
};
// Runs program with args, no shell between: its environment is this process's changed by env
// (a null value removes the variable), its standard input the text input; its standard input and
// error pass through files "child.in" and "child.err" of the folder dir. onLine(n), if given, is
// called after the n-th output line arrived (n from 1) while the child runs. Blocks until the
// child ends and its output is read.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, const char*>>& env, const std::string& input,
                     const std::string& dir, const std::function<void(size_t)>& onLine = {});

// A child program driven through its standard input and output (line by line), for a test that
// counts the threads and handles of its own process while the child serves it.
struct Child;
// Starts program with args; null when it cannot start.
Child* ChildStart(const std::string& program, const std::vector<std::string>& args);
// Writes text and a line end to the child's input; false when the child is gone.
bool ChildWriteLine(Child* child, const std::string& text);
// Reads one line of the child's output (line end removed); false at its end.
bool ChildReadLine(Child* child, std::string* line);
// Closes the child's input (a child that reads its input to the end then ends), waits for its end
// at most seconds, ends it by force after that, and frees child. A null child is ignored.
void ChildStop(Child* child, int seconds);

// Threads and open handles (descriptors on POSIX) of this process, and a "kind x count, ..." text
// of each for failure messages (threads by name, handles by object type or descriptor target).
int ThreadCount();
int HandleCount();
// The events and semaphores among the handles (0 on POSIX, where locks hold no descriptor). The
// library makes none but those of its named locks, which come with a mutex handle and a thread;
// the others are made on first use by the C++ run-time and the system and live as long as what
// they serve: one event for a lock from its first contention, two semaphores for a condition
// variable from its first wait, and under wine one event for each thread that made a socket call.
// A lock that lives as long as the process keeps its event: such handles come once, late or
// early as the contention falls, and are no leak (see docs/soak.md).
int SyncHandleCount();
std::string ThreadsText();
std::string HandlesText();

// Null on a POSIX system; elsewhere the system's name, for a test that needs POSIX (/proc,
// signals, fork, a second Unix user, the shell's tools, POSIX file semantics).
const char* WhyNotPosix();

}  // namespace testos

// Skips the running test with a one-line reason ("not on Windows: <what>") unless the system
// is POSIX.
#define ZV_SKIP_UNLESS_POSIX(what)                                  \
    do {                                                            \
        if (const char* zv_system = testos::WhyNotPosix()) {        \
            GTEST_SKIP() << "not on " << zv_system << ": " << what; \
        }                                                           \
    } while (0)
