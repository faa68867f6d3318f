// Kernel threads behind the thread calls of platform.h: the run-time library's thread creation
// (_beginthreadex, so that the C run-time's per-thread state is set up), waits on the thread handle.
#include <process.h>

#include <cstring>
#include <new>

#include "support/platform/platform.h"
#include "support/platform/win32_handle.h"

namespace plat {

struct Thread {
    detail::WinHandle handle;
    DWORD id = 0;
    // Written and read by the controlling thread only (join and close).
    bool joined = false;
};

namespace {

// Handed to the new thread, which frees it: the entry of the contract has the platform's default
// calling convention, the thread procedure the one the run-time library wants.
struct StartBlock {
    ThreadEntry entry;
    void* arg;
};

unsigned __stdcall Trampoline(void* p) {
    StartBlock sb = *static_cast<StartBlock*>(p);
    delete static_cast<StartBlock*>(p);
    return sb.entry(sb.arg);
}

}  // namespace

Thread* ThreadCreate(ThreadEntry entry, void* arg, uint32_t* id) {
    if (entry == nullptr) return nullptr;
    Thread* t = new (std::nothrow) Thread;
    StartBlock* sb = new (std::nothrow) StartBlock{entry, arg};
    if (t == nullptr || sb == nullptr) {
        delete t;
        delete sb;
        return nullptr;
    }
    unsigned tid = 0;
    const uintptr_t h = _beginthreadex(nullptr, 0, Trampoline, sb, 0, &tid);
    if (h == 0) {
        delete sb;
        delete t;
        return nullptr;
    }
    t->handle = detail::WinHandle(reinterpret_cast<HANDLE>(h));
    t->id = tid;
    if (id != nullptr) *id = tid;
    return t;
}

bool ThreadJoin(Thread* t) {
    if (t == nullptr || t->joined || t->id == GetCurrentThreadId()) return false;
    if (WaitForSingleObject(t->handle.Get(), INFINITE) != WAIT_OBJECT_0) return false;
    t->joined = true;
    return true;
}

bool ThreadJoinable(const Thread* t) { return t != nullptr && !t->joined; }

// Thread ids are unique among running threads; a joined thread's id may be reused, so a joined
// handle is never "current".
bool ThreadIsCurrent(const Thread* t) { return t != nullptr && !t->joined && t->id == GetCurrentThreadId(); }

// Closing the handle detaches a running thread; it runs on.
void ThreadClose(Thread* t) { delete t; }

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

void SetCurrentThreadName(const char* name) {
    if (name == nullptr) return;
    // Thread descriptions exist since Windows 10; looked up by name so that older systems (and
    // loaders without it) only go without the name.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const SetDescription set = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set == nullptr) return;
    char shortName[16];  // the same 15 characters that the other platform keeps
    std::strncpy(shortName, name, 15);
    shortName[15] = '\0';
    wchar_t wide[16];
    if (MultiByteToWideChar(CP_ACP, 0, shortName, -1, wide, 16) == 0) return;
    set(GetCurrentThread(), wide);
}

}  // namespace plat
