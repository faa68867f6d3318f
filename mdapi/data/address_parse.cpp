// The address parsers of CMdDataMgr: ParseFront and ParseNameServer, and the
// password mask of registration traces (address_parse.h).
//
// The parts are taken by position from the string list's splits: an empty part
// reads as one blank, a missing one as one blank (number 0), so a text without a
// scheme stores host " " and port 0. Numbers are read without the locale and
// saturate (text_fields.h).
//
// Beyond the plain splitting rules: a proxy part whose user or password holds
// ':' (more than five ':'-parts), or whose password holds '@', is read by
// position of the first '/' after the host, the last '@' and the last ':', so
// such a proxy is not silently dropped (which would connect without it).
#include "mdapi/data/address_parse.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/data/text_fields.h"
#include "mdapi/section_guard.h"
#include "support/log/apilog.h"
#include "support/strings/slist.h"
#include "support/util/safe_string.h"

const char kMaskedProxyPassword[] = "******";

namespace {

// Bounded copy of src into a field of N bytes.
template <size_t N>
void CopyText(char (&dst)[N], const char* src) {
    dst[0] = '\0';
    SafeCopy(dst, src, N - 1);
}

// Bounded copy of [begin, end) into a field of N bytes.
template <size_t N>
void CopyRange(char (&dst)[N], const char* begin, const char* end) {
    size_t n = static_cast<size_t>(end - begin);
    if (n > N - 1) n = N - 1;
    std::memcpy(dst, begin, n);
    dst[n] = '\0';
}

// Rebuilds p from text as exactly three parts: before the first ':', between
// the first and the last ':', after the last ':' (an IPv6 host). Empty parts
// read as one blank, as the split gives them.
void RebuildIpv6Parts(CSList* p, const char* text) {
    const char* first = std::strchr(text, ':');
    const char* last = std::strrchr(text, ':');
    if (first == nullptr || first == last) return;  // fewer than three parts: nothing to rebuild
    char a[101], b[101], c[101];
    CopyRange(a, text, first);
    CopyRange(b, first + 1, last);
    CopyText(c, last + 1);
    p->Clear();
    p->Add(a[0] ? a : " ");
    p->Add(b[0] ? b : " ");
    p->Add(c[0] ? c : " ");
}

// Proxy fields read by position (see the file comment).
struct SProxyParts {
    const char* userBegin = nullptr;  // null: no credentials
    const char* userEnd = nullptr;
    const char* passBegin = nullptr;
    const char* passEnd = nullptr;
    const char* hostBegin = nullptr;  // null: no proxy part
    const char* hostEnd = nullptr;
    const char* port = "";
};

SProxyParts SplitProxyByPosition(const char* text) {
    SProxyParts out;
    const char* afterScheme = std::strstr(text, "//");
    const char* slash = std::strchr(afterScheme ? afterScheme + 2 : text, '/');
    if (slash == nullptr) return out;
    const char* proxy = slash + 1;
    const char* at = std::strrchr(proxy, '@');
    const char* hostPort = proxy;
    if (at != nullptr) {
        const char* colon =
            static_cast<const char*>(std::memchr(proxy, ':', static_cast<size_t>(at - proxy)));
        out.userBegin = proxy;
        out.userEnd = colon ? colon : at;
        out.passBegin = colon ? colon + 1 : at;
        out.passEnd = at;
        hostPort = at + 1;
    }
    const char* colon = std::strrchr(hostPort, ':');
    out.hostBegin = hostPort;
    out.hostEnd = colon ? colon : hostPort + std::strlen(hostPort);
    out.port = colon ? colon + 1 : "";
    return out;
}

// True for a proxy part that the plain five-part reading would get wrong.
bool NeedsPositionalProxy(CSList* p) {
    return p->GetCount() > 5 ||
           (p->GetCount() == 5 && std::strchr(p->GetAt(3), '@') != std::strrchr(p->GetAt(3), '@'));
}

// Fills the proxy fields of a record from the address text. Fields of widths
// UserN, PassN, HostN (the record's own).
template <size_t UserN, size_t PassN, size_t HostN>
void ParseProxy(CSList* p, CSList* q, CSList* scratch, const char* text, char (&user)[UserN],
                char (&password)[PassN], char (&host)[HostN], int32_t* port) {
    if (NeedsPositionalProxy(p)) {
        SProxyParts parts = SplitProxyByPosition(text);
        if (parts.hostBegin == nullptr) return;
        if (parts.userBegin != nullptr) {
            CopyRange(user, parts.userBegin, parts.userEnd);
            CopyRange(password, parts.passBegin, parts.passEnd);
        }
        CopyRange(host, parts.hostBegin, parts.hostEnd);
        *port = ParseInt(parts.port);
        return;
    }
    if (p->GetCount() == 4) {
        CopyText(host, q->GetAt(1));
        *port = ParseInt(p->GetAt(3));
    } else if (p->GetCount() == 5) {
        CopyText(user, q->GetAt(1));
        scratch->Split(p->GetAt(3), '@');
        CopyText(password, scratch->GetAt(0));
        CopyText(host, scratch->GetAt(1));
        *port = ParseInt(p->GetAt(4));
    }
}

// The string lists of one parse (about 10 KB each), kept off the caller's stack.
struct SParseLists {
    CSList p;        // ':'-parts of the address
    CSList q;        // '/'-parts of P[2]
    CSList scratch;  // any other split
};

// True (with one level-0 line naming the masked address) when the address cannot be used as
// written: a host longer than its field holds (hostField - 1 characters; a cut name would reach
// another host) or a port outside 0..65535 (only its low 16 bits would reach the socket, so a
// typo would reach another service). Such an address is not stored.
bool RefuseAddress(const char* who, const char* address, size_t hostLen, size_t hostField, int port) {
    const bool longHost = hostLen >= hostField;
    const bool badPort = port < 0 || port > 65535;
    if (!longHost && !badPort) return false;
    char masked[256];
    MaskAddressPassword(address, masked, sizeof(masked));
    if (longHost) {
        g_APILog.WriteLog(0, "%s:$host too long|%s|%d|%d|", who, masked, static_cast<int>(hostLen),
                          static_cast<int>(hostField) - 1);
    } else {
        g_APILog.WriteLog(0, "%s:$port out of range|%s|%d|", who, masked, port);
    }
    return true;
}

}  // namespace

