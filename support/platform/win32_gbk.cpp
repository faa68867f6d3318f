// GBK -> UTF-8 conversion of platform.h through the system's code page 936 (GBK) and UTF-8 code
// page conversions. The system converts a whole text or refuses it, so the text is cut into runs of
// well-formed characters (single bytes 0x00..0x80, 0x80 being the euro sign, and lead bytes
// 0x81..0xFE with a trail byte 0x40..0xFE other than 0x7F); a run the system refuses is converted
// one character at a time, and a byte that starts no character becomes '?', as on the other
// platform.
#include <vector>

#include "support/platform/platform.h"
#include "support/platform/win32_handle.h"

namespace plat {

namespace {

constexpr UINT kGbk = 936;

bool IsSingle(unsigned char c) { return c <= 0x80; }
bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// Appends the UTF-8 form of n bytes that form whole characters; false when the system refuses one.
bool AppendRun(const char* text, int n, std::string* out) {
    thread_local std::vector<wchar_t> wide;  // reused: no allocation per text once grown
    if (n == 0) return true;
    wide.resize(static_cast<size_t>(n));
    const int w = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, text, n, wide.data(), n);
    if (w <= 0) return false;
    const int u = WideCharToMultiByte(CP_UTF8, 0, wide.data(), w, nullptr, 0, nullptr, nullptr);
    if (u <= 0) return false;
    const size_t at = out->size();
    out->resize(at + static_cast<size_t>(u));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), w, &(*out)[at], u, nullptr, nullptr);
    return true;
}

// Converts one run of well-formed characters; a refused run goes character by character.
void AppendChecked(const char* text, int n, std::string* out) {
    if (AppendRun(text, n, out)) return;
    for (int i = 0; i < n;) {
        const int len = IsSingle(static_cast<unsigned char>(text[i])) ? 1 : 2;
        if (!AppendRun(text + i, len, out)) {
            out->push_back('?');  // its first byte; the next byte starts afresh
            i += 1;
            continue;
        }
        i += len;
    }
}

}  // namespace

bool AppendGbkAsUtf8(const char* text, size_t n, std::string* out) {
    static const bool usable = IsValidCodePage(kGbk) != 0;
    if (!usable) {
        out->append(text, n);
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t runStart = 0;
    size_t i = 0;
    auto flush = [&](size_t end) {
        // Runs are cut well below the system's int lengths.
        AppendChecked(text + runStart, static_cast<int>(end - runStart), out);
    };
    while (i < n) {
        if (IsSingle(p[i])) {
            ++i;
        } else if (IsLead(p[i]) && i + 1 < n && IsTrail(p[i + 1])) {
            i += 2;
        } else {
            flush(i);
            out->push_back('?');
            runStart = ++i;
            continue;
        }
        if (i - runStart >= 4096) {
            flush(i);
            runStart = i;
        }
    }
    flush(n);
    return true;
}

}  // namespace plat
