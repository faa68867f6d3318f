// Transport binding: the server record of an open or a front test (host, port and proxy) and the
// front test itself.
#include <atomic>
#include <cstring>

#include "mdapi/binding/md_binding.h"
#include "mdapi/binding/md_binding_state.h"
#include "support/log/apilog.h"
#include "support/util/safe_string.h"
#include "transport/zvi/zvi_api.h"
#include "transport/zvi/zvi_errors.h"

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
                 int proxyPort, const char* proxyUser, const char* proxyPassword, int timeoutMs,
                 std::uint32_t* stopFlag) {
    ZVIServerInfo rec;
    FillServerInfo(&rec, ip, port, true);
    MdFillProxy(&rec, proxyType, proxyHost, proxyPort, proxyUser, proxyPassword);
    int rc = ZVI_TestServerEx_MDV3N(conn, &rec, timeoutMs, stopFlag);
    MdWipe(rec.proxyPassword, sizeof(rec.proxyPassword));
    if (rc != 0 && rc != kZviStopFlag) MdLogConnError(conn, "ZVI_TestServer_MDV3N", rc);
    return rc;
}
