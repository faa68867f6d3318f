// The front-discovery layer's state and its four calls; see japi.h.
#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

#include "mdapi/nameserver/japi.h"
#include "mdapi/nameserver/ns_exchange.h"
#include "support/sync/std_mutex.h"
#include "support/util/safe_string.h"

namespace {

struct SJapiServer {
    char host[sizeof(SZVFNsHostField::Host)];
    int32_t port;
};

// The texts of the layer's own codes.
struct SJapiText {
    int code;
    const char* text;
};
// The codes here are zero or negative, so a name server's positive refusal code matches no entry
// and JAPI_GetErrorDescribe goes on to the saved refusal text.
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

constexpr int kMaxServers = SZVFNsHostListField::kMaxHosts;

// The name servers of one owner.
struct SJapiList {
    uint32_t owner = 0;
    int32_t proxyType = 0;
    unsigned char option = 0;
    int count = 0;
    SJapiServer servers[kMaxServers];
};

// Process-wide state; every field guarded by mutex.
struct SJapiState {
    CStdMutex mutex;
    bool started ZV_GUARDED_BY(mutex) = false;
    std::vector<SJapiList> lists ZV_GUARDED_BY(mutex);  // one per owner
    // The last refusal text of a name server, with its code.
    int refusalCode ZV_GUARDED_BY(mutex) = 0;
    char refusalText[kNsMaxText + 1] ZV_GUARDED_BY(mutex) = {0};

    SJapiList* Find(uint32_t owner) ZV_REQUIRES(mutex) {
        for (SJapiList& l : lists) {
            if (l.owner == owner) return &l;
        }
        return nullptr;
    }
};

SJapiState& State() {
    static SJapiState s;  // constructed on first use, thread-safe
    return s;
}

bool Contains(const SJapiServer* list, int n, const SZVFNsHostField& h) {
    for (int i = 0; i < n; ++i) {
        if (list[i].port == h.Port && std::strncmp(list[i].host, h.Host, sizeof(list[i].host)) == 0)
            return true;
    }
    return false;
}

}  // namespace

int JAPI_InitInstanceOf(uint32_t owner, SZVFNsProxyField proxy, SZVFNsHostListField hosts, char option,
                        char flag) {
    (void)flag;
    SJapiList list;
    list.owner = owner;
    list.proxyType = proxy.ProxyType;
    list.option = static_cast<unsigned char>(option);
    const uint32_t given = hosts.Count < static_cast<uint32_t>(kMaxServers) ? hosts.Count : kMaxServers;
    for (uint32_t i = 0; i < given; ++i) {
        SZVFNsHostField h = hosts.Hosts[i];
        h.Host[sizeof(h.Host) - 1] = '\0';
        if (h.Host[0] == '\0' || Contains(list.servers, list.count, h)) continue;
        SafeCopy(list.servers[list.count].host, h.Host, sizeof(list.servers[list.count].host) - 1);
        list.servers[list.count].port = h.Port;
        ++list.count;
    }
    if (list.count == 0) return kJapiNoServer;
    SJapiState& s = State();
    CStdMutexHold hold(s.mutex);
    if (SJapiList* mine = s.Find(owner)) {
        *mine = list;
    } else {
        try {
            s.lists.push_back(list);
        } catch (...) {
            return kJapiBadArgument;  // no room for one more list
        }
    }
    s.started = true;
    return kJapiOk;
}

int JAPI_InitInstance(SZVFNsProxyField proxy, SZVFNsHostListField hosts, char option, char flag) {
    return JAPI_InitInstanceOf(kJapiNoOwner, proxy, hosts, option, flag);
}

int JAPI_GetSwitchListOf(uint32_t owner, const char* user, int kind, SZVFSwitchListField* list, int timeoutMs,
                         char tryAll, int reserved1, int reserved2) {
    (void)tryAll;
    (void)reserved1;
    (void)reserved2;
    if (list == nullptr) return kJapiBadArgument;
    list->Count = 0;
    if (user == nullptr || timeoutMs <= 0) return kJapiBadArgument;

    SJapiServer servers[kMaxServers];
    int count = 0;
    unsigned char option = 0;
    {
        SJapiState& s = State();
        CStdMutexHold hold(s.mutex);
        const SJapiList* mine = s.started ? s.Find(owner) : nullptr;
        if (mine == nullptr) return kJapiNotStarted;
        if (mine->proxyType != 0) return kJapiProxyUnsupported;
        count = mine->count;
        std::memcpy(servers, mine->servers, sizeof(SJapiServer) * static_cast<size_t>(count));
        option = mine->option;
    }
    if (count == 0) return kJapiNoServer;

    char request[kNsMaxLine];
    const int len = NsFormatRequest(request, sizeof(request), user, kind, list->QCT, option);
    if (len < 0) return kJapiBadArgument;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int last = kJapiNoServer;
    for (int i = 0; i < count; ++i) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            last = kJapiTimeout;
            break;
        }
        const int share = static_cast<int>(left / (count - i));
        SNsAnswer answer{};
        SZVFSwitchListField got{};
        int rc = NsQueryServer(servers[i].host, servers[i].port, request, len, share > 0 ? share : 1, &answer,
                               &got);
        if (rc == 0 && answer.code == 0) {
            if (got.Count > 0) {
                list->Count = got.Count;
                std::memcpy(list->Hosts, got.Hosts, sizeof(list->Hosts));
                return kJapiOk;
            }
            // An empty list ends nothing: the next name server may know fronts for the user.
            last = kJapiOk;
            continue;
        }
        if (rc == 0) {
            SJapiState& s = State();
            CStdMutexHold hold(s.mutex);
            s.refusalCode = answer.code;
            SafeCopy(s.refusalText, answer.text, kNsMaxText);
            rc = answer.code;
        }
        last = rc;
    }
    return last;
}

int JAPI_GetSwitchList(const char* user, int kind, SZVFSwitchListField* list, int timeoutMs, char tryAll,
                       int reserved1, int reserved2) {
    return JAPI_GetSwitchListOf(kJapiNoOwner, user, kind, list, timeoutMs, tryAll, reserved1, reserved2);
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
        CStdMutexHold hold(s.mutex);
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
    CStdMutexHold hold(s.mutex);
    s.started = false;
    s.lists.clear();
    s.refusalCode = 0;
    s.refusalText[0] = '\0';
    return kJapiOk;
}

void JAPI_ForgetInstance(uint32_t owner) {
    SJapiState& s = State();
    CStdMutexHold hold(s.mutex);
    for (size_t i = 0; i < s.lists.size(); ++i) {
        if (s.lists[i].owner != owner) continue;
        s.lists.erase(s.lists.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

bool JapiIsStarted() {
    SJapiState& s = State();
    CStdMutexHold hold(s.mutex);
    return s.started;
}
