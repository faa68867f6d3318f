// The platform's adapter library over support/platform/net.h, and the installed-table switch.
#include "transport/terminal/adapter_library.h"

#include <cstring>
#include <vector>

#include "support/platform/net.h"
#include "support/util/safe_string.h"

namespace {

// Presents the cards of plat::ListNetCards as adapter records and interface rows, and holds the
// pointer to the table through which callers reach both functions. A caller fetches the list,
// takes an index from a record and passes it in a row to learn whether that card is up. Each call
// lists the cards anew, so the set may differ between two calls. The installed pointer is shared
// state without a lock. In the type choice the order of the tests decides: a card that is both
// wireless and virtual counts as wireless, and a virtual card of Ethernet kind as virtual.
std::uint32_t AdapterType(const plat::NetCard& c) {
    if (c.kind == plat::kNetCardLoopback) return kAdapterTypeLoopback;
    if (c.wireless) return kAdapterTypeWireless;
    if (c.virtualCard) return kAdapterTypeVirtual;
    return c.kind == plat::kNetCardEthernet ? kAdapterTypeEthernet : kAdapterTypeOther;
}

int PlatformGetAdaptersInfo(SAdapterRecord* buffer, unsigned long* size) {
    if (size == nullptr) return kAdapterInvalidParameter;
    std::vector<SAdapterRecord> records;
    const int n = plat::ListNetCards([&records](const plat::NetCard& c) {
        if (c.kind == plat::kNetCardLoopback) return true;
        SAdapterRecord r;
        // Zeroing comes first because ipCount serves below as the running index, and unused
        // address slots must read as "".
        std::memset(&r, 0, sizeof r);
        SafeCopy(r.name, c.name, sizeof r.name - 1);
        SafeCopy(r.description, c.description, sizeof r.description - 1);
        r.index = static_cast<std::uint32_t>(c.ifIndex);
        r.type = AdapterType(c);
        r.macLength = c.macLength;
        // All ten bytes are copied whatever macLength says, so the source array must be at least
        // that long.
        std::memcpy(r.mac, c.mac, sizeof r.mac);
        // Addresses beyond the sixteenth are dropped: a card with 20 keeps its first 16.
        for (int i = 0; i < c.ipCount && r.ipCount < kAdapterMaxIps; ++i)
            plat::FormatIPv4(c.ips[i], r.ips[r.ipCount++], sizeof r.ips[0]);
        records.push_back(r);
        return true;
    });
    // A failed listing is told apart from an empty one, and records gathered before the failure
    // are dropped.
    if (n < 0) return kAdapterGenFailure;
    if (records.empty()) return kAdapterNoData;
    const unsigned long needed = static_cast<unsigned long>(records.size() * sizeof(SAdapterRecord));
    // The usual use is two calls: a null buffer yields the size, then a buffer of that size is
    // filled. If a card appears in between, the second call reports overflow again with the larger
    // size.
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return kAdapterBufferOverflow;
    }
    std::memcpy(buffer, records.data(), needed);
    *size = needed;
    return kAdapterOk;
}

int PlatformGetIfEntry(SInterfaceRow* row) {
    if (row == nullptr) return kAdapterInvalidParameter;
    bool found = false;
    bool operational = false;
    const int n = plat::ListNetCards([&](const plat::NetCard& c) {
        // The sign is tested before the cast, since a negative index would turn into a large
        // unsigned one that a row could match. Index 0 therefore ends as kAdapterNotFound.
        if (c.ifIndex <= 0 || static_cast<std::uint32_t>(c.ifIndex) != row->index) return true;
        found = true;
        operational = c.operational;
        return false;
    });
    if (n < 0) return kAdapterGenFailure;
    if (!found) return kAdapterNotFound;
    row->operStatus = operational ? kIfOperOperational : kIfOperDisconnected;
    return kAdapterOk;
}

// The text of the file that the loader names in its lines (the adapter library that these two
// entry points stand in for).
const SAdapterLibrary kPlatformLibrary = {"iphlpapi.dll", PlatformGetAdaptersInfo, PlatformGetIfEntry};

const SAdapterLibrary* g_installed = &kPlatformLibrary;  // see SetAdapterLibrary

}  // namespace

const SAdapterLibrary* PlatformAdapterLibrary() { return &kPlatformLibrary; }

const SAdapterLibrary* SetAdapterLibrary(const SAdapterLibrary* library) {
    const SAdapterLibrary* before = g_installed;
    g_installed = library;
    return before;
}

const SAdapterLibrary* InstalledAdapterLibrary() { return g_installed; }
