// Loaded modules of platform.h on Linux: dladdr finds the object that holds an address; a shared
// library's version is the one its file name carries (the build names it libzvmdapi.so.A.B.C and
// links the shorter names to it).
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstring>

#include "support/platform/platform.h"

namespace plat {

const void* ModuleBase(const void* address) {
    Dl_info info;
    if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
    return info.dli_fbase;
}

bool ModuleVersionText(const void* base, char* out, size_t size) {
    Dl_info info;
    if (base == nullptr || out == nullptr || size == 0 || dladdr(base, &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fbase != base) {
        return false;
    }
    char path[PATH_MAX];
    if (realpath(info.dli_fname, path) == nullptr) return false;
    const char* name = std::strrchr(path, '/');
    name = name != nullptr ? name + 1 : path;
    const char* so = std::strstr(name, ".so.");
    if (so == nullptr) return false;
    const char* version = so + 4;
    const size_t n = std::strlen(version);
    if (n == 0 || n >= size || std::strspn(version, "0123456789.") != n) return false;
    std::memcpy(out, version, n + 1);
    return true;
}

Module* ModuleOpen(const char* path) {
    if (path == nullptr) return nullptr;
    return static_cast<Module*>(dlopen(path, RTLD_NOW | RTLD_LOCAL));
}

void* ModuleSymbol(Module* m, const char* name) {
    if (m == nullptr || name == nullptr) return nullptr;
    return dlsym(m, name);
}

void ModuleClose(Module* m) {
    if (m != nullptr) dlclose(m);
}

}  // namespace plat
