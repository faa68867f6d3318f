// CIphlpapiLoader: loads the adapter library (transport/terminal/adapter_library.h) on first use
// and calls its two entry points, catching anything they throw. One process-wide object,
// g_IphlpapiLoader, starts unloaded when the library is loaded into a process and forgets the
// table when it is destroyed.
//
// Thread-safety: none of its own; every use of g_IphlpapiLoader holds TerminalLock(), the card
// list's lock (transport/terminal/terminal_lock.h), and the compiler checks that it does.
#pragma once

#include "transport/terminal/adapter_library.h"
#include "transport/terminal/terminal_lock.h"

class CIphlpapiLoader {
  public:
    CIphlpapiLoader() = default;
    ~CIphlpapiLoader();
    CIphlpapiLoader(const CIphlpapiLoader&) = delete;
    CIphlpapiLoader& operator=(const CIphlpapiLoader&) = delete;

    // Loads the installed table (transport log, level 3): 0 loaded now or before; -1 no table
    // installed, or a table that lacks an entry point (nothing stays loaded then).
    int Load();
    // Forgets both entry points and the table; nothing when not loaded.
    void Unload();
    // -1 when the table or an entry point is missing; else Unload and 0.
    int Release();
    bool IsLoaded() const { return m_library != nullptr; }

    // The table's adapter list, its result returned; kAdapterGenFailure when not loaded or when the
    // entry point threw (logged at level 0).
    int CallGetAdaptersInfo(SAdapterRecord* buffer, unsigned long* size);
    // The table's interface row; kAdapterGenFailure when not loaded or when it threw (logged at
    // level 0; the row keeps what it holds).
    int CallGetIfEntry(SInterfaceRow* row);

  private:
    const char* FileName() const;

    const SAdapterLibrary* m_library = nullptr;  // null while unloaded
    GetAdaptersInfoFn m_getAdaptersInfo = nullptr;
    GetIfEntryFn m_getIfEntry = nullptr;
};

extern CIphlpapiLoader g_IphlpapiLoader ZV_GUARDED_BY(TerminalLock());
