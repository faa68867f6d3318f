// Counting semaphore of platform.h: a Win32 semaphore object, which keeps a true maximum itself.
#include <climits>
#include <new>
#include <utility>

#include "support/platform/platform.h"
#include "support/platform/win32_handle.h"

namespace plat {

struct Semaphore {
    detail::WinHandle handle;
};

// The system's count is a signed 32-bit value: a maximum above INT_MAX is refused (null) like any
// other creation the OS refuses.
Semaphore* SemaphoreCreate(uint32_t initial, uint32_t maximum) {
    if (maximum == 0 || initial > maximum || maximum > static_cast<uint32_t>(INT_MAX)) return nullptr;
    detail::WinHandle h(
        CreateSemaphoreW(nullptr, static_cast<LONG>(initial), static_cast<LONG>(maximum), nullptr));
    if (!h) return nullptr;
    Semaphore* s = new (std::nothrow) Semaphore;
    if (s != nullptr) s->handle = std::move(h);
    return s;
}

void SemaphoreDestroy(Semaphore* s) { delete s; }

int SemaphoreWait(Semaphore* s, uint32_t ms) {
    if (s == nullptr) return kSemFailed;
    switch (WaitForSingleObject(s->handle.Get(), ms)) {
        case WAIT_OBJECT_0:
            return kSemOk;
        case WAIT_TIMEOUT:
            return kSemTimeout;
        default:
            return kSemFailed;
    }
}

void CpuRelax() { YieldProcessor(); }

int SemaphoreRelease(Semaphore* s) {
    if (s == nullptr) return kSemFailed;
    if (ReleaseSemaphore(s->handle.Get(), 1, nullptr) != 0) return kSemOk;
    // A release past the maximum is refused by the system and changes nothing.
    return GetLastError() == ERROR_TOO_MANY_POSTS ? kSemFull : kSemFailed;
}

}  // namespace plat
