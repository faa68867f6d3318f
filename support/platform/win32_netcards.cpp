// Windows implementation of the network-card part of support/platform/net.h: the IP Helper
// library, loaded by name ("iphlpapi.dll") on first use, its adapter list (GetAdaptersInfo) and
// each adapter's interface row (GetIfEntry) for the operational state. The adapter list leaves out
// the system's loopback interface, which always exists with 127.0.0.1: it is reported after the
// adapters under the name "loopback". Virtual cards are not marked by these calls (their
// descriptions tell them).
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "support/platform/win32_net_detail.h"

#include <iphlpapi.h>  // the records only; the calls go through the loaded library

namespace plat {

namespace {

using GetAdaptersInfoFn = DWORD(WINAPI*)(PIP_ADAPTER_INFO, PULONG);
using GetIfEntryFn = DWORD(WINAPI*)(PMIB_IFROW);

// The loaded IP Helper library. Built on the first card list and kept for the life of the process:
// freeing a library while the library itself is being unloaded is not allowed, and the system
// frees it with the process.
class IpHelper {
  public:
    IpHelper() : module_(LoadLibraryA("iphlpapi.dll")) {
        if (module_ == nullptr) return;
        adaptersInfo_ = reinterpret_cast<GetAdaptersInfoFn>(
            reinterpret_cast<void*>(GetProcAddress(module_, "GetAdaptersInfo")));
        ifEntry_ =
            reinterpret_cast<GetIfEntryFn>(reinterpret_cast<void*>(GetProcAddress(module_, "GetIfEntry")));
    }
    IpHelper(const IpHelper&) = delete;
    IpHelper& operator=(const IpHelper&) = delete;

    bool Usable() const { return adaptersInfo_ != nullptr && ifEntry_ != nullptr; }
    DWORD AdaptersInfo(PIP_ADAPTER_INFO list, PULONG size) const { return adaptersInfo_(list, size); }
    DWORD IfEntry(PMIB_IFROW row) const { return ifEntry_(row); }

  private:
    HMODULE module_;
    GetAdaptersInfoFn adaptersInfo_ = nullptr;
    GetIfEntryFn ifEntry_ = nullptr;
};

// Null until the first successful load; a failed load is tried again by the next list.
const IpHelper* Helper() {
    static std::mutex m;
    static IpHelper* loaded = nullptr;  // guarded by m; never freed (see IpHelper)
    std::lock_guard<std::mutex> g(m);
    if (loaded == nullptr) {
        IpHelper* h = new IpHelper;
        if (!h->Usable()) {
            delete h;
            return nullptr;
        }
        loaded = h;
    }
    return loaded;
}

// The adapter list in a buffer of the size the system asks for (it may grow between the calls).
bool ReadAdapters(const IpHelper& h, std::vector<unsigned char>* buf) {
    ULONG size = sizeof(IP_ADAPTER_INFO);
    for (int attempt = 0; attempt < 4; ++attempt) {
        buf->assign(size, 0);
        const DWORD r = h.AdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buf->data()), &size);
        if (r == ERROR_SUCCESS) return true;
        if (r == ERROR_NO_DATA) return buf->clear(), true;
        if (r != ERROR_BUFFER_OVERFLOW) return false;
    }
    return false;
}

}  // namespace

int ListNetCards(const std::function<bool(const NetCard&)>& visit) {
    const IpHelper* h = Helper();
    if (h == nullptr) return NetSetLastError(kWsaSysCallFailure), -1;
    std::vector<unsigned char> buf;
    if (!ReadAdapters(*h, &buf)) return NetSetLastError(kWsaSysCallFailure), -1;
    int visited = 0;
    const auto* a = buf.empty() ? nullptr : reinterpret_cast<const IP_ADAPTER_INFO*>(buf.data());
    for (; a != nullptr; a = a->Next) {
        MIB_IFROW row;
        std::memset(&row, 0, sizeof row);
        row.dwIndex = a->Index;
        const bool haveRow = h->IfEntry(&row) == NO_ERROR;
        std::vector<uint32_t> ips;
        for (const IP_ADDR_STRING* p = &a->IpAddressList; p != nullptr; p = p->Next) {
            uint32_t ip = 0;
            // An adapter without an address lists "0.0.0.0".
            if (ParseIPv4(p->IpAddress.String, &ip) && ip != 0 &&
                std::find(ips.begin(), ips.end(), ip) == ips.end())
                ips.push_back(ip);
        }
        NetCard card;
        card.name = a->AdapterName;
        card.description = a->Description;
        card.kind = a->Type == MIB_IF_TYPE_ETHERNET   ? kNetCardEthernet
                    : a->Type == MIB_IF_TYPE_LOOPBACK ? kNetCardLoopback
                                                      : kNetCardOther;
        card.running = haveRow && row.dwAdminStatus == 1 && row.dwOperStatus >= IF_OPER_STATUS_CONNECTED;
        card.wireless = a->Type == IF_TYPE_IEEE80211;
        card.virtualCard = false;
        card.operational = haveRow && row.dwOperStatus == IF_OPER_STATUS_OPERATIONAL;
        card.ifIndex = static_cast<int>(a->Index);
        card.macLength = static_cast<int>(std::min<UINT>(a->AddressLength, sizeof card.mac));
        std::memset(card.mac, 0, sizeof card.mac);
        std::memcpy(card.mac, a->Address,
                    std::min<size_t>(static_cast<size_t>(card.macLength), sizeof a->Address));
        card.ips = ips.data();
        card.ipCount = static_cast<int>(ips.size());
        ++visited;
        if (!visit(card)) return visited;
    }
    uint32_t loopbackIp = 0;
    ParseIPv4("127.0.0.1", &loopbackIp);
    NetCard loopback;
    loopback.name = "loopback";
    loopback.description = "";
    loopback.kind = kNetCardLoopback;
    loopback.running = loopback.operational = true;
    loopback.wireless = loopback.virtualCard = false;
    loopback.ifIndex = 0;
    loopback.macLength = 0;
    std::memset(loopback.mac, 0, sizeof loopback.mac);
    loopback.ips = &loopbackIp;
    loopback.ipCount = 1;
    visit(loopback);
    return visited + 1;
}

}  // namespace plat
