// Private to the Windows platform files: the one place that includes the Win32 and Windows Sockets
// headers (in the order they need), and move-only owners of kernel handles that close them once.
#ifndef ZV_SUPPORT_PLATFORM_WIN32_HANDLE_H
#define ZV_SUPPORT_PLATFORM_WIN32_HANDLE_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// clang-format off
#include <winsock2.h>  // before windows.h, which would pull in the old socket header
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

namespace plat {
namespace detail {

// Owns one kernel handle (event, semaphore, mutex, thread); null when empty. CloseHandle on reset.
class WinHandle {
  public:
    WinHandle() = default;
    explicit WinHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~WinHandle() { Reset(); }
    WinHandle(WinHandle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    WinHandle& operator=(WinHandle&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = o.h_;
            o.h_ = nullptr;
        }
        return *this;
    }
    WinHandle(const WinHandle&) = delete;
    WinHandle& operator=(const WinHandle&) = delete;

    HANDLE Get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    void Reset() {
        if (h_ != nullptr) CloseHandle(h_);
        h_ = nullptr;
    }

  private:
    HANDLE h_ = nullptr;
};

}  // namespace detail
}  // namespace plat

#endif  // ZV_SUPPORT_PLATFORM_WIN32_HANDLE_H
