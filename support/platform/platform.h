// Platform contract: every operating-system primitive the library needs, with
// its guarantee. This header holds declarations only; one implementation per
// operating system lives beside it (posix_*.cpp on Linux). Nothing above
// support/platform/ includes an OS header; sockets and network cards have their
// own contract in support/platform/net.h.
//
// Handles are opaque pointers created by a *Create/*Open call and freed by the
// matching *Destroy/*Close call; a null handle passed to any other call is
// reported as a failure (or ignored for Destroy/Close), never dereferenced.
// Every call is thread-safe on distinct handles; calls on one handle are
// thread-safe where the primitive is meant to be shared (locks, events,
// semaphores). Nothing here throws; failures are return values.
#ifndef ZV_SUPPORT_PLATFORM_PLATFORM_H
#define ZV_SUPPORT_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace plat {

// A wait time in milliseconds that never ends.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// ---- Threads ---------------------------------------------------------------

struct Thread;
using ThreadEntry = unsigned (*)(void* arg);

// Starts a thread running entry(arg) at once with the default stack. Returns
// null when the OS refuses; else the handle, and *id (when not null) gets the
// new thread's id (never 0).
Thread* ThreadCreate(ThreadEntry entry, void* arg, uint32_t* id);
// Waits without a time-out for the thread to end. Returns false for a null
// handle, a thread already joined, or the calling thread itself (a thread
// cannot join itself; nothing waits then).
bool ThreadJoin(Thread* t);
// True while the thread was started and has not been joined yet.
bool ThreadJoinable(const Thread* t);
// True when t is the calling thread.
bool ThreadIsCurrent(const Thread* t);
// Frees the handle; a thread still running is detached and runs on.
void ThreadClose(Thread* t);
// Id of the calling thread (the same number ThreadCreate reported; never 0).
uint32_t CurrentThreadId();
// Names the calling thread for debuggers and ps; the OS keeps the first 15
// characters (callers keep the full name themselves).
void SetCurrentThreadName(const char* name);

// ---- Recursive mutex -------------------------------------------------------

// Owned by the locking thread; the owner may lock it again and must unlock it
// as often. Unlock by a thread that does not own it is refused.
struct Mutex;
Mutex* MutexCreate();
void MutexDestroy(Mutex* m);
void MutexLock(Mutex* m);                 // blocks without a time-out
bool MutexTryLock(Mutex* m);              // true when acquired, never waits
bool MutexUnlock(Mutex* m);               // false when the caller is not the owner

// ---- Lock with two conditions ----------------------------------------------

// A plain (not recursive) lock with two condition variables on it, in the
// process's own memory: locking a free lock, unlocking with nobody waiting and
// a notice that finds no sleeper make no system call. Sleeps block and count
// time on the monotonic clock.
struct CondLock;
CondLock* CondLockCreate();               // null when memory is short
void CondLockDestroy(CondLock* l);
void CondLockLock(CondLock* l);           // blocks without a time-out
void CondLockUnlock(CondLock* l);         // by the thread that locked it
// With the lock held: sleeps on condition which (0 or 1), the lock released
// meanwhile, until a notice, ms (kInfinite: no limit) or spuriously; the lock
// is held again on return. The caller looks at its own state again.
void CondLockSleep(CondLock* l, int which, uint32_t ms);
// Wakes one (all: every) thread sleeping on condition which.
void CondLockNotify(CondLock* l, int which, bool all);

// ---- Events ----------------------------------------------------------------

// Auto-reset: each Set releases one waiter that no earlier Set released (so
// two Sets while two threads wait release both, however soon they follow each
// other); with no such waiter the event stays signalled, holding one signal,
// until one wait consumes it. Manual-reset: Set releases every waiter and
// every later wait until Reset. Waits block (no spinning) and count time on
// the monotonic clock.
struct Event;
Event* EventCreate(bool manualReset, bool initialState);
void EventDestroy(Event* e);
bool EventSet(Event* e);
bool EventReset(Event* e);
// True when signalled within ms (kInfinite: no limit, 0: no waiting).
bool EventWait(Event* e, uint32_t ms);
// EventWait for a caller holding the mutex held once (a condition wait): the
// caller counts as a waiter before held is unlocked, so no Set after the
// unlock is lost; held is locked again before the return in both outcomes.
bool EventWaitUnlocking(Event* e, Mutex* held, uint32_t ms);
// Waiters of an auto-reset event that no Set has released yet (a snapshot for
// tests; 0 for a manual-reset event).
uint32_t EventWaiters(Event* e);