void MaskAddressPassword(const char* address, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    out[0] = '\0';
    if (address == nullptr) {
        SafeCopy(out, "NULL", size - 1);
        return;
    }
    // The texts the parsers may take as the password, each replaced by the mask: the positional
    // reading ("/user:password@", first ':' to last '@'), and for a proxy scheme with exactly five
    // ':'-parts the plain reading (the fourth part up to its first '@'), which differs from the
    // first on malformed texts ("http://h:1u:p@ph:2" has no '/'), so neither leaves it in clear.
    struct SRange {
        const char* begin;
        const char* end;
    } ranges[2];
    int count = 0;
    SProxyParts parts = SplitProxyByPosition(address);
    if (parts.userBegin != nullptr && parts.passBegin != parts.userEnd)  // "user:password@"
        ranges[count++] = {parts.passBegin, parts.passEnd};
    const char* colons[5] = {};
    int n = 0;
    for (const char* c = address; *c != '\0' && n < 5; ++c) {
        if (*c == ':') colons[n++] = c;
    }
    const size_t schemeLen = n > 0 ? static_cast<size_t>(colons[0] - address) : 0;
    const bool proxyScheme = (schemeLen == 6 && (std::strncmp(address, "socks4", 6) == 0 ||
                                                 std::strncmp(address, "socks5", 6) == 0)) ||
                             (schemeLen == 4 && std::strncmp(address, "http", 4) == 0);
    if (n == 4 && proxyScheme) {
        const char* begin = colons[2] + 1;
        const void* at = std::memchr(begin, '@', static_cast<size_t>(colons[3] - begin));
        const char* end = at != nullptr ? static_cast<const char*>(at) : colons[3];
        if (end > begin) ranges[count++] = {begin, end};
    }
    if (count == 2) {
        if (ranges[1].begin < ranges[0].begin) std::swap(ranges[0], ranges[1]);
        if (ranges[1].begin <= ranges[0].end) {  // overlapping: one mask over both
            if (ranges[1].end > ranges[0].end) ranges[0].end = ranges[1].end;
            count = 1;
        }
    }
    const int room = static_cast<int>(size > 0x7fffffff ? 0x7fffffff : size);
    if (count == 0) {
        SafeCopy(out, address, size - 1);
    } else if (count == 1) {
        SafeSnprintf(out, room, "%.*s%s%s", static_cast<int>(ranges[0].begin - address), address,
                     kMaskedProxyPassword, ranges[0].end);
    } else {
        SafeSnprintf(out, room, "%.*s%s%.*s%s%s", static_cast<int>(ranges[0].begin - address), address,
                     kMaskedProxyPassword, static_cast<int>(ranges[1].begin - ranges[0].end), ranges[0].end,
                     kMaskedProxyPassword, ranges[1].end);
    }
}

