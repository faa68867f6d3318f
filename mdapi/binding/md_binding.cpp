// Transport binding, part 1: initialisation, the logging wrappers, the request gate and the
// error texts. The login open (MdOpenDual) and the saved-record wrappers are in md_open.cpp.
#include "mdapi/binding/md_binding.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "mdapi/binding/md_binding_state.h"
#include "mdapi/data/text_fields.h"
#include "mdapi/protocol/line_protocol.h"
#include "mdapi/section_guard.h"
#include "support/log/apilog.h"
#include "support/strings/slist.h"
#include "support/util/safe_string.h"
#include "transport/settings.h"
#include "transport/zvi/zvi_api.h"
#include "transport/zvi/zvi_errors.h"

char g_TerminalIP[32];
char g_TerminalMAC[32];
char g_IPv6Text[68];
bool bSupportIPV6;
char g_OrderTypeCode[20];
char g_CustomerNo[kZviMaxConnections][30];
MdConnRecord g_MdConnRecords[kZviMaxConnections];
CSectionLock g_MdConnRecordLock;
CSectionLock g_MdOpenLocks[kZviMaxConnections];

CMdOpenHold::CMdOpenHold(int conn) : lock_(MdIsConnIndex(conn) ? &g_MdOpenLocks[conn] : nullptr) {
    if (lock_ != nullptr) lock_->Lock();
}

CMdOpenHold::~CMdOpenHold() {
    if (lock_ != nullptr) lock_->Unlock();
}
int g_MdSubCount[kZviMaxConnections];

namespace {

struct SApiErrorRow {
    int code;
    const char* text;
};

const SApiErrorRow kApiErrors[] = {
    {kMdErrCustomerCheck, "[ZVF]客户号校验失败."}, {kMdErrSubscribe, "[ZVF]订阅行情失败."},
    {kMdErrUnsubscribe, "[ZVF]注销行情失败."},     {kMdErrTooMany, "[ZVF]订阅行情个数超限."},
    {kMdErrFlowControl, "[ZVF]超出流控."},
};

// The failure line of a transport function: "<name> error:<text>\n" at level 0.
void LogError(const char* name, int code) {
    char text[1024];
    GetApiErrorText(code, text, sizeof(text));
    g_APILog.WriteLog(0, "%s error:%s\n", name, text);
}

void LogConnError(int conn, const char* name, int code) {
    char text[1024];
    GetApiErrorText(code, text, sizeof(text));
    g_APILog.WriteLog(0, "[%d]%s error:%s\n", conn, name, text);
}

}  // namespace

bool MdIsConnIndex(int conn) { return conn >= 0 && conn < kZviMaxConnections; }

void MdWipe(void* p, std::size_t n) {
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) b[i] = 0;
}

int MdInitSystem(int transportLogLevel, ZVIStatusCallback onStatus) {
    ZVIInitParam p;
    std::memset(&p, 0, sizeof(p));
    p.size = sizeof(ZVIInitParam);
    p.logLevel = transportLogLevel;
    p.defaultTimeoutMs = 15000;
    p.heartbeatIdleSeconds = 5;
    p.heartbeatAnswerWaitSeconds = 3;
    p.heartbeatMissesAllowed = 3;
    p.pushSwitch = 1;
    p.pushCapacity = 1024;
    p.answerCapacity = 64;
    p.answerRecordMode = 1;
    p.pOnStatusChange = onStatus;
    p.pOnReadPushData = nullptr;
    p.pOnWriteLog = LogText;
    p.pReserved = nullptr;
    p.reserved = 1;
    p.connectionCount = kZviMaxConnections;

    g_TerminalIP[0] = '\0';
    g_TerminalMAC[0] = '\0';
    int rc = ZVI_InitSystem_MDV3N(&p);
    if (rc != 0) {
        LogError("ZVI_InitSystem_MDV3N", rc);
        CheckDLLVer();
        return rc;
    }
    g_APILog.WriteLog(3, "ZVI_InitSystem_MDV3N success\n");
    const TransportSettings settings = GetTransportSettings();
    SafeCopy(g_OrderTypeCode, settings.orderTypeCode, sizeof(g_OrderTypeCode) - 1);
    MdRouteLineSender(true);
    char text[32] = {0};
    int r = ZVI_GetIPAddress_M(text);
    if (r == 0) {
        SafeCopy(g_TerminalIP, text, sizeof(g_TerminalIP) - 1);
    } else {
        LogError("ZVI_GetIPAddress_M", r);
    }
    std::memset(text, 0, sizeof(text));
    r = ZVI_GetMacAddress_M(text);
    if (r == 0) {
        SafeCopy(g_TerminalMAC, text, sizeof(g_TerminalMAC) - 1);
    } else {
        LogError("ZVI_GetMacAddress_M", r);
    }
    CheckDLLVer();
    return 0;
}