// ---- Spinning --------------------------------------------------------------

// A hint to the processor inside a short spin loop (lets a sibling hardware
// thread run, saves power); no other effect, never blocks.
void CpuRelax();

// ---- Counting semaphore ----------------------------------------------------

// A count between 0 and a true maximum, kept in the process's own memory: taking
// a unit that is there, and a release while nobody waits, make no system call.
// A wake-up carries no unit (a woken waiter takes one like anybody else), so
// every timed wait ends at its time-out. Waits block and use the monotonic clock.
struct Semaphore;
// Null when maximum is 0, initial is above maximum, or memory is short.
Semaphore* SemaphoreCreate(uint32_t initial, uint32_t maximum);
void SemaphoreDestroy(Semaphore* s);
enum SemResult { kSemOk = 0, kSemTimeout = 1, kSemFull = 1, kSemFailed = 3 };
// Takes one unit within ms (kInfinite: no limit, 0: no waiting):
// kSemOk taken, kSemTimeout not within ms, kSemFailed null handle.
int SemaphoreWait(Semaphore* s, uint32_t ms);
// Adds one unit: kSemOk released (one waiter wakes), kSemFull count already at
// its maximum (nothing changes), kSemFailed null handle.
int SemaphoreRelease(Semaphore* s);
// Adds n units in one atomic step: kSemOk released (up to n waiters wake), kSemFull when the
// count would pass its maximum (nothing changes), kSemFailed null handle. n 0: kSemOk.
int SemaphoreReleaseMany(Semaphore* s, uint32_t n);
// Never waits: takes the units that are there, at most max, in one atomic step,
// and returns how many (0: none there, a null handle or a max of 0).
uint32_t SemaphoreTakeUpTo(Semaphore* s, uint32_t max);
// True while a thread is inside a wait for a unit (sleeping or about to). A
// hint: it may change at once; false for a null handle.
bool SemaphoreHasWaiter(const Semaphore* s);

// ---- Reader/writer lock ----------------------------------------------------

// Writer-preferring: once a writer waits, new readers wait until it has had
// the lock and released it; a writer waits until every reader has left. Not
// re-entrant in either mode. Waits block.
struct RWLock;
RWLock* RWLockCreate();
void RWLockDestroy(RWLock* l);
bool RWLockRead(RWLock* l);               // false only for a null handle
bool RWLockWrite(RWLock* l);              // false only for a null handle
// Takes a read lock when no writer holds or waits; false at once otherwise.
bool RWLockTryRead(RWLock* l);
// Takes the write lock within ms; on failure the waiting registration is
// withdrawn so that readers may go on.
bool RWLockTryWrite(RWLock* l, uint32_t ms);
// Releases one hold of either kind; false when nothing was held.
bool RWLockUnlock(RWLock* l);

// ---- Process-owned named lock ----------------------------------------------

