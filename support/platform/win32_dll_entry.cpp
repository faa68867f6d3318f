// Entry function of zvmdapi.dll (the Windows build's shared library only).
//
// Loading the library runs the static initialisation of its global objects before this function
// is called (the runtime's start-up code does that). On the first process attach the entry
// function pins the module: it stays loaded until the process ends, and every later FreeLibrary
// only counts down. The statically linked runtime keeps process-wide state that unloading never
// gives back (the key of its emulated thread-local storage, its threads' handles and events) and
// the instance manager lives until the process ends by design, so a host that loaded and freed
// the library again and again would lose a TLS index and handles per round until the process
// died; pinned, the library is loaded once and its state is made once. Thread attach and detach
// do nothing; the function always reports success (a failed pin leaves the module unpinned and
// working).
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        HMODULE pinned = nullptr;
        (void)GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<LPCWSTR>(module), &pinned);
    }
    return TRUE;
}
