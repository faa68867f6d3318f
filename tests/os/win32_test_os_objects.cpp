// The threads and handles of the test process on Windows, as the system lists them: threads in a
// thread snapshot, handles in the system's handle table (its extended form; wine's
// GetProcessHandleCount reports 0). For failure messages each handle is named by its object type
// ("Event", "File", "Thread" ...) and each thread by its description, or else by the module its
// start address lies in, so that a handle or thread left over can be told apart: the library's
// (sockets and files are "File", its threads carry their names), the C++ run-time's or the
// system's.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <map>
#include <string>
#include <vector>

#include "tests/os/kinds_text.h"
#include "tests/os/test_os.h"

namespace testos {

namespace {

using QuerySystemFn = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
using QueryObjectFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
using QueryThreadFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
using DescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

template <class Fn>
Fn Lookup(const char* module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(module), name)));
}

std::string Narrow(const wchar_t* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return out;
}

// The process's entries of the system's handle table (class 64) by handle value and object type
// number. False when the table is not had.
bool HandleEntries(std::map<ULONG_PTR, int>* entries) {
    struct Entry {
        void* object;
        ULONG_PTR process;
        ULONG_PTR handle;
        ULONG access;
        USHORT backTrace;
        USHORT type;
        ULONG attributes;
        ULONG reserved;
    };
    struct Table {
        ULONG_PTR count;
        ULONG_PTR reserved;
        Entry entries[1];
    };
    constexpr int kExtendedHandleInformation = 64;
    constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
    static const auto query = Lookup<QuerySystemFn>("ntdll.dll", "NtQuerySystemInformation");
    if (query == nullptr) return false;
    std::vector<char> buf(1 << 20);
    LONG status;
    for (;;) {
        ULONG need = 0;
        status = query(kExtendedHandleInformation, buf.data(), static_cast<ULONG>(buf.size()), &need);
        if (status != kLengthMismatch) break;
        buf.resize(buf.size() * 2);
    }
    if (status != 0) return false;
    const auto* table = reinterpret_cast<const Table*>(buf.data());
    const ULONG_PTR self = GetCurrentProcessId();
    for (ULONG_PTR i = 0; i < table->count; ++i)
        if (table->entries[i].process == self) (*entries)[table->entries[i].handle] = table->entries[i].type;
    return true;
}

// The type information and the name information of an object begin with a counted name.
struct SCountedName {
    USHORT length;
    USHORT maximum;
    PWSTR buffer;
};

// A handle's kind: the name of its object type (its type number when the system names none) and,
// for a named object other than a file (the query of a file's name may block on a pipe), the last
// part of its name, as in "Mutant DBWinMutex".
std::string Kind(ULONG_PTR handle, int type, bool named, std::string* typeName) {
    constexpr int kObjectNameInformation = 1;
    constexpr int kObjectTypeInformation = 2;
    static const auto query = Lookup<QueryObjectFn>("ntdll.dll", "NtQueryObject");
    alignas(8) char info[1024];
    const HANDLE h = reinterpret_cast<HANDLE>(handle);
    if (typeName->empty()) {
        const auto* name = reinterpret_cast<const SCountedName*>(info);
        *typeName = query != nullptr && query(h, kObjectTypeInformation, info, sizeof info, nullptr) == 0 &&
                            name->buffer != nullptr && name->length > 0
                        ? Narrow(name->buffer, name->length / 2)
                        : "type " + std::to_string(type);
    }
    if (!named || *typeName == "File" || query == nullptr ||
        query(h, kObjectNameInformation, info, sizeof info - sizeof(wchar_t), nullptr) != 0)
        return *typeName;
    const auto* name = reinterpret_cast<const SCountedName*>(info);
    if (name->buffer == nullptr || name->length == 0) return *typeName;
    const std::string full = Narrow(name->buffer, name->length / 2);
    return *typeName + " " + full.substr(full.find_last_of('\\') + 1);
}

// Handles by kind (by type alone unless named).
bool HandleKinds(bool named, std::map<std::string, int>* kinds) {
    std::map<ULONG_PTR, int> entries;
    if (!HandleEntries(&entries)) return false;
    std::map<int, std::string> typeNames;  // one type look-up per type
    for (const auto& [handle, type] : entries) ++(*kinds)[Kind(handle, type, named, &typeNames[type])];
    return true;
}

// A thread's description, else the file name of the module its start address lies in.
std::string ThreadName(DWORD id) {
    const HANDLE t = OpenThread(THREAD_QUERY_LIMITED_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, id);
    if (t == nullptr) return "?";
    std::string name;
    static const auto describe = Lookup<DescriptionFn>("kernel32.dll", "GetThreadDescription");
    PWSTR text = nullptr;
    if (describe != nullptr && SUCCEEDED(describe(t, &text)) && text != nullptr) {
        name = Narrow(text, wcslen(text));
        LocalFree(text);
    }
    constexpr int kThreadStartAddress = 9;
    static const auto query = Lookup<QueryThreadFn>("ntdll.dll", "NtQueryInformationThread");
    void* start = nullptr;
    HMODULE module = nullptr;
    char path[MAX_PATH];
    if (name.empty() && query != nullptr &&
        query(t, kThreadStartAddress, &start, sizeof start, nullptr) == 0 &&
        GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(start), &module)) {
        const DWORD n = GetModuleFileNameA(module, path, sizeof path);
        const std::string file(path, n < sizeof path ? n : 0);
        name = "started in " + file.substr(file.find_last_of("\\/") + 1);
    }
    CloseHandle(t);
    return name.empty() ? "?" : name;
}

std::vector<DWORD> ThreadIds() {
    std::vector<DWORD> ids;
    const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return ids;
    const DWORD self = GetCurrentProcessId();
    THREADENTRY32 t;
    t.dwSize = sizeof t;
    for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t))
        if (t.th32OwnerProcessID == self) ids.push_back(t.th32ThreadID);
    CloseHandle(snap);
    return ids;
}

}  // namespace

int ThreadCount() {
    const std::vector<DWORD> ids = ThreadIds();
    return ids.empty() ? -1 : static_cast<int>(ids.size());
}

int HandleCount() {
    std::map<ULONG_PTR, int> entries;
    return HandleEntries(&entries) ? static_cast<int>(entries.size()) : -1;
}

int SyncHandleCount() {
    std::map<std::string, int> kinds;
    return HandleKinds(false, &kinds) ? kinds["Event"] + kinds["Semaphore"] : -1;
}

std::string ThreadsText() {
    std::map<std::string, int> names;
    for (DWORD id : ThreadIds()) ++names[ThreadName(id)];
    return KindsText(names);
}

std::string HandlesText() {
    std::map<std::string, int> kinds;
    return HandleKinds(true, &kinds) ? KindsText(kinds) : std::string();
}

}  // namespace testos
