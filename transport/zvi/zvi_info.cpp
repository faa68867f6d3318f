// Terminal address queries and the version record of the transport interface.
#include <cstdio>
#include <cstring>

#include "transport/connection/qrx_socket.h"
#include "transport/terminal/terminal_id.h"
#include "transport/zvi/zvi_api.h"
#include "transport/zvi/zvi_errors.h"
#include "transport/zvi/zvi_state.h"

int ZVI_GetMacAddress_M(char* out) {
    if (out == nullptr) return kZviBadArgument;
    GetTerminalMac(nullptr, out);
    return kZviOk;
}

int ZVI_GetIPAddress_M(char* out) {
    if (out == nullptr) return kZviBadArgument;
    out[0] = '\0';
    GetTerminalIp(out);
    return kZviOk;
}

ZVIVersionInfo* ZVI_GetVersionInfo_MDV3N() {
    ZviState& z = Zvi();
    ZVIVersionInfo& v = z.version;
    std::memset(&v, 0, sizeof v);
    std::snprintf(v.product, sizeof v.product, "%s", "岑沃泰交易客户端接口");
    std::snprintf(v.version, sizeof v.version, "%s", "2.0.2014.531");
    std::snprintf(v.department, sizeof v.department, "%s", "岑沃泰交易产品部开发");
    int n = std::snprintf(v.entries, sizeof v.entries, "TimeOut=%d", z.param.defaultTimeoutMs);
    CQrxSocket* c0 = z.connections[0];
    char ip[kZviHostSize];
    std::uint32_t port = 0;
    std::uint32_t index = 0;
    if (n >= 0 && c0 != nullptr && c0->GetCurrentServer(ip, &port, &index)) {
        const int room = static_cast<int>(sizeof v.entries) - (n + 1);
        if (room > 1)
            std::snprintf(v.entries + n + 1, static_cast<size_t>(room), "Server[%u]=[%s][%u]", index, ip,
                          port);
    }
    return &v;
}
