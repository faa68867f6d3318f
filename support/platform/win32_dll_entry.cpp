// Entry function of zvmdapi.dll (the Windows build's shared library only).
//
// Loading the library runs the static initialisation of its global objects before this function
// is called (the runtime's start-up code does that); the entry function itself does nothing for
// process and thread attach and detach, and reports success.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return TRUE;
}
