// The front-discovery layer's state and its four calls; see japi.h.
#include <chrono>
#include <cstring>
#include <mutex>

#include "mdapi/nameserver/japi.h"
#include "mdapi/nameserver/ns_exchange.h"
#include "support/util/safe_string.h"

namespace {

struct SJapiServer {
    char host[68];
    int32_t port;
};

// The texts of the layer's own codes.
struct SJapiText {
    int code;
    const char* text;
};
const SJapiText kTexts[] = {
    {kJapiOk, "成功"},
    {kJapiNotStarted, "名字服务未启动"},
    {kJapiBadArgument, "参数错误"},
    {kJapiNoServer, "没有名字服务器"},
    {kJapiConnectFailed, "连接名字服务器失败"},
    {kJapiTimeout, "名字服务器应答超时"},
    {kJapiClosed, "名字服务器关闭了连接"},
    {kJapiBadAnswer, "名字服务器应答格式错误"},
    {kJapiProxyUnsupported, "不支持经代理连接名字服务器"},
};

// Process-wide state; every field guarded by mutex.
struct SJapiState {
    std::mutex mutex;
    bool started = false;
    int32_t proxyType = 0;
    unsigned char option = 0;
    int count = 0;
    SJapiServer servers[kJapiMaxServers];
    // The last refusal text of a name server, with its code.
    int refusalCode = 0;
    char refusalText[kNsMaxText + 1] = {0};
};

SJapiState& State() {
    static SJapiState s;  // constructed on first use, thread-safe
    return s;
}

bool Contains(const SJapiServer* list, int n, const SZVFNsHostField& h) {
    for (int i = 0; i < n; ++i) {
        if (list[i].port == h.Port && std::strncmp(list[i].host, h.Host, sizeof(list[i].host)) == 0) return true;
    }
    return false;
}

}  // namespace

int JAPI_InitInstance(SZVFNsProxyField proxy, SZVFNsHostListField hosts, char option, char flag) {
    (void)flag;
    SJapiServer merged[kJapiMaxServers];
    int n = 0;
    const uint32_t given = hosts.Count < SZVFNsHostListField::kMaxHosts ? hosts.Count : SZVFNsHostListField::kMaxHosts;
    for (uint32_t i = 0; i < given; ++i) {
        SZVFNsHostField h = hosts.Hosts[i];
        h.Host[sizeof(h.Host) - 1] = '\0';
        if (h.Host[0] == '\0' || Contains(merged, n, h)) continue;
        SafeCopy(merged[n].host, h.Host, sizeof(merged[n].host) - 1);
        merged[n].port = h.Port;
        ++n;
    }
    if (n == 0) return kJapiNoServer;
    SJapiState& s = State();
    std::lock_guard<std::mutex> hold(s.mutex);
    // Name servers of other instances stay behind this instance's own.
    for (int i = 0; s.started && i < s.count && n < kJapiMaxServers; ++i) {
        SZVFNsHostField h{};
        SafeCopy(h.Host, s.servers[i].host, sizeof(h.Host) - 1);
        h.Port = s.servers[i].port;
        if (Contains(merged, n, h)) continue;
        merged[n++] = s.servers[i];
    }
    std::memcpy(s.servers, merged, sizeof(SJapiServer) * static_cast<size_t>(n));
    s.count = n;
    s.proxyType = proxy.ProxyType;
    s.option = static_cast<unsigned char>(option);
    s.started = true;
    return kJapiOk;
}

int JAPI_GetSwitchList(const char* user, int kind, SZVFSwitchListField* list, int timeoutMs, char tryAll,
                       int reserved1, int reserved2) {
    (void)tryAll;
    (void)reserved1;
    (void)reserved2;
    if (list == nullptr) return kJapiBadArgument;
    list->Count = 0;
    if (user == nullptr || timeoutMs <= 0) return kJapiBadArgument;

    SJapiServer servers[kJapiMaxServers];
    int count = 0;
    unsigned char option = 0;
    {
        SJapiState& s = State();
        std::lock_guard<std::mutex> hold(s.mutex);
        if (!s.started) return kJapiNotStarted;
        if (s.proxyType != 0) return kJapiProxyUnsupported;
        count = s.count;
        std::memcpy(servers, s.servers, sizeof(SJapiServer) * static_cast<size_t>(count));
        option = s.option;
    }
    if (count == 0) return kJapiNoServer;

    char request[kNsMaxLine];
    const int len = NsFormatRequest(request, sizeof(request), user, kind, list->QCT, option);
    if (len < 0) return kJapiBadArgument;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int last = kJapiNoServer;
    for (int i = 0; i < count; ++i) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            last = kJapiTimeout;
            break;
        }
        const int share = static_cast<int>(left / (count - i));
        SNsAnswer answer{};
        SZVFSwitchListField got{};
        int rc = NsQueryServer(servers[i].host, servers[i].port, request, len, share > 0 ? share : 1, &answer, &got);
        if (rc == 0 && answer.code == 0) {
            list->Count = got.Count;
            std::memcpy(list->Hosts, got.Hosts, sizeof(list->Hosts));
            return kJapiOk;
        }
        if (rc == 0) {
            SJapiState& s = State();
            std::lock_guard<std::mutex> hold(s.mutex);
            s.refusalCode = answer.code;
            SafeCopy(s.refusalText, answer.text, kNsMaxText);
            rc = answer.code;
        }
        last = rc;
    }
    return last;
}

int JAPI_GetErrorDescribe(int code, char* buf, int size) {
    if (buf == nullptr || size < 0) return kJapiBadArgument;
    const char* text = nullptr;
    for (const SJapiText& t : kTexts) {
        if (t.code == code) text = t.text;
    }
    if (text != nullptr) {
        SafeCopy(buf, text, static_cast<size_t>(size));
        return kJapiOk;
    }
    if (code > 0) {
        SJapiState& s = State();
        std::lock_guard<std::mutex> hold(s.mutex);
        if (code == s.refusalCode) {
            char line[kNsMaxText + 32];
            SafeSnprintf(line, sizeof(line), "[%d]%s", code, s.refusalText);
            SafeCopy(buf, line, static_cast<size_t>(size));
            return kJapiOk;
        }
    }
    char line[48];
    SafeSnprintf(line, sizeof(line), "未知错误[%d]", code);
    SafeCopy(buf, line, static_cast<size_t>(size));
    return kJapiOk;
}

int JAPI_ExitInstance() {
    SJapiState& s = State();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.started = false;
    s.count = 0;
    s.proxyType = 0;
    s.refusalCode = 0;
    s.refusalText[0] = '\0';
    return kJapiOk;
}

bool JapiIsStarted() {
    SJapiState& s = State();
    std::lock_guard<std::mutex> hold(s.mutex);
    return s.started;
}
