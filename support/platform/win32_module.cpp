// Loaded modules of platform.h on Windows: the module handle that holds an address is its base;
// the version text is the ProductVersion value of the module file's version resource, read from
// the block of Chinese (Simplified), Unicode (080404b0).
#include <windows.h>

#include <cstring>
#include <vector>

#include "support/platform/platform.h"

namespace plat {

const void* ModuleBase(const void* address) {
    HMODULE module = nullptr;
    if (address == nullptr ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module)) {
        return nullptr;
    }
    return module;
}

bool ModuleVersionText(const void* base, char* out, size_t size) {
    if (base == nullptr || out == nullptr || size == 0) return false;
    HMODULE module = static_cast<HMODULE>(const_cast<void*>(base));
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    DWORD ignored = 0;
    const DWORD infoSize = GetFileVersionInfoSizeW(path, &ignored);
    if (infoSize == 0) return false;
    std::vector<char> info(infoSize);
    if (!GetFileVersionInfoW(path, 0, infoSize, info.data())) return false;
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\StringFileInfo\\080404b0\\ProductVersion", reinterpret_cast<void**>(&value),
                        &length) ||
        value == nullptr || length == 0) {
        return false;
    }
    const int written = WideCharToMultiByte(CP_ACP, 0, value, -1, out, static_cast<int>(size), nullptr, nullptr);
    if (written <= 0) {
        out[0] = '\0';
        return false;
    }
    return true;
}

Module* ModuleOpen(const char* path) {
    if (path == nullptr) return nullptr;
    return reinterpret_cast<Module*>(LoadLibraryA(path));
}

void* ModuleSymbol(Module* m, const char* name) {
    if (m == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(m), name));
}

void ModuleClose(Module* m) {
    if (m != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(m));
}

}  // namespace plat