int MdCleanUp() {
    int rc = ZVI_CleanUp_MDV3N();
    MdRouteLineSender(false);
    // The passwords of earlier logins must not outlive the transport.
    {
        CSectionGuard hold(g_MdConnRecordLock);
        for (int i = 0; i < kZviMaxConnections; ++i)
            MdWipe(g_MdConnRecords[i].password, sizeof(g_MdConnRecords[i].password));
    }
    if (rc == 0) {
        g_APILog.WriteLog(3, "ZVI_CleanUp_MDV3N success\n");
    } else {
        LogError("ZVI_CleanUp_MDV3N", rc);
    }
    return rc;
}

int MdStartConnect(int conn) {
    int rc = ZVI_StartConnect_MDV3N(conn);
    if (rc == 0) {
        g_APILog.WriteLog(3, "[%d]ZVI_StartConnect_MDV3N success\n", conn);
    } else {
        LogConnError(conn, "ZVI_StartConnect_MDV3N", rc);
    }
    return rc;
}

int MdStopConnect(int conn) {
    if (ZVI_GetConnectStatus_MDV3N(conn) <= kZviStopped) {
        g_APILog.WriteLog(3, "[%d]ZVI_StopConnect_MDV3N Yet", conn);
        return 0;
    }
    int rc = ZVI_StopConnect_MDV3N(conn);
    if (rc == 0) {
        g_APILog.WriteLog(3, "[%d]ZVI_StopConnect_MDV3N success\n", conn);
    } else {
        LogConnError(conn, "ZVI_StopConnect_MDV3N", rc);
    }
    return rc;
}

int MdClose(int conn) {
    CMdOpenHold open(conn);  // an open of this connection on the request thread ends first
    if (ZVI_GetConnectStatus_MDV3N(conn) <= kZviStopped) {
        g_APILog.WriteLog(3, "[%d]ZVI_Close_MDV3N Yet", conn);
        return 0;
    }
    int rc = ZVI_Close_MDV3N(conn);
    const std::uint8_t zero[kMdSeedSize] = {0};
    ZVI_SetCommKeySeed_MDV3N(conn, zero);
    // A closed connection keeps no password (the next login brings its own).
    if (MdIsConnIndex(conn)) {
        CSectionGuard hold(g_MdConnRecordLock);  // the request thread may be logging in on conn
        MdWipe(g_MdConnRecords[conn].password, sizeof(g_MdConnRecords[conn].password));
    }
    if (rc == 0) {
        g_APILog.WriteLog(3, "[%d]ZVI_Close_MDV3N success\n", conn);
    } else {
        LogConnError(conn, "ZVI_Close_MDV3N", rc);
    }
    return rc;
}

int MdGetConnectStatus(int conn) { return ZVI_GetConnectStatus_MDV3N(conn); }

void FillServerInfo(ZVIServerInfo* rec, const char* ip, int port, bool all) {
    if (rec == nullptr) return;
    std::memset(rec, 0, sizeof(*rec));
    rec->currentIndex = 0;
    const char* host = ip != nullptr ? ip : "";
    if (std::strlen(host) < sizeof(rec->servers[0].ip)) {
        SafeCopy(rec->servers[0].ip, host, sizeof(rec->servers[0].ip) - 1);
    } else {
        // A cut name would connect to another host: the entry stays empty (the transport then finds
        // no usable address) and the API log says why, once per process.
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
            g_APILog.WriteLog(0, "front host [%s] is longer than %d characters and cannot be used", host,
                              static_cast<int>(sizeof(rec->servers[0].ip)) - 1);
    }
    rec->servers[0].port = port;
    if (all) {
        rec->servers[1] = rec->servers[0];
        rec->servers[2] = rec->servers[0];
    }
}

void MdFillProxy(ZVIServerInfo* rec, int proxyType, const char* proxyHost, int proxyPort,
                 const char* proxyUser, const char* proxyPassword) {
    rec->proxyType = proxyType & 0xFFFF;
    SafeCopy(rec->proxyHost, proxyHost, sizeof(rec->proxyHost) - 1);
    rec->proxyPort = proxyPort;
    SafeCopy(rec->proxyUser, proxyUser, sizeof(rec->proxyUser) - 1);
    SafeCopy(rec->proxyPassword, proxyPassword, sizeof(rec->proxyPassword) - 1);
}

int MdTestServer(int conn, const char* ip, int port, std::uint16_t proxyType, const char* proxyHost,
                 int proxyPort, const char* proxyUser, const char* proxyPassword, int timeoutMs) {
    ZVIServerInfo rec;
    FillServerInfo(&rec, ip, port, true);
    MdFillProxy(&rec, proxyType, proxyHost, proxyPort, proxyUser, proxyPassword);
    int rc = ZVI_TestServer_MDV3N(conn, &rec, timeoutMs);
    MdWipe(rec.proxyPassword, sizeof(rec.proxyPassword));
    if (rc != 0) LogConnError(conn, "ZVI_TestServer_MDV3N", rc);
    return rc;
}