// A lock named across processes: an exclusive flock on the file "<name>.lock"
// in the folder dir (null or empty: the current one), the folder of whatever
// the lock guards (characters other than letters, digits, '.', '-' and '_' in
// the name become '_'; the file is created with mode 0600, never through a
// symbolic link, and is left in place). Only who may write that folder can
// plant or hold the lock; processes reaching the folder by different paths
// meet on the same file.
// The OS releases the lock when the owning process dies, so a slot whose owner
// died is free again. Each open is its own claim: two opens of one name in one
// process conflict as "held elsewhere". A forked child shares its parent's
// claims on handles opened before the fork (flock semantics). Windows: dir is
// not used; a named mutex of the cleaned name in the session's namespace,
// owned for the handle by a thread of its own; a mutex abandoned by a dead
// owner counts as acquired.
struct NamedLock;
// Null when the name is null or empty or the lock file cannot be opened (or
// is no regular file); why (when not null) then gets the cause in a line
// (whySize bytes, terminated), and is emptied on success.
NamedLock* NamedLockOpen(const char* dir, const char* name, char* why = nullptr, size_t whySize = 0);
void NamedLockClose(NamedLock* l);        // releases a held claim
// 1 acquired, 0 held elsewhere (this or another process), -1 failed.
int NamedLockTry(NamedLock* l);
// Blocks until acquired: 1 acquired, -1 failed.
int NamedLockLock(NamedLock* l);
bool NamedLockUnlock(NamedLock* l);

// ---- Time ------------------------------------------------------------------

// Monotonic milliseconds since an unspecified start; never goes back.
uint64_t TickMs();
// The same clock in microseconds (the high-resolution counter).
uint64_t TickUs();
// Sleeps the calling thread at least ms milliseconds (0 yields).
void SleepMs(uint32_t ms);
// Wall-clock time: seconds since 1970-01-01 UTC and the microseconds part.
void WallTime(int64_t* seconds, int32_t* micros);
// Seconds since 1970-01-01 UTC (the calendar clock; may jump when set).
int64_t WallSeconds();

// Broken-down local time.
struct LocalTimeParts {
  int year;        // e.g. 2026
  int month;       // 1..12
  int day;         // 1..31
  int hour;        // 0..23
  int minute;      // 0..59
  int second;      // 0..60
  int millisecond; // 0..999 (0 when converted from whole seconds)
  int weekday;     // 0 Sunday .. 6
  int yearday;     // 0..365
};
// Local time of the given wall-clock seconds (thread-safe, localtime_r).
// False when the time cannot be represented.
bool LocalTime(int64_t seconds, LocalTimeParts* out);
// Local time of now, with milliseconds.
bool LocalTimeNow(LocalTimeParts* out);

// ---- Files and directories -------------------------------------------------

struct FileInfo {
  bool exists;
  bool isRegular;     // a regular file
  bool isDirectory;
  int64_t mtime;      // last modification, wall-clock seconds
  uint64_t size;      // bytes
};
// Paths are scanned by character: '/' and '\\' separate. On Windows the bytes are characters of
// the ANSI code page (the one the system's ANSI file functions read), so the trail byte 0x5C of a
// double-byte character (GBK "\xdc\x5c" is one character) is no separator; on Linux every byte
// is a character. PathCharLength: the bytes of the character at path[0] of the n left (1, or 2
// for a lead byte with a byte after it; 0 when n is 0). PathSeparatorEnd: the length of the
// first n bytes up to and including their last separator, 0 when they have none. Thread-safe.
size_t PathCharLength(const char* path, size_t n);
size_t PathSeparatorEnd(const char* path, size_t n);
// Fills *out (exists false when the path is missing). False only when the
// path exists but cannot be examined, or out is null.
bool FileStat(const char* path, FileInfo* out);
// Deletes a file: true when it was removed.
bool FileRemove(const char* path);
// Creates the file path exclusively, never through a symbolic link, and opens it for reading
// and writing ("r+b"), shared with other readers and writers: the stream, or null. *exists
// (when not null) is true when the null came because the name is taken by an entry of any kind,
// a dangling symbolic link included.
std::FILE* FileCreateNew(const char* path, bool* exists);
// Opens the existing regular file path for reading and writing ("r+b"), shared with other
// readers and writers; null when it cannot be opened, is no regular file or is a symbolic link
// (never followed).
std::FILE* FileOpenNoFollow(const char* path);
// Writes n bytes at offset of the open stream f with one positioned write of the OS, past the
// stream's buffer and without moving its position: true when all n bytes were written (the
// stream must hold no buffered writes of its own).
bool FileWriteAt(std::FILE* f, uint64_t offset, const void* data, size_t n);
// True when the open stream f's file has been deleted (no name refers to it any more); false
// while it has a name or when it cannot be examined. Looks at the open file, not at a path.
bool FileDeleted(std::FILE* f);
// A watch on the file at path (just opened by the caller), far cheaper to ask than FileDeleted:
// FileWatchFired(watch) is true whenever the file may have lost a name since the watch was
// opened or last asked (a deletion, a rename, a change of its attributes), may be true at other
// times, and never blocks. A change shows once the system has delivered its notice: at once
// here on Linux, a moment later on Windows (its directory notice comes on its own time).
// FileWatchOpen gives -1 when no watch can be had; FileWatchFired(-1) is always true and
// FileWatchClose(-1) does nothing.
int FileWatchOpen(const char* path);
bool FileWatchFired(int watch);
void FileWatchClose(int watch);
// Creates one directory (parents must exist): 0 created, 1 already a
// directory, -1 failed (errno-style code in *err when not null).
int MakeDirectory(const char* path, int* err);
// Writes the current directory into out (size bytes, terminated); false when
// it does not fit or cannot be read.
bool CurrentDirectory(char* out, size_t size);

