// Transport binding, part 2: opening a connection for a login (MdOpenDual, FoldKeySeed) and the
// wrappers over a saved connection record that nothing in the library calls (MdOpen and the
// subscription / latest-price wrappers).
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

char g_ProductVersion[256];

namespace {

constexpr std::uint32_t kOpenDualFlags = 0x204E8;  // protocol 1256, option 0x20000
constexpr std::uint32_t kOpenFlags = 0x204E9;      // protocol 1257, option 0x20000
constexpr int kRecordBytes = kMdConnRecordBytes;
const char kMask[] = "********";

void LogCodeText(const char* format, int conn, int code) {
    char text[1024];
    GetApiErrorText(code, text, sizeof(text));
    g_APILog.WriteLog(0, format, conn, text);
}

// Binds the connection's subscription counter; logs a failure.
int BindCounter(int conn) {
    int rc = BindMDSubCount(conn, &g_MdSubCount[conn]);
    if (rc != 0) {
        char text[1024];
        GetApiErrorText(rc, text, sizeof(text));
        g_APILog.WriteLog(0, "BindMDSubCount error:%s\n", text);
    }
    return rc;
}

void CopyAnswer(char* answer, int answerSize, const char* full) {
    if (answer != nullptr && answerSize > 0) SafeCopy(answer, full, static_cast<std::size_t>(answerSize - 1));
}

}  // namespace