// Splits line, checks field 6 against the connection's customer number and re-joins it into
// joined (kMdLineBufSize bytes). Returns 0 or -3001.
int MdGateLine(int conn, const char* line, CSList* items, char* joined) {
    items->Split(line, '|');
    const char* user = items->GetAt(mdproto::kFieldUser);
    const char* cust = MdIsConnIndex(conn) ? g_CustomerNo[conn] : "";
    if (std::strcmp(user, cust) != 0) return kMdErrCustomerCheck;
    items->GetBuff(joined, kMdLineBufSize, false);
    return 0;
}

int CheckAndSend(int conn, const char* line, char* answer, int answerSize, int timeoutMs) {
    CSList items;
    char joined[kMdLineBufSize];
    int rc = MdGateLine(conn, line, &items, joined);
    if (rc != 0) return rc;
    // Saturating: a number beyond int must not wrap onto another function number.
    int funcNo = ParseInt(items.GetAt(mdproto::kFieldFunction));
    char full[8193];
    full[0] = '\0';
    rc = ZVI_SendToServer_MDV3N(conn, funcNo, joined, full, nullptr, timeoutMs);
    full[sizeof(full) - 1] = '\0';
    if (answer != nullptr && answerSize > 0) {
        // A failed exchange hands back no half answer.
        if (rc == 0) {
            SafeCopy(answer, full, static_cast<std::size_t>(answerSize - 1));
        } else {
            answer[0] = '\0';
        }
    }
    return rc;
}

int MdSendToServer(int conn, const char* request, char* answer, int answerSize) {
    g_APILog.WriteLog(3, "[%d]%s", conn, request != nullptr ? request : "");
    int rc = CheckAndSend(conn, request, answer, answerSize, -2);
    if (rc != 0) {
        LogConnError(conn, "ZVI_SendToServer_MDV3N", rc);
        return rc;
    }
    g_APILog.WriteLog(3, "[%d]%s", conn, answer != nullptr ? answer : "");
    return rc;
}

int MdReceivePushData(int* conn, char* buf, std::uint32_t* len, std::uint32_t* stopFlag, int timeoutMs) {
    int rc = ZVI_ReceivePushData_MDV3N(conn, buf, len, stopFlag, timeoutMs);
    if (rc == kZviTimeout || rc == kZviStopFlag) return rc;  // the caller's own stop is no error
    int c = conn != nullptr ? *conn : -1;
    if (rc != 0) {
        LogConnError(c, "ZVI_ReceivePushData_MDV3N", rc);
        return rc;
    }
    if (buf != nullptr && len != nullptr && g_APILog.IsLevelEnabled(3))
        MdLogPushLines(c, buf, *len, kMdLineBufSize);
    return rc;
}

int MdLogPushLines(int conn, const char* buf, std::uint32_t len, std::size_t bufSize) {
    if (buf == nullptr) return 0;
    // The walk never leaves the buffer, whatever length was reported.
    const std::size_t total = len < bufSize ? len : bufSize;
    std::size_t pos = 0;
    int lines = 0;
    // Taken in groups, each written with one record write and one header write.
    std::string_view group[CAPILog::kBatchLines];
    std::size_t grouped = 0;
    while (pos < total && buf[pos] != '\0') {
        const void* nul = std::memchr(buf + pos, '\0', total - pos);
        const std::size_t n = nul != nullptr ? static_cast<const char*>(nul) - (buf + pos) : total - pos;
        group[grouped++] = std::string_view(buf + pos, n);
        if (grouped == CAPILog::kBatchLines) {
            g_APILog.WriteConnLines(3, conn, group, grouped);
            grouped = 0;
        }
        ++lines;
        pos += n + 1;
    }
    if (grouped > 0) g_APILog.WriteConnLines(3, conn, group, grouped);
    return lines;
}

int GetApiErrorText(int code, char* buf, int size) {
    if (buf == nullptr || size < 1) return code;
    for (const SApiErrorRow& row : kApiErrors) {
        if (row.code == code) {
            SafeCopy(buf, row.text, static_cast<std::size_t>(size - 1));
            return code;
        }
    }
    ZVI_GetErrorMsg_MDV3N(code, buf, size);
    buf[size - 1] = '\0';
    return code;
}

const char* MdCustomerNo(int conn) { return MdIsConnIndex(conn) ? g_CustomerNo[conn] : nullptr; }

const MdConnRecord* MdGetConnRecord(int conn) {
    return MdIsConnIndex(conn) ? &g_MdConnRecords[conn] : nullptr;
}
