// Process-owned named lock of platform.h on a named Win32 mutex (the cleaned name in the session's
// namespace, which other users' sessions do not reach; the folder argument is not used). A Win32 mutex belongs to the thread that took it, while the contract's claim belongs
// to the handle, from whichever thread it is used, for as long as the handle lives. So each handle
// has a keeper thread that makes every wait and release on the mutex; callers hand it their
// command and wait for its answer. Two handles of one name have two keepers and so conflict like
// two processes. When a process dies, its keepers die with it and the system marks the mutex
// abandoned: the next wait gets it, and an abandoned mutex counts as acquired (the dead owner's
// slot is free again).
#include <cstdio>
#include <new>

#include "support/platform/platform.h"
#include "support/platform/win32_handle.h"

namespace plat {

namespace {

enum Command { kCmdTry, kCmdLock, kCmdUnlock, kCmdQuit };

}  // namespace

struct NamedLock {
    detail::WinHandle mutex;
    detail::WinHandle request;  // auto-reset: a command is waiting for the keeper
    detail::WinHandle answer;   // auto-reset: the keeper's result is ready
    detail::WinHandle keeper;
    CRITICAL_SECTION callers;   // one command at a time
    Command command = kCmdTry;  // written by a caller under callers, read by the keeper
    int result = 0;             // written by the keeper, read by that caller
    bool held = false;          // the keeper's own: it owns the mutex
    HMODULE module = nullptr;   // the keeper's reference on this code's module
    NamedLock() { InitializeCriticalSection(&callers); }
    ~NamedLock() { DeleteCriticalSection(&callers); }
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;
};

namespace {

int Take(NamedLock* l, DWORD ms) {
    if (l->held) return 1;
    switch (WaitForSingleObject(l->mutex.Get(), ms)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:  // its owner died: the claim is ours now
            l->held = true;
            return 1;
        case WAIT_TIMEOUT:
            return 0;
        default:
            return -1;
    }
}

void Serve(NamedLock* l) {
    for (;;) {
        if (WaitForSingleObject(l->request.Get(), INFINITE) != WAIT_OBJECT_0) return;
        const Command c = l->command;
        if (c == kCmdTry) l->result = Take(l, 0);
        if (c == kCmdLock) l->result = Take(l, INFINITE);
        if (c == kCmdUnlock || c == kCmdQuit) {
            l->result = l->held && ReleaseMutex(l->mutex.Get()) != 0 ? 1 : 0;
            l->held = false;
        }
        SetEvent(l->answer.Get());
        if (c == kCmdQuit) return;  // l may be gone from here on
    }
}

// The keeper holds a reference on the module of its own code (taken by NamedLockOpen), so that
// the library cannot be unloaded while the keeper still runs in it; it drops it as it ends.
DWORD WINAPI Keep(LPVOID p) {
    NamedLock* l = static_cast<NamedLock*>(p);
    const HMODULE self = l->module;
    Serve(l);
    if (self != nullptr) FreeLibraryAndExitThread(self, 0);
    return 0;
}

// Hands c to the keeper and waits for its answer; -1 when the keeper is gone (ended at process
// exit, when the system stops every thread before the library is unloaded).
int Ask(NamedLock* l, Command c) {
    EnterCriticalSection(&l->callers);
    l->command = c;
    int r = -1;
    if (SetEvent(l->request.Get()) != 0) {
        HANDLE either[2] = {l->answer.Get(), l->keeper.Get()};
        if (WaitForMultipleObjects(2, either, FALSE, INFINITE) == WAIT_OBJECT_0) r = l->result;
    }
    LeaveCriticalSection(&l->callers);
    return r;
}

// Mutex names may not hold '\\'; the rest is cleaned as on the other platform.
void CleanName(const char* name, wchar_t* out, size_t size) {
    size_t n = 0;
    for (const char* p = name; *p != '\0' && n + 1 < size; ++p) {
        const char c = *p;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '-' || c == '_';
        out[n++] = keep ? static_cast<wchar_t>(c) : L'_';
    }
    out[n] = L'\0';
}

}  // namespace

NamedLock* NamedLockOpen(const char* /*dir*/, const char* name, char* why, size_t whySize) {
    auto fail = [why, whySize](const char* what) -> NamedLock* {
        if (why != nullptr && whySize > 0)
            std::snprintf(why, whySize, "%s (system error %lu)", what,
                          static_cast<unsigned long>(GetLastError()));
        return nullptr;
    };
    if (why != nullptr && whySize > 0) why[0] = '\0';
    if (name == nullptr || *name == '\0') {
        if (why != nullptr && whySize > 0) std::snprintf(why, whySize, "no lock name");
        return nullptr;
    }
    wchar_t clean[200];
    CleanName(name, clean, sizeof clean / sizeof clean[0]);
    NamedLock* l = new (std::nothrow) NamedLock;
    if (l == nullptr) return fail("no memory for the lock");
    l->mutex = detail::WinHandle(CreateMutexW(nullptr, FALSE, clean));
    if (!l->mutex) {
        fail("cannot create or open the named mutex");
        delete l;
        return nullptr;
    }
    l->request = detail::WinHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    l->answer = detail::WinHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (l->request && l->answer &&
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&Keep),
                           &l->module)) {
        // A small stack: the keeper only waits.
        l->keeper = detail::WinHandle(
            CreateThread(nullptr, 64 * 1024, Keep, l, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
        if (!l->keeper) FreeLibrary(l->module);
    }
    if (!l->keeper) {
        fail("cannot start the lock's keeper thread");
        delete l;
        return nullptr;
    }
    return l;
}

void NamedLockClose(NamedLock* l) {
    if (l == nullptr) return;
    // Releases a held claim. After its answer the keeper touches nothing of l; its end is not
    // awaited, which would deadlock when the library is unloaded (a thread's end needs the loader).
    Ask(l, kCmdQuit);
    delete l;
}

int NamedLockTry(NamedLock* l) { return l == nullptr ? -1 : Ask(l, kCmdTry); }

int NamedLockLock(NamedLock* l) { return l == nullptr ? -1 : Ask(l, kCmdLock) == 1 ? 1 : -1; }

bool NamedLockUnlock(NamedLock* l) { return l != nullptr && Ask(l, kCmdUnlock) == 1; }

}  // namespace plat
