// The broker-name query: a short login with the query account (a library setting) that reads the
// broker's full name from the login answer and the server-parameter answer.
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/strings/slist.h"
#include "support/strings/str_helpers.h"
#include "transport/connection/qrx_socket.h"
#include "transport/settings.h"
#include "transport/zvi/zvi_api.h"
#include "transport/zvi/zvi_errors.h"
#include "transport/zvi/zvi_log.h"
#include "transport/zvi/zvi_state.h"

namespace {

constexpr std::uint32_t kQueryProtocol = 1256;
constexpr int kQueryTimeoutMs = 5000;
constexpr int kNameSize = 256;
constexpr std::size_t kIdOffset1 = 8132;
constexpr std::size_t kIdOffset2 = 8162;

// A text that does not fit its server-record field would silently name another host or account.
bool FitsField(int conn, const char* what, const char* text, std::size_t fieldSize) {
    if (text == nullptr || std::strlen(text) < fieldSize) return true;
    WriteTransportLog(0, "[%d]QueryBrokerName: %s is longer than %d characters.", conn, what,
                      static_cast<int>(fieldSize) - 1);
    return false;
}

}  // namespace

int ZVI_QueryBrokerName_MDV3N(int conn, const char* ip, std::uint32_t port, std::uint32_t proxyType,
                              const char* proxyHost, std::uint32_t proxyPort, const char* proxyUser,
                              const char* proxyPassword, char* name) {
    int code = 0;
    CQrxSocket* c = FindConnection(conn, &code);
    if (c == nullptr) return code;
    if (ip == nullptr || name == nullptr) return kZviBadArgument;

    ZVIServerInfo rec;
    std::memset(&rec, 0, sizeof rec);
    if (!FitsField(conn, "server host", ip, sizeof rec.servers[0].ip) ||
        !FitsField(conn, "proxy host", proxyHost, sizeof rec.proxyHost) ||
        !FitsField(conn, "proxy user", proxyUser, sizeof rec.proxyUser) ||
        !FitsField(conn, "proxy password", proxyPassword, sizeof rec.proxyPassword))
        return kZviBadArgument;
    for (ZVIServerAddr& a : rec.servers) {
        StrCopy(ip, a.ip, sizeof a.ip);
        a.port = static_cast<std::int32_t>(port);
    }
    rec.proxyType = static_cast<std::int32_t>(proxyType);
    StrCopy(proxyHost, rec.proxyHost, sizeof rec.proxyHost);
    rec.proxyPort = static_cast<std::int32_t>(proxyPort);
    StrCopy(proxyUser, rec.proxyUser, sizeof rec.proxyUser);
    StrCopy(proxyPassword, rec.proxyPassword, sizeof rec.proxyPassword);
    name[0] = '\0';

    const ZviState& z = Zvi();
    const TransportSettings s = GetTransportSettings();
    char line[1024];
    std::snprintf(line, sizeof line, "R|%s|1|6011|999|WSWT|%s|%s|%s|||2|20130815|20130815|", z.terminalMac,
                  s.queryUser, s.queryPassword, z.terminalIp);

    // The identity numbers travel to the CONNECT line inside the CA-key bytes.
    std::vector<std::uint8_t> caKey(CQrxSocket::kCaKeySize, 0);
    std::snprintf(reinterpret_cast<char*>(caKey.data()) + kIdOffset1, 30, "%d", s.clientId1);
    std::snprintf(reinterpret_cast<char*>(caKey.data()) + kIdOffset2, 30, "%d", s.clientId2);

    std::vector<char> answer(8193, '\0');
    int result = c->Open(&rec, kQueryProtocol, caKey.data(), CQrxSocket::kCaKeySize, line, answer.data(),
                         nullptr, nullptr, kQueryTimeoutMs, nullptr);
    if (result == kZviOk) {
        CSList fields;
        fields.Split(answer.data(), '|');
        if (std::strcmp(fields.GetAt(3), "Y") != 0) {
            result = kZviFailed;
        } else {
            StrCopy(fields.GetAt(23), name, kNameSize);
            std::snprintf(line, sizeof line, "R|%s|2|9901|999|WSWT|%s|%s|%s|", z.terminalMac, s.queryUser,
                          s.queryPassword, z.terminalIp);
            if (ZVI_SendToServer_MDV3N(conn, 9901, line, answer.data(), nullptr, kQueryTimeoutMs) == kZviOk) {
                fields.Split(answer.data(), '|');
                if (std::strcmp(fields.GetAt(3), "Y") == 0) {
                    char full[1024];
                    StrCopy(fields.GetAt(11), full, sizeof full);
                    Trim(full);
                    if (full[0] != '\0' && std::strcmp(full, name) != 0) StrCopy(full, name, kNameSize);
                }
            }
        }
    }
    c->Close();
    return result;
}
