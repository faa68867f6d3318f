// Transport binding: opening a connection for a login (MdOpenDual, FoldKeySeed).
#include <cstdlib>
#include <cstring>

#include "mdapi/binding/md_binding.h"
#include "mdapi/binding/md_binding_state.h"
#include "mdapi/protocol/line_protocol.h"
#include "mdapi/section_guard.h"
#include "support/log/apilog.h"
#include "support/strings/slist.h"
#include "support/util/safe_string.h"
#include "transport/zvi/zvi_api.h"
#include "transport/zvi/zvi_errors.h"

namespace {

constexpr std::uint32_t kOpenDualFlags = 0x204E8;  // protocol 1256, option 0x20000

// Binds the connection's subscription counter; logs a failure.
int BindCounter(int conn) {
    int rc = BindMDSubCount(conn, &g_MdSubCount[conn]);
    if (rc != 0) MdLogError("BindMDSubCount", rc);
    return rc;
}

void CopyAnswer(char* answer, int answerSize, const char* full) {
    // The size test comes before the subtraction: a size of 0 would otherwise turn into -1 and
    // then a huge unsigned length.
    if (answer != nullptr && answerSize > 0) SafeCopy(answer, full, static_cast<std::size_t>(answerSize - 1));
}

}  // namespace

void FoldKeySeed(const char* text, std::uint8_t* seed, int n) {
    if (text == nullptr || seed == nullptr || n < 1) return;
    const std::size_t len = std::strlen(text);
    if (len == 0) return;  // no tail to fold (and no division by zero)
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < n; ++i) {
        // The start wraps at the text length, so short names repeat. For "ABC" (0x41, 0x42, 0x43)
        // byte 0 is the XOR of all three, 0x40; byte 1 is 0x42 ^ 0x43 = 0x01; byte 2 is 0x43; byte
        // 3 is 0x40 again. Because it XORs into seed, leftover bytes there would change the
        // result.
        for (std::size_t k = static_cast<std::size_t>(i) % len; k < len; ++k) seed[i] ^= t[k];
    }
}

int MdOpenDual(int conn, const char* ip, int port, int proxyType, const char* proxyHost, int proxyPort,
               const char* proxyUser, const char* proxyPassword, const char* loginLine, char* answer,
               int answerSize) {
    if (!MdIsConnIndex(conn)) return kZviBadConnection;
    CMdOpenHold open(conn);  // a close from another thread waits for the whole open
    ZVI_SetOrderType_MDV3N(conn, g_OrderTypeCode);

    // The seed of an earlier login must not leak into this one: a failed query or open leaves
    // the zero seed of a first login.
    std::uint8_t seed[kMdSeedSize] = {0};
    ZVI_SetCommKeySeed_MDV3N(conn, seed);

    char broker[256] = {0};
    int rc = ZVI_QueryBrokerName_MDV3N(
        conn, ip, static_cast<std::uint32_t>(port), static_cast<std::uint32_t>(proxyType), proxyHost,
        static_cast<std::uint32_t>(proxyPort), proxyUser, proxyPassword, broker);
    broker[sizeof(broker) - 1] = '\0';
    if (rc != 0) {
        // The query's own code is logged; the caller learns only "no connection".
        char text[1024];
        GetApiErrorText(rc, text, sizeof(text));
        g_APILog.WriteLog(0, "[%d]ZVI_QueryBrokerName_MDV3N error:%d, %s\n", conn, rc, text);
        return kZviNoConnection;
    }
    FoldKeySeed(broker, seed, kMdSeedSize);
    ZVI_SetCommKeySeed_MDV3N(conn, seed);

    CSList items;
    items.Split(loginLine, '|');
    SafeCopy(g_CustomerNo[conn], items.GetAt(mdproto::kFieldUser), sizeof(g_CustomerNo[conn]) - 1);
    char* mac = Trim(items.GetAt(mdproto::kLoginFieldTerminalMac));
    if (*mac == '\0') items.SetAt(g_TerminalMAC, mdproto::kLoginFieldTerminalMac);
    char* tip = Trim(items.GetAt(mdproto::kLoginFieldTerminalIp));
    if (*tip == '\0') items.SetAt(g_TerminalIP, mdproto::kLoginFieldTerminalIp);
    char line[kMdLineBufSize];
    items.GetBuff(line, sizeof(line), false);
    g_APILog.WriteLog(3, "[%d]%s", conn, line);

    ZVIServerInfo rec;
    FillServerInfo(&rec, ip, port, true);
    MdFillProxy(&rec, proxyType, proxyHost, proxyPort, proxyUser, proxyPassword);

    char full[8193] = {0};
    rc = ZVI_Open_MDV3N(conn, &rec, kOpenDualFlags, nullptr, 0, line, full, nullptr, -2);
    full[sizeof(full) - 1] = '\0';
    MdWipe(line, sizeof(line));
    CopyAnswer(answer, answerSize, full);
    if (rc != 0) {
        char text[1024];
        GetApiErrorText(rc, text, sizeof(text));
        g_APILog.WriteLog(0, "[%d]ZVI_Open_MDV3N_Dual error:%d, %s\n", conn, rc, text);
        MdWipe(&rec, sizeof(rec));
        return rc;
    }
    g_MdSubCount[conn] = 0;
    g_APILog.WriteLog(3, "[%d]%s", conn, full);
    {
        CSectionGuard hold(g_MdConnRecordLock);  // MdClose may wipe it on another thread
        MdConnRecord& r = g_MdConnRecords[conn];
        std::memset(&r, 0, sizeof(r));
        std::memcpy(r.keySeed, seed, sizeof(seed));
        r.server = rec;
        SafeCopy(r.customerNo, items.GetAt(mdproto::kFieldUser), sizeof(r.customerNo) - 1);
        SafeCopy(r.password, items.GetAt(mdproto::kFieldPassword), sizeof(r.password) - 1);
    }
    MdWipe(&rec, sizeof(rec));
    return BindCounter(conn);
}