struct DirEntry {
  const char* name;   // entry name without directory; valid during the call
  bool isRegular;
  bool isDirectory;
  int64_t mtime;      // wall-clock seconds
  uint64_t size;
};
// Calls visit once per entry of dir ("." and ".." left out) in the OS's order
// until visit returns false. Returns the number of entries visited, or -1 when
// the directory cannot be opened.
int ListDirectory(const char* dir, const std::function<bool(const DirEntry&)>& visit);

// ---- Process -----------------------------------------------------------------

uint32_t ProcessId();

// ---- Stop requests of a program (tools only; the library never uses them) -----

// From now on the console's requests to stop (Ctrl+C; SIGINT and SIGTERM on POSIX) no longer end
// the process but are taken by StopRequestWait. Call once, before the program starts threads.
void StopRequestCatch();
// Ends a StopRequestWait at once; callable from any thread.
void StopRequestWake();
// Waits up to timeoutS seconds (0: no limit): 1 a stop was requested, 2 StopRequestWake was
// called, 0 the time is up.
int StopRequestWait(int timeoutS);

// ---- Loaded modules --------------------------------------------------------------

// The base address of the loaded module (the program or a shared library) that holds address;
// null when no module holds it.
const void* ModuleBase(const void* address);
// The product version text of the module at base, as the module itself records it: on Windows the
// value "\\StringFileInfo\\080404b0\\ProductVersion" of its version resource; on Linux the
// version numbers that end its file name ("libx.so.2.4.1" gives "2.4.1", symbolic links followed).
// Written into out (size bytes, terminated); false when the module or the text is missing or does
// not fit.
bool ModuleVersionText(const void* base, char* out, size_t size);
// Loads the shared library at path (null when it cannot be loaded); ModuleClose unloads it.
struct Module;
Module* ModuleOpen(const char* path);
// The address of the exported symbol name of the module (null when it has none).
void* ModuleSymbol(Module* m, const char* name);
void ModuleClose(Module* m);

// ---- Random ----------------------------------------------------------------

// The library's own pseudo-random generator (not rand/srand, which the host
// program owns). Thread-safe; seeded from the OS at first use.
void RandomSeed(uint32_t seed);
// Uniform 32-bit value.
uint32_t Random32();
// Uniform value in 0..n-1; 0 when n is 0.
uint32_t RandomBelow(uint32_t n);

// ---- Text ------------------------------------------------------------------

// Appends the UTF-8 form of exactly n bytes of GBK text to *out (a NUL passes
// through; a byte that starts no GBK character becomes '?'). False when the OS
// has no GBK converter: the bytes are then appended unchanged. Thread-safe.
bool AppendGbkAsUtf8(const char* text, size_t n, std::string* out);

}  // namespace plat

#endif  // ZV_SUPPORT_PLATFORM_PLATFORM_H