void FoldKeySeed(const char* text, std::uint8_t* seed, int n) {
    if (text == nullptr || seed == nullptr || n < 1) return;
    const std::size_t len = std::strlen(text);
    if (len == 0) return;  // no tail to fold (and no division by zero)
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < n; ++i) {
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
    int rc = ZVI_QueryBrokerName_MDV3N(conn, ip, static_cast<std::uint32_t>(port), static_cast<std::uint32_t>(proxyType),
                                       proxyHost, static_cast<std::uint32_t>(proxyPort), proxyUser, proxyPassword,
                                       broker);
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

int MdOpen(int conn, const std::uint8_t* record, int size, char* answer) {
    if (!MdIsConnIndex(conn)) return kZviBadConnection;
    if (record == nullptr || answer == nullptr || size < kRecordBytes || size > kMdConnRecordMaxBytes) return kZviBadArgument;
    CMdOpenHold open(conn);
    MdConnRecord& r = g_MdConnRecords[conn];
    std::uint8_t bytes[kRecordBytes];
    for (int i = 0; i < kRecordBytes; ++i) {
        const unsigned b = record[i];
        bytes[i] = static_cast<std::uint8_t>(((b << kMdRecordRotateBits) | (b >> (8 - kMdRecordRotateBits))) & 0xFF);
    }
    {
        CSectionGuard hold(g_MdConnRecordLock);  // MdClose may wipe the password on another thread
        std::memset(&r, 0, sizeof(r));
        std::memcpy(&r, bytes, sizeof(bytes));
        // The record came from outside: its texts are terminated before anything reads them.
        r.customerNo[sizeof(r.customerNo) - 1] = '\0';
        r.password[sizeof(r.password) - 1] = '\0';
    }
    MdWipe(bytes, sizeof(bytes));
    for (ZVIServerAddr& a : r.server.servers) a.ip[sizeof(a.ip) - 1] = '\0';
    r.server.proxyHost[sizeof(r.server.proxyHost) - 1] = '\0';
    r.server.proxyUser[sizeof(r.server.proxyUser) - 1] = '\0';
    r.server.proxyPassword[sizeof(r.server.proxyPassword) - 1] = '\0';

    ZVI_SetOrderType_MDV3N(conn, g_OrderTypeCode);
    ZVI_SetCommKeySeed_MDV3N(conn, r.keySeed);
    SafeCopy(g_CustomerNo[conn], r.customerNo, sizeof(g_CustomerNo[conn]) - 1);
    char line[kMdLineBufSize];
    {
        CSectionGuard hold(g_MdConnRecordLock);
        SafeSnprintf(line, sizeof(line), "R|%s||6011|||%s|%s|127.0.0.1|1|1|1||%s|", g_TerminalMAC, r.customerNo,
                     r.password, g_ProductVersion);
    }
    char full[8193] = {0};
    int rc = ZVI_Open_MDV3N(conn, &r.server, kOpenFlags, nullptr, 0, line, full, nullptr, -2);
    full[sizeof(full) - 1] = '\0';
    MdWipe(line, sizeof(line));
    SafeCopy(answer, full, 8192);
    if (rc != 0) {
        LogCodeText("[%d]ZVI_Open_MDV3N error:%s\n", conn, rc);
    } else {
        g_MdSubCount[conn] = 0;
        g_APILog.WriteLog(3, "[%d]%s", conn, full);
    }
    int b = BindCounter(conn);
    return rc != 0 ? rc : b;
}

namespace {

int CountItems(const char* list) {
    int n = 0;
    for (const char* p = list; p != nullptr && *p != '\0'; ++p) n += (*p == ';');
    return n;
}

// Builds "<head>%s|%s|%s|<tail>" of the connection's customer number, password and list,
// logs it with the password masked, sends it and logs the answer. Returns the send result.
int SendListLine(int conn, const char* head, const char* tail, const char* list, char* answer) {
    char line[kMdLineBufSize];
    {
        CSectionGuard hold(g_MdConnRecordLock);  // MdClose may wipe the password on another thread
        const MdConnRecord& r = g_MdConnRecords[conn];
        SafeSnprintf(line, sizeof(line), "%s%s|%s|%s|%s", head, r.customerNo, r.password,
                     list != nullptr ? list : "", tail);
    }
    {
        CSList shown;
        shown.Split(line, '|');
        shown.SetAt(kMask, mdproto::kFieldPassword);
        char text[kMdLineBufSize];
        shown.GetBuff(text, sizeof(text), false);
        g_APILog.WriteLog(3, "%s", text);
    }
    int rc = CheckAndSend(conn, line, answer, kMdLineBufSize, -2);
    MdWipe(line, sizeof(line));
    if (rc == 0) g_APILog.WriteLog(3, "%s", answer);
    return rc;
}

bool AnsweredNo(const char* answer, CSList* items) {
    items->Split(answer, '|');
    return std::strcmp(items->GetAt(mdproto::kFieldAnswerFlag), mdproto::kAnswerNo) == 0;
}

}  // namespace

int MdSubscribeList(int conn, const char* list) {
    if (!MdIsConnIndex(conn)) return kZviBadConnection;
    char answer[kMdLineBufSize] = {0};
    int rc = SendListLine(conn, "R|||5450|||", "-2|0|0|1|", list, answer);
    if (rc != 0) return rc;
    CSList items;
    if (AnsweredNo(answer, &items)) return kMdErrSubscribe;
    g_MdSubCount[conn] += CountItems(list);
    return 0;
}

int MdUnsubscribeList(int conn, const char* list) {
    if (!MdIsConnIndex(conn)) return kZviBadConnection;
    char answer[kMdLineBufSize] = {0};
    int rc = SendListLine(conn, "R|||5450|||", "-3|0|0|1|", list, answer);
    if (rc != 0) return rc;
    CSList items;
    if (AnsweredNo(answer, &items)) return kMdErrUnsubscribe;
    int left = g_MdSubCount[conn] - CountItems(list);
    g_MdSubCount[conn] = left < 0 ? 0 : left;
    return 0;
}

int MdQueryLatestPrice(int conn, const char* list, char* out) {
    if (out != nullptr) SafeCopy(out, "查行情最新价失败", 255);
    if (!MdIsConnIndex(conn)) return kZviBadConnection;
    if (CountItems(list) > 30) return kMdErrTooMany;
    char answer[kMdLineBufSize] = {0};
    int rc = SendListLine(conn, "R|||5128|||", "", list, answer);
    if (rc != 0) return rc;
    CSList items;
    if (!AnsweredNo(answer, &items)) {
        if (out != nullptr) SafeCopy(out, items.GetAt(4), 255);
        return 0;
    }
    if (out != nullptr) SafeSnprintf(out, 256, "%s, %s", items.GetAt(4), items.GetAt(5));
    return -1;
}
