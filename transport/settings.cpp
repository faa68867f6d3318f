// Transport settings from the environment, with the shipped defaults.
#include "transport/settings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "support/sync/std_mutex.h"
#include "support/util/safe_string.h"
#include "transport/zvi/zvi_log.h"

namespace {

// The shipped defaults: the one place where they are written down (docs/settings.md lists them).
constexpr std::int32_t kDefaultClientId1 = 0;
// The readers leave their target alone on an unset or invalid variable, so each default here is
// what such a setting ends up with.
constexpr std::int32_t kDefaultClientId2 = 0;
constexpr const char* kDefaultOrderType = "";
constexpr const char* kDefaultQueryUser = "qmzo";
constexpr const char* kDefaultQueryPassword = "qmzo";

CStdMutex g_lock;
TransportSettings g_settings ZV_GUARDED_BY(g_lock);
bool g_loaded ZV_GUARDED_BY(g_lock) = false;

void CopyText(char* dst, const char* src) { CopyBounded(dst, src, TransportSettings::kTextSize); }

// True when the variable is unset or valid; the value then went to *out.
bool ReadNumber(const char* name, std::int32_t* out) {
    // The number is parsed into a local first, so a rejected value never touches *out. from_chars
    // skips no blanks and takes no plus sign; "12x" stops at the x and fails the end test, and
    // 2147483648 fails as out of range.
    const char* v = std::getenv(name);
    if (v == nullptr) return true;
    const char* end = v + std::strlen(v);
    std::int32_t n = 0;
    auto r = std::from_chars(v, end, n);
    if (r.ec != std::errc() || r.ptr != end || v == end) {
        WriteTransportLog(0, "setting %s=[%s] is not a decimal number, default kept.", name, v);
        return false;
    }
    *out = n;
    return true;
}

bool ReadText(const char* name, char* out, bool secret) {
    const char* v = std::getenv(name);
    if (v == nullptr) return true;
    // The limit leaves room for the NUL: 19 characters pass, and 20 are refused whole instead of
    // being cut.
    if (std::strlen(v) > TransportSettings::kTextSize - 1) {
        if (secret)
            WriteTransportLog(0, "setting %s is longer than %d characters, default kept.", name,
                              TransportSettings::kTextSize - 1);
        else
            WriteTransportLog(0, "setting %s=[%s] is longer than %d characters, default kept.", name, v,
                              TransportSettings::kTextSize - 1);
        return false;
    }
    CopyText(out, v);
    return true;
}

}  // namespace

int LoadTransportSettings() {
    TransportSettings s;
    s.clientId1 = kDefaultClientId1;
    s.clientId2 = kDefaultClientId2;
    CopyText(s.orderTypeCode, kDefaultOrderType);
    CopyText(s.queryUser, kDefaultQueryUser);
    CopyText(s.queryPassword, kDefaultQueryPassword);
    int bad = 0;
    bad += !ReadNumber("ZV_CLIENT_ID1", &s.clientId1);
    bad += !ReadNumber("ZV_CLIENT_ID2", &s.clientId2);
    bad += !ReadText("ZV_ORDER_TYPE", s.orderTypeCode, false);
    bad += !ReadText("ZV_QUERY_USER", s.queryUser, false);
    bad += !ReadText("ZV_QUERY_PASSWORD", s.queryPassword, true);
    CStdMutexHold guard(g_lock);
    g_settings = s;
    g_loaded = true;
    return bad;
}

TransportSettings GetTransportSettings() {
    {
        CStdMutexHold guard(g_lock);
        if (g_loaded) return g_settings;
    }
    LoadTransportSettings();
    CStdMutexHold guard(g_lock);
    return g_settings;
}
