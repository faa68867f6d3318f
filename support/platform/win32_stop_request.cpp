// Stop requests of platform.h on Windows: a console control handler turns Ctrl+C, Ctrl+Break and
// the console's close into a signalled event; StopRequestWake signals a second one.
#include <windows.h>

#include "support/platform/platform.h"

namespace plat {

namespace {

HANDLE g_requested = nullptr;  // manual-reset: stays set once a stop was requested
HANDLE g_woken = nullptr;      // auto-reset: one wake per StopRequestWake

BOOL WINAPI OnConsoleControl(DWORD type) {
    (void)type;
    SetEvent(g_requested);
    return TRUE;  // handled: the process is not ended
}

}  // namespace

void StopRequestCatch() {
    if (g_requested != nullptr) return;
    g_requested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_woken = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void StopRequestWake() {
    if (g_woken != nullptr) SetEvent(g_woken);
}

int StopRequestWait(int timeoutS) {
    if (g_requested == nullptr || g_woken == nullptr) return 0;
    const HANDLE events[2] = {g_requested, g_woken};
    const DWORD ms = timeoutS <= 0 ? INFINITE : static_cast<DWORD>(timeoutS) * 1000u;
    const DWORD r = WaitForMultipleObjects(2, events, FALSE, ms);
    if (r == WAIT_OBJECT_0) return 1;
    if (r == WAIT_OBJECT_0 + 1) return 2;
    return 0;
}

}  // namespace plat
