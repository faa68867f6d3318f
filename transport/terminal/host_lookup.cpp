// The platform's host-name lookup and the installed-lookup switch.
#include "transport/terminal/host_lookup.h"

#include <cstdint>
#include <cstring>

#include "support/platform/net.h"

namespace {
// Resolves the machine's own host name to IPv4 texts and keeps the pointer to the lookup in use,
// which starts as the platform's and returns to it when null is installed.
HostLookupFn g_lookup = PlatformHostLookup;  // see SetHostLookup
}  // namespace

bool PlatformHostLookup(SHostAnswer* answer) {
    if (answer == nullptr) return false;
    // Clearing first leaves firstAlias empty, as nothing below fills it, and keeps count at 0 on
    // each later failure.
    std::memset(answer, 0, sizeof *answer);
    char host[129];
    if (!plat::HostName(host, sizeof host)) return false;
    std::uint32_t ips[kHostMaxIps];
    const int n =
        plat::ResolveIPv4Named(host, ips, kHostMaxIps, answer->officialName, sizeof answer->officialName);
    if (n <= 0) return false;
    for (int i = 0; i < n; ++i) plat::FormatIPv4(ips[i], answer->ips[i], sizeof answer->ips[i]);
    answer->count = n;
    return true;
}

HostLookupFn SetHostLookup(HostLookupFn fn) {
    const HostLookupFn before = g_lookup;
    g_lookup = fn != nullptr ? fn : PlatformHostLookup;
    return before;
}

HostLookupFn InstalledHostLookup() { return g_lookup; }
