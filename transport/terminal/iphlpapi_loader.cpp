// The loader of the adapter library and its guarded calls.
#include "transport/terminal/iphlpapi_loader.h"

#include "transport/zvi/zvi_log.h"

// Holds the one shared loader, which takes the installed adapter table, copies its two entry
// points and forwards calls to them. Until Load succeeds, and again after Unload or Release, both
// call wrappers answer kAdapterGenFailure. Since the pointers are copied at load, a table
// installed later takes effect only after an Unload and a new Load.
CIphlpapiLoader g_IphlpapiLoader;

namespace {
// The file name the lines give when no table is installed at all.
constexpr const char* kDefaultFileName = "iphlpapi.dll";
}  // namespace

CIphlpapiLoader::~CIphlpapiLoader() { Unload(); }

const char* CIphlpapiLoader::FileName() const {
    // A loaded table's name wins over the installed one's, as the two can differ after a switch.
    const SAdapterLibrary* lib = m_library != nullptr ? m_library : InstalledAdapterLibrary();
    return lib != nullptr && lib->fileName != nullptr ? lib->fileName : kDefaultFileName;
}

int CIphlpapiLoader::Load() {
    if (m_library != nullptr) {
        WriteTransportLog(3, "File %s 已经加载过了.", FileName());
        return 0;
    }
    const SAdapterLibrary* lib = InstalledAdapterLibrary();
    if (lib == nullptr) {
        WriteTransportLog(3, "File %s 不存在, 装载失败.", FileName());
        return -1;
    }
    // Both entry points are checked before a member is written, so a refused table leaves the
    // loader unloaded.
    if (lib->getAdaptersInfo == nullptr || lib->getIfEntry == nullptr) {
        WriteTransportLog(3, "接口库 %s 格式不对.", FileName());
        return -1;
    }
    m_library = lib;
    m_getAdaptersInfo = lib->getAdaptersInfo;
    m_getIfEntry = lib->getIfEntry;
    WriteTransportLog(3, "%s Loaded Successed.", FileName());
    return 0;
}

void CIphlpapiLoader::Unload() {
    // Only the pointers are dropped and nothing is freed, so a table has to outlive the time it is
    // loaded.
    m_getAdaptersInfo = nullptr;
    m_getIfEntry = nullptr;
    m_library = nullptr;
}

int CIphlpapiLoader::Release() {
    // Unload may be repeated, but a second Release in a row returns -1.
    if (m_library == nullptr || m_getAdaptersInfo == nullptr || m_getIfEntry == nullptr) return -1;
    Unload();
    return 0;
}

int CIphlpapiLoader::CallGetAdaptersInfo(SAdapterRecord* buffer, unsigned long* size) {
    if (m_getAdaptersInfo == nullptr) return kAdapterGenFailure;
    try {
        return m_getAdaptersInfo(buffer, size);
    } catch (...) {
        WriteTransportLog(0, "Call GetAdaptersInfo() in %s exception.", FileName());
        return kAdapterGenFailure;
    }
}

int CIphlpapiLoader::CallGetIfEntry(SInterfaceRow* row) {
    if (m_getIfEntry == nullptr) return kAdapterGenFailure;
    try {
        return m_getIfEntry(row);
    } catch (...) {
        WriteTransportLog(0, "Call GetIfEntry() in %s exception.", FileName());
        return kAdapterGenFailure;
    }
}
