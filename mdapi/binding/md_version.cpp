// Transport binding, part 3: the transport's version block (CheckDLLVer) and the library's own
// product version text.
#include <charconv>
#include <cstring>

#include "mdapi/binding/md_binding.h"
#include "support/log/apilog.h"
#include "support/platform/platform.h"
#include "support/util/safe_string.h"
#include "transport/zvi/zvi_api.h"

char g_ProductVersion[256];

namespace {

// The first transport version that reports IPv6 addresses, compared with its terminator.
const char kIPv6Version[] = "1.8.2019.731";
static_assert(sizeof(kIPv6Version) == 13, "13 bytes are compared");
const char kIPv6Key[] = "IPV6=[";

// Reads up to four integers separated by ',' or '.' (blanks around them allowed), as a version
// resource writes them ("2, 4, 60627, 0") or a file name carries them ("2.4.60627"); missing parts
// stay 0. False when the text does not begin with an integer.
bool ParseVersionParts(const char* text, int parts[4]) {
    const char* p = text;
    int count = 0;
    while (count < 4) {
        while (*p == ' ') ++p;
        const char* end = p + std::strlen(p);
        int value = 0;
        const auto r = std::from_chars(p, end, value);
        if (r.ec != std::errc()) break;
        parts[count++] = value;
        p = r.ptr;
        while (*p == ' ') ++p;
        if (*p != ',' && *p != '.') break;
        ++p;
    }
    return count > 0;
}

}  // namespace

void MdReadVersionBlock(const ZVIVersionInfo* block, bool* supportIPv6, char* ipv6, std::size_t ipv6Size) {
    if (ipv6 != nullptr && ipv6Size > 0) ipv6[0] = '\0';
    if (supportIPv6 != nullptr) *supportIPv6 = false;
    if (block == nullptr) return;
    ZVIVersionInfo info = *block;
    // Every text of the block is read within its own field, whatever the transport wrote.
    info.version[sizeof(info.version) - 1] = '\0';

    int cmp = 0;
    for (std::size_t i = 0; i < sizeof(kIPv6Version) && cmp == 0; ++i) {
        cmp = static_cast<int>(static_cast<unsigned char>(info.version[i])) -
              static_cast<int>(static_cast<unsigned char>(kIPv6Version[i]));
        if (info.version[i] == '\0') break;  // both texts ended together
    }
    if (supportIPv6 != nullptr) *supportIPv6 = cmp >= 0;
    if (ipv6 == nullptr || ipv6Size == 0) return;

    const char* end = info.entries + sizeof(info.entries);
    for (const char* e = info.entries; e < end && *e != '\0';) {
        const std::size_t n = strnlen(e, static_cast<std::size_t>(end - e));
        if (n >= sizeof(kIPv6Key) - 1 && std::memcmp(e, kIPv6Key, sizeof(kIPv6Key) - 1) == 0) {
            std::size_t take = n - (sizeof(kIPv6Key) - 1);
            if (take > ipv6Size - 1) take = ipv6Size - 1;
            std::memcpy(ipv6, e + sizeof(kIPv6Key) - 1, take);
            ipv6[take] = '\0';
            if (char* close = std::strchr(ipv6, ']')) *close = '\0';
            break;
        }
        e += n + 1;
    }
}

void CheckDLLVer() {
    const ZVIVersionInfo* v = ZVI_GetVersionInfo_MDV3N();
    MdReadVersionBlock(v, &bSupportIPV6, g_IPv6Text, sizeof(g_IPv6Text));
    char version[sizeof(v->version)] = {0};
    if (v != nullptr) SafeCopy(version, v->version, sizeof(version) - 1);
    g_APILog.WriteLog(3, "CheckDLLVer ver=%s, bSupportIPV6=%s, IPV6=%s", version,
                      bSupportIPV6 ? "true" : "false", g_IPv6Text);
}

bool GetProductVersion(const void* module, char* out) {
    char text[128];
    int parts[4] = {0, 0, 0, 0};
    if (module == nullptr || out == nullptr || !plat::ModuleVersionText(module, text, sizeof(text)) ||
        !ParseVersionParts(text, parts)) {
        return false;
    }
    SafeSnprintf(g_ProductVersion, sizeof(g_ProductVersion), "%d.%d.%d.%d", parts[0], parts[1], parts[2],
                 parts[3]);
    SafeCopy(out, g_ProductVersion, sizeof(g_ProductVersion) - 1);
    return true;
}

const void* GetModuleBase(const void* address) { return plat::ModuleBase(address); }
