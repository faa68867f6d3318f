// Two older ways of reading the terminal MAC, kept for tools and diagnosis; nothing in the library
// calls them. Both walk the adapter library directly, without the card list or its ranking.
#include <cstdio>
#include <cstring>
#include <vector>

#include "transport/terminal/iphlpapi_loader.h"
#include "transport/terminal/terminal_lock.h"
#include "transport/terminal/terminal_id.h"
#include "transport/zvi/zvi_log.h"

namespace {

constexpr unsigned kLanAdapterEthernet = 0xFE;  // adapter type of an Ethernet LAN adapter
constexpr unsigned long kMaxAdapterRecords = 4096;

// Every adapter of the library (loading it when needed); empty when it cannot be read.
std::vector<SAdapterRecord> ListAdapters() ZV_REQUIRES(TerminalLock()) {
    std::vector<SAdapterRecord> records;
    if (g_IphlpapiLoader.Load() != 0) return records;
    unsigned long size = 0;
    if (g_IphlpapiLoader.CallGetAdaptersInfo(nullptr, &size) != kAdapterBufferOverflow) return records;
    const unsigned long count = size / sizeof(SAdapterRecord);
    if (count == 0 || count > kMaxAdapterRecords) return records;
    records.assign(count, SAdapterRecord{});
    size = static_cast<unsigned long>(count * sizeof(SAdapterRecord));
    if (g_IphlpapiLoader.CallGetAdaptersInfo(records.data(), &size) != kAdapterOk) {
        records.clear();
        return records;
    }
    records.resize(size / sizeof(SAdapterRecord) < count ? size / sizeof(SAdapterRecord) : count);
    for (SAdapterRecord& a : records) {
        a.name[sizeof a.name - 1] = '\0';
        a.description[sizeof a.description - 1] = '\0';
        a.ips[0][sizeof a.ips[0] - 1] = '\0';
    }
    return records;
}

void StoreSixBytes(const SAdapterRecord& a, std::uint8_t* macOut, char* hexOut) {
    std::uint8_t mac[6] = {};
    const int len = a.macLength < 0 ? 0 : (a.macLength > 6 ? 6 : a.macLength);
    std::memcpy(mac, a.mac, static_cast<size_t>(len));
    if (macOut != nullptr) std::memcpy(macOut, mac, sizeof mac);
    if (hexOut != nullptr)
        std::snprintf(hexOut, 13, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

bool NonZeroSix(const SAdapterRecord& a) {
    const int len = a.macLength < 0 ? 0 : (a.macLength > 6 ? 6 : a.macLength);
    for (int i = 0; i < len; ++i)
        if (a.mac[i] != 0) return true;
    return false;
}

}  // namespace

void GetNetBiosMac(std::uint8_t* macOut, char* hexOut) {
    CStdMutexHold guard(TerminalLock());
    for (const SAdapterRecord& a : ListAdapters()) {
        // The adapter-status answer of a LAN adapter: type 0xFE for Ethernet, its permanent address.
        const unsigned adapterType = a.type == kAdapterTypeEthernet ? kLanAdapterEthernet : 0;
        if (adapterType != kLanAdapterEthernet || !NonZeroSix(a)) continue;
        char hex[13];
        StoreSixBytes(a, macOut, hex);
        if (hexOut != nullptr) std::memcpy(hexOut, hex, sizeof hex);
        WriteTransportLog(0, "Adapter_type=%X, Mac=%s", adapterType, hex);
    }
}

void GetOperationalAdapterMac(std::uint8_t* macOut, char* hexOut) {
    CStdMutexHold guard(TerminalLock());
    for (const SAdapterRecord& a : ListAdapters()) {
        SInterfaceRow row;
        std::memset(&row, 0, sizeof row);
        row.index = a.index;
        if (g_IphlpapiLoader.CallGetIfEntry(&row) != kAdapterOk || row.operStatus != kIfOperOperational)
            continue;
        char hex[13];
        StoreSixBytes(a, macOut, hex);
        if (hexOut != nullptr) std::memcpy(hexOut, hex, sizeof hex);
        WriteTransportLog(0, "Adapter (%s)(%s) Addr: %s, type = %d, status = %d, ip = %s\n", a.name,
                          a.description, hex, static_cast<int>(a.type), static_cast<int>(row.operStatus),
                          a.ipCount > 0 ? a.ips[0] : "");
    }
}