void CMdDataMgr::ParseFront(const char* address) {
    if (address == nullptr) {
        g_APILog.WriteLog(1, "CMdDataMgr::ParseFront:NULL|");
        return;
    }
    SZVFFrontAddressField rec;
    std::memset(&rec, 0, sizeof(rec));
    CopyText(rec.Address, address);
    std::unique_ptr<SParseLists> lists(new (std::nothrow) SParseLists);
    if (!lists) {
        g_APILog.WriteLog(0, "CMdDataMgr::ParseFront:out of memory|");
        return;
    }
    CSList& p = lists->p;
    CSList& q = lists->q;
    CSList& scratch = lists->scratch;

    p.Split(rec.Address, ':');
    const char* scheme = p.GetAt(0);
    if (std::strcmp(scheme, "socks4") == 0) {
        rec.ProxyType = kFrontProxySocks4;
    } else if (std::strcmp(scheme, "socks5") == 0) {
        rec.ProxyType = kFrontProxySocks5;
    } else if (std::strcmp(scheme, "http") == 0) {
        rec.ProxyType = kFrontProxyHttp;
    } else {
        rec.ProxyType = kFrontProxyNone;
        if (p.GetCount() > 3) RebuildIpv6Parts(&p, rec.Address);
    }
    const bool udp = std::strcmp(p.GetAt(0), "udp") == 0;

    scratch.Split(p.GetAt(1), '/');
    const size_t hostLen = std::strlen(scratch.GetAt(2));
    CopyText(rec.Host, scratch.GetAt(2));
    q.Split(p.GetAt(2), '/');
    rec.Port = ParseInt(q.GetAt(0));
    if (rec.ProxyType != kFrontProxyNone) {
        ParseProxy(&p, &q, &scratch, rec.Address, rec.ProxyUser, rec.ProxyPassword, rec.ProxyHost,
                   &rec.ProxyPort);
    }
    if (rec.ProxyUser[0] != '\0') {
        if (rec.ProxyType == kFrontProxySocks5) rec.ProxyType = kFrontProxySocks5User;
        if (rec.ProxyType == kFrontProxyHttp) rec.ProxyType = kFrontProxyHttpUser;
    }

    if (RefuseAddress("CMdDataMgr::ParseFront", address, hostLen, sizeof(rec.Host), rec.Port)) return;
    if (udp) {
        CSectionGuard hold(m_Locks[kLockRegistration]);
        m_Udp.Enabled = 1;
        m_Udp.Port = static_cast<uint32_t>(rec.Port);
        CopyText(m_Udp.Host, rec.Host);  // [udp feed] kept for the sender check
        return;
    }
    if (!m_Fronts.Add(&rec)) g_APILog.WriteLog(0, "CMdDataMgr::ParseFront:out of memory|");
}

void CMdDataMgr::ParseNameServer(const char* address) {
    if (address == nullptr) {
        g_APILog.WriteLog(1, "CMdDataMgr::ParseNameServer:NULL|");
        return;
    }
    SZVFNsAddressField rec;
    std::memset(&rec, 0, sizeof(rec));
    CopyText(rec.Address, address);
    std::unique_ptr<SParseLists> lists(new (std::nothrow) SParseLists);
    if (!lists) {
        g_APILog.WriteLog(0, "CMdDataMgr::ParseNameServer:out of memory|");
        return;
    }
    CSList& p = lists->p;
    CSList& q = lists->q;
    CSList& scratch = lists->scratch;

    // The ",QCT=n" suffix.
    scratch.Split(address, ',');
    if (scratch.GetCount() > 1) {
        q.Split(scratch.GetAt(scratch.GetCount() - 1), '=');
        if (q.GetCount() > 1 && std::strcmp(q.GetAt(0), "QCT") == 0) {
            const char* lastComma = std::strrchr(address, ',');
            CopyRange(rec.Address, address, lastComma);
            rec.QCT = ParseInt(q.GetAt(1));
        }
    }

    p.Split(rec.Address, ':');
    const char* scheme = p.GetAt(0);
    SZVFNsProxyField& proxy = rec.Proxy;
    if (std::strcmp(scheme, "socks4") == 0) {
        proxy.ProxyType = kNsProxySocks4;
    } else if (std::strcmp(scheme, "socks5") == 0) {
        proxy.ProxyType = kNsProxySocks5;
    } else if (std::strcmp(scheme, "http") == 0) {
        proxy.ProxyType = kNsProxyHttp;
    } else {
        proxy.ProxyType = kNsProxyNone;
        if (p.GetCount() > 3) RebuildIpv6Parts(&p, rec.Address);
    }

    rec.Servers.Count = 1;
    scratch.Split(p.GetAt(1), '/');
    const size_t hostLen = std::strlen(scratch.GetAt(2));
    CopyText(rec.Servers.Hosts[0].Host, scratch.GetAt(2));
    q.Split(p.GetAt(2), '/');
    rec.Servers.Hosts[0].Port = ParseInt(q.GetAt(0));
    if (proxy.ProxyType != kNsProxyNone) {
        ParseProxy(&p, &q, &scratch, rec.Address, proxy.ProxyUser, proxy.ProxyPassword, proxy.ProxyHost,
                   &proxy.ProxyPort);
    }

    if (RefuseAddress("CMdDataMgr::ParseNameServer", address, hostLen, sizeof(rec.Servers.Hosts[0].Host),
                      rec.Servers.Hosts[0].Port))
        return;
    if (!m_NameServers.Add(&rec)) g_APILog.WriteLog(0, "CMdDataMgr::ParseNameServer:out of memory|");
}
