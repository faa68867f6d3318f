// Lines of the name-server protocol; see ns_wire.h.
#include "mdapi/nameserver/ns_wire.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "support/strings/gbk_cut.h"
#include "support/util/safe_string.h"

namespace {

// Cursor over the fields of one line; every field is ended by '|'.
class CFieldReader {
  public:
    // Keeps a view, not a copy: the line must outlive the reader and the fields it hands out.
    CFieldReader(const char* p, size_t len) : rest_(p, len) {}
    // The next field, false when no '|' ends one.
    bool Next(std::string_view* out) {
        // Text after the last '|' is not a field, so a line cut off inside a field is noticed. An
        // empty field is valid: "a||" gives "a" and then "".
        const size_t bar = rest_.find('|');
        if (bar == std::string_view::npos) return false;
        *out = rest_.substr(0, bar);
        rest_.remove_prefix(bar + 1);
        return true;
    }

  private:
    std::string_view rest_;
};

bool ToInt(std::string_view s, long long lo, long long hi, long long* out) {
    if (s.empty()) return false;
    long long v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole field must be a number within lo..hi. "12x" fails because parsing stops early,
    // "-1" parses but fails a lower bound of 0, and a value too big for long long sets ec.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// A host is a name or an address: printable bytes (GBK bytes above 0x7F pass), no NUL.
bool IsHostText(std::string_view s) {
    for (char c : s) {
        // Without the cast, bytes above 0x7F would be negative where char is signed and would be
        // refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

int NsFormatRequest(char* out, int size, const char* user, int kind, int32_t qct, unsigned char option) {
    if (out == nullptr || size < 1) return -1;
    char clean[64];
    SafeCopy(clean, user, sizeof(clean) - 1);
    // A '|' in the user would shift the fields after it, and a line break would end the request
    // early.
    for (char* c = clean; *c != '\0'; ++c) {
        if (*c == '|' || *c == '\n' || *c == '\r') *c = ' ';
    }
    const int n = SafeSnprintf(out, size, "NSQ|1|%s|%d|%d|%u|\n", clean, kind, static_cast<int>(qct),
                               static_cast<unsigned>(option));
    // A length of size or more means the line was cut; -1 keeps a partial request from being sent.
    return (n < 0 || n >= size) ? -1 : n;
}

int NsParseAnswer(const char* line, size_t len, SNsAnswer* answer, SZVFSwitchListField* list) {
    if (line == nullptr || answer == nullptr || list == nullptr) return kJapiBadAnswer;
    CFieldReader r(line, len);
    std::string_view tag, version, code;
    long long value = 0;
    // The first three fields are common to both answers, and the code picks the rest:
    // "NSA|1|12|busy|" is refusal 12, "NSA|1|0|1|h1|7001|" a list of one front.
    if (!r.Next(&tag) || tag != "NSA" || !r.Next(&version) || version != "1" || !r.Next(&code) ||
        !ToInt(code, 0, 999999, &value))
        return kJapiBadAnswer;
    if (value != 0) {
        std::string_view text;
        if (!r.Next(&text)) return kJapiBadAnswer;
        answer->code = static_cast<int>(value);
        // A longer text is cut at a character boundary.
        const size_t n = text.size() <= static_cast<size_t>(kNsMaxText) ? text.size()
                                                                      : GbkCutLength(text.data(), kNsMaxText);
        std::memcpy(answer->text, text.data(), n);
        answer->text[n] = '\0';
        return 0;
    }
    std::string_view count;
    long long total = 0;
    if (!r.Next(&count) || !ToInt(count, 0, 1000000, &total)) return kJapiBadAnswer;
    // Filled here first, so an error in a later entry leaves the caller's list untouched. The
    // zeroes also terminate each host name copied in without its own terminator.
    SZVFNsHostField hosts[SZVFNsHostListField::kMaxHosts];
    std::memset(hosts, 0, sizeof(hosts));
    // An answer announcing 20 fronts gives the first 16; the other entries are not read or
    // checked.
    const long long used = total < SZVFNsHostListField::kMaxHosts ? total : SZVFNsHostListField::kMaxHosts;
    for (long long i = 0; i < used; ++i) {
        std::string_view host, port;
        long long p = 0;
        if (!r.Next(&host) || host.empty() || host.size() > static_cast<size_t>(kNsMaxHost) || !IsHostText(host) ||
            !r.Next(&port) ||
            !ToInt(port, 1, 65535, &p))
            return kJapiBadAnswer;
        std::memcpy(hosts[i].Host, host.data(), host.size());
        hosts[i].Port = static_cast<int32_t>(p);
    }
    // Copies all 16 entries, so those past Count are zero and no earlier content remains.
    std::memcpy(list->Hosts, hosts, sizeof(hosts));
    list->Count = static_cast<int32_t>(used);
    answer->code = 0;
    answer->text[0] = '\0';
    return 0;
}
