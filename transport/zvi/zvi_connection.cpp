// Per-connection functions of the transport interface: start, stop, open, test, close, send, and the
// stored settings of a connection.
#include <cstring>

#include "transport/connection/qrx_socket.h"
#include "transport/zvi/zvi_api.h"
#include "transport/zvi/zvi_errors.h"
#include "transport/zvi/zvi_state.h"

namespace {

bool InStartRange(int conn) {
    return conn >= 0 && conn < kZviMaxConnections && conn < Zvi().param.connectionCount;
}

}  // namespace

int ZVI_StartConnect_MDV3N(int conn) {
    if (!InStartRange(conn)) return kZviBadArgument;
    CQrxSocket* c = Zvi().connections[conn];
    if (c == nullptr) {
        ZVI_StopConnect_MDV3N(conn);
        return kZviNotInitialised;
    }
    const int r = c->StartConnect();
    if (r != kZviOk) {
        ZVI_StopConnect_MDV3N(conn);
        return r;
    }
    return kZviOk;
}

int ZVI_StopConnect_MDV3N(int conn) {
    if (!InStartRange(conn)) return kZviBadArgument;
    CQrxSocket* c = Zvi().connections[conn];
    if (c == nullptr) return kZviNotInitialised;
    return c->StopConnect();
}

int ZVI_OpenEx_MDV3N(int conn, const ZVIServerInfo* servers, std::uint32_t flags, const std::uint8_t* caKey,
                     int caKeySize, const char* loginCmd, char* answer, std::uint32_t* stopFlag,
                     int timeoutMs, ZVICommKeyCallback fn) {
    int code = 0;
    CQrxSocket* c = FindConnection(conn, &code);
    if (c == nullptr) return code;
    if (servers == nullptr || loginCmd == nullptr || answer == nullptr) return kZviBadArgument;
    if (caKey == nullptr) caKeySize = 0;  // no bytes to take a key from
    return c->Open(servers, flags, caKey, caKeySize, loginCmd, answer, stopFlag, nullptr, timeoutMs, fn);
}

int ZVI_Open_MDV3N(int conn, const ZVIServerInfo* servers, std::uint32_t flags, const std::uint8_t* caKey,
                   int caKeySize, const char* loginCmd, char* answer, std::uint32_t* stopFlag,
                   int timeoutMs) {
    return ZVI_OpenEx_MDV3N(conn, servers, flags, caKey, caKeySize, loginCmd, answer, stopFlag, timeoutMs,
                            nullptr);
}

int ZVI_TestServer_MDV3N(int conn, const ZVIServerInfo* servers, int timeoutMs) {
    return ZVI_TestServerEx_MDV3N(conn, servers, timeoutMs, nullptr);
}

int ZVI_TestServerEx_MDV3N(int conn, const ZVIServerInfo* servers, int timeoutMs, std::uint32_t* stopFlag) {
    int code = 0;
    CQrxSocket* c = FindConnection(conn, &code);
    if (c == nullptr) return code;
    if (servers == nullptr) return kZviBadArgument;
    return c->TestServer(servers, timeoutMs, stopFlag);
}

int ZVI_Close_MDV3N(int conn) {
    int code = 0;
    CQrxSocket* c = FindConnection(conn, &code);
    if (c == nullptr) return code;
    return c->Close();
}

int ZVI_Send_MDV3N(int conn, const char* request) {
    int code = 0;
    CQrxSocket* c = FindConnection(conn, &code);
    if (c == nullptr) return code;
    if (c->GetStatus() != kZviReady) return kZviNotReady;
    if (request == nullptr) return kZviBadArgument;
    return c->SendData(request) > 0 ? kZviOk : kZviSendFailed;
}

int ZVI_GetConnectStatus_MDV3N(int conn) {
    int code = 0;
    CQrxSocket* c = FindConnection(conn, &code);
    return c != nullptr ? c->GetStatus() : 0;
}

int ZVI_GetCurrentServer_MDV3N(int conn, char* ip, std::uint32_t* port, std::uint32_t* index) {
    int code = 0;
    CQrxSocket* c = FindConnection(conn, &code);
    if (c == nullptr) return code;
    if (ip == nullptr || port == nullptr || index == nullptr) return kZviBadArgument;
    char host[kZviHostSize];
    if (!c->GetCurrentServer(host, port, index)) return kZviFailed;
    std::memcpy(ip, host, std::strlen(host) + 1);  // the caller's buffer holds kZviHostSize bytes
    return kZviOk;
}

int ZVI_GetServerInfo_MDV3N(int conn, ZVIServerInfo* rec, int get) {
    int code = 0;
    CQrxSocket* c = FindConnection(conn, &code);
    if (c == nullptr) return code;
    if (rec == nullptr) return kZviBadArgument;
    return c->ExchangeServerInfo(rec, get != 0) ? kZviOk : kZviFailed;
}

int ZVI_SetOrderType_MDV3N(int conn, const char* code) {
    int r = 0;
    CQrxSocket* c = FindConnection(conn, &r);
    if (c == nullptr) return r;
    if (code == nullptr) return kZviBadArgument;
    c->SetOrderType(code);
    return kZviOk;
}

int ZVI_SetCommKeySeed_MDV3N(int conn, const std::uint8_t* seed) {
    int r = 0;
    CQrxSocket* c = FindConnection(conn, &r);
    if (c == nullptr) return r;
    if (seed == nullptr) return kZviBadArgument;
    c->SetCommKeySeed(seed);
    return kZviOk;
}

int BindMDSubCount(int conn, int* counter) {
    if (counter == nullptr) return kZviFailed;  // checked before the connection number
    int r = 0;
    CQrxSocket* c = FindConnection(conn, &r);
    if (c == nullptr) return r;
    c->BindSubCount(counter);
    return kZviOk;
}
