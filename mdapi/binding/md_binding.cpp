// Transport binding: the process-wide records, the transport's initialisation and clean-up and
// the connection control (start, stop, close, status). The other jobs have files of their own:
// md_open.cpp (the login open), md_request_gate.cpp (request lines out, pushed lines in),
// md_server_record.cpp (server records, the front test), md_error_text.cpp (texts and failure
// lines), md_version.cpp (the transport's and the module's versions).
#include "mdapi/binding/md_binding.h"

#include <cstring>

#include "mdapi/binding/md_binding_state.h"
#include "mdapi/section_guard.h"
#include "support/log/apilog.h"
#include "support/util/safe_string.h"
#include "transport/settings.h"
#include "transport/zvi/zvi_api.h"
#include "transport/zvi/zvi_errors.h"

// Emptied at the start of MdInitSystem and filled only if the address lookup succeeds, so an empty
// text means the address is not known. g_TerminalMAC follows the same rule.
char g_TerminalIP[32];
char g_TerminalMAC[32];
char g_IPv6Text[68];
bool bSupportIPV6;
char g_OrderTypeCode[20];
// One row per connection index. MdGateLine compares the user field of an outgoing line with this
// row, character for character.
char g_CustomerNo[kZviMaxConnections][30];
MdConnRecord g_MdConnRecords[kZviMaxConnections];
CSectionLock g_MdConnRecordLock;
// One lock per connection, so closing one connection does not wait for the open of another.
// MdClose takes this lock first and g_MdConnRecordLock inside it; code that needs both must keep
// that order or risk a deadlock.
CSectionLock g_MdOpenLocks[kZviMaxConnections];

// Holds the open lock of conn for the life of the object. An index out of range gives a null
// lock_, and the constructor and destructor then do nothing.
CMdOpenHold::CMdOpenHold(int conn) : lock_(MdIsConnIndex(conn) ? &g_MdOpenLocks[conn] : nullptr) {
    if (lock_ != nullptr) lock_->Lock();
}

CMdOpenHold::~CMdOpenHold() {
    if (lock_ != nullptr) lock_->Unlock();
}
int g_MdSubCount[kZviMaxConnections];


bool MdIsConnIndex(int conn) { return conn >= 0 && conn < kZviMaxConnections; }

// The writes go through a volatile pointer so the compiler keeps them. A plain memset of a local
// that is not read again, such as the server record in MdTestServer, may be optimised away and
// leave the password in memory.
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
        MdLogError("ZVI_InitSystem_MDV3N", rc);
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
        MdLogError("ZVI_GetIPAddress_M", r);
    }
    std::memset(text, 0, sizeof(text));
    r = ZVI_GetMacAddress_M(text);
    if (r == 0) {
        SafeCopy(g_TerminalMAC, text, sizeof(g_TerminalMAC) - 1);
    } else {
        MdLogError("ZVI_GetMacAddress_M", r);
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
        MdLogError("ZVI_CleanUp_MDV3N", rc);
    }
    return rc;
}

int MdStartConnect(int conn) {
    int rc = ZVI_StartConnect_MDV3N(conn);
    if (rc == 0) {
        g_APILog.WriteLog(3, "[%d]ZVI_StartConnect_MDV3N success\n", conn);
    } else {
        MdLogConnError(conn, "ZVI_StartConnect_MDV3N", rc);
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
        MdLogConnError(conn, "ZVI_StopConnect_MDV3N", rc);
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
        MdLogConnError(conn, "ZVI_Close_MDV3N", rc);
    }
    return rc;
}

int MdGetConnectStatus(int conn) { return ZVI_GetConnectStatus_MDV3N(conn); }

// The pointer leads into g_CustomerNo itself, so a later change of the row shows through it. An
// invalid index gives null, which callers must test.
const char* MdCustomerNo(int conn) { return MdIsConnIndex(conn) ? g_CustomerNo[conn] : nullptr; }

const MdConnRecord* MdGetConnRecord(int conn) {
    return MdIsConnIndex(conn) ? &g_MdConnRecords[conn] : nullptr;
}
