// The transport binding: the only way the API core reaches the client transport (zvi_api.h).
//
// Thin free functions that (a) fill the transport's settings record once and initialise it,
// (b) wrap each transport call the core uses and write a success line (level 3, "<name>
// success") or a failure line (level 0, "<name> error:<text>") to the API log, per-connection
// lines beginning "[%d]" with the connection number, (c) open a connection for a login
// (MdOpenDual) and (d) refuse a request line whose user is not the user who logged in on that
// connection (CheckAndSend, -3001).
//
// Connection numbers: an instance uses its pool id (0..255) and 511 minus its pool id for the
// probe connection of front selection; every function passes the number to the transport
// unchanged (the transport checks its range).
//
// Thread-safety: no lock of its own. MdOpenDual, MdSendToServer and CheckAndSend run on the
// request thread only (they own the per-connection records below); MdReceivePushData on the TCP
// receive thread; MdTestServer and the probe's MdStartConnect/MdStopConnect on the connection
// thread; MdInitSystem and MdCleanUp inside the instance manager's lifecycle lock, before the
// worker threads start and after they stop. The transport serialises calls on one connection.
//
// Results: 0 or a negative transport code (zvi_errors.h), or an API core code below; nothing
// throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transport/zvi/zvi_types.h"

class CAPILogBatch;

// API core codes (texts begin "[ZVF]", GetApiErrorText).
constexpr int kMdErrCustomerCheck = -3001;  // the user of a request line is not the login's
// The codes below have their texts only: nothing in the library produces them.
constexpr int kMdErrSubscribe = -3003;    // a subscription line answered "N"
constexpr int kMdErrUnsubscribe = -3004;  // an unsubscription line answered "N"
constexpr int kMdErrTooMany = -3005;      // a latest-price query of more than 30 items
constexpr int kMdErrFlowControl = -3007;

constexpr int kMdSeedSize = 24;
constexpr int kMdLineBufSize = 8192;  // joined request / login lines

// What the last successful open of a connection used: 582 bytes of fields (natural alignment,
// padded to 584); the server record carries host names of up to 67 characters.
struct MdConnRecord {
    std::uint8_t keySeed[kMdSeedSize];
    ZVIServerInfo server;
    char customerNo[30];
    char password[80];
};
constexpr int kMdConnRecordBytes = 24 + 448 + 30 + 80;
static_assert(offsetof(MdConnRecord, password) + 80 == kMdConnRecordBytes, "MdConnRecord holds 582 bytes");
static_assert(sizeof(MdConnRecord) == 584, "MdConnRecord layout");

// ---- process-wide state (zero at load; written as documented at each) ----------------------
extern char g_TerminalIP[32];   // MdInitSystem (before the workers start)
extern char g_TerminalMAC[32];  // MdInitSystem (12 upper-case hex digits)
extern char g_IPv6Text[68];     // CheckDLLVer; read by the instance manager
extern bool bSupportIPV6;       // CheckDLLVer; only logged
// The order-type code handed to each connection before it is opened: the library setting
// ZV_ORDER_TYPE (docs/settings.md; at most 19 characters, empty by default), taken by
// MdInitSystem after the transport read its settings.
extern char g_OrderTypeCode[20];

// ---- wrappers the library calls ---------------------------------------------------------
// Fills the 140-byte settings record and initialises the transport; then the terminal's IP and
// MAC address (failures only logged) and CheckDLLVer. Returns the transport's init code.
int MdInitSystem(int transportLogLevel, ZVIStatusCallback onStatus);
// ZVI_CleanUp_MDV3N; also wipes the passwords of every connection record.
int MdCleanUp();
int MdStartConnect(int conn);
// Status above 1: ZVI_StopConnect_MDV3N; else logs "[%d]ZVI_StopConnect_MDV3N Yet" and returns 0.
int MdStopConnect(int conn);
// Status above 1: ZVI_Close_MDV3N, then the key seed is zeroed (whatever the close returned)
// and the connection's stored password wiped; else logs the "Yet" line and returns 0.
int MdClose(int conn);
// The transport status (1 stopped .. 6 link lost; 0 for a bad number). No log line.
int MdGetConnectStatus(int conn);
// ZVI_TestServerEx_MDV3N of a server record made as for an open; 0 when the front answers.
// timeoutMs bounds the whole test; a non-zero *stopFlag (may be NULL) ends it (-1000, not
// logged). A failure is logged with the text of its cause (refused, timed out, unresolvable).
int MdTestServer(int conn, const char* ip, int port, std::uint16_t proxyType, const char* proxyHost,
                 int proxyPort, const char* proxyUser, const char* proxyPassword, int timeoutMs,
                 std::uint32_t* stopFlag = nullptr);
// CheckAndSend with the default time-out; logs the request (password masked by the log) and
// the answer at level 3, a failure at level 0. answer holds answerSize bytes (cut, terminated).
int MdSendToServer(int conn, const char* request, char* answer, int answerSize);
// One push element: conn and len receive its connection number and length; buf holds 8192
// bytes. -2: nothing arrived within timeoutMs (0: none is waited for), -1000: *stopFlag is set
// (neither logs a line). Its level-3 lines (MdLogPushLines) are in the log when it returns, or,
// given a batch, kept in it: the caller flushes the batch before it passes the lines on.
int MdReceivePushData(int* conn, char* buf, std::uint32_t* len, std::uint32_t* stopFlag, int timeoutMs,
                      CAPILogBatch* batch = nullptr);
// The level-3 lines of one push: "[%d]%s" of each NUL-separated line in the first len bytes of
// buf, never beyond bufSize bytes, written before it returns, or kept in batch when one is given.
// Returns the lines logged.
int MdLogPushLines(int conn, const char* buf, std::uint32_t len, std::size_t bufSize,
                   CAPILogBatch* batch = nullptr);
// Opens connection conn for a login on the front ip:port (with its proxy): order-type code,
// broker-name query on the same connection (-3 when it fails; nothing opened), the key seed
// folded from the broker's name, loginLine completed with the terminal's MAC (field 1) and IP
// (field 8) when they are blank, then ZVI_Open_MDV3N. Returns 0, the open's code, or
// BindMDSubCount's code (the connection then stays open). answer: answerSize bytes.
int MdOpenDual(int conn, const char* ip, int port, int proxyType, const char* proxyHost, int proxyPort,
               const char* proxyUser, const char* proxyPassword, const char* loginLine, char* answer,
               int answerSize);

// ---- other functions -------------------------------------------------------------------
// Reads the transport's version block into bSupportIPV6 and g_IPv6Text (MdInitSystem only).
void CheckDLLVer();
// What CheckDLLVer reads from a version block: whether its version text is not below
// "1.8.2019.731", and the text of its first "IPV6=[...]" entry (cut at ']', at most
// ipv6Size - 1 characters; empty without one). Never reads outside the block.
void MdReadVersionBlock(const ZVIVersionInfo* block, bool* supportIPv6, char* ipv6, std::size_t ipv6Size);
// Clears rec, current index 0, ip (at most 67 characters; a longer one leaves the entry empty and is
// logged once at level 0) and port into entry 0; with all set,
// entry 0 is copied into entries 1 and 2.
void FillServerInfo(ZVIServerInfo* rec, const char* ip, int port, bool all);
// The request gate: field 6 of line must equal the connection's customer number of its last
// login attempt, else -3001 and nothing is sent; then the re-joined line goes out with
// ZVI_SendToServer_MDV3N (function number = field 3) and the answer is cut to answerSize - 1
// (left empty when the exchange failed).
int CheckAndSend(int conn, const char* line, char* answer, int answerSize, int timeoutMs);
// The text of an API core code, or the transport's text of any other code, into buf (size
// bytes, terminated). Returns code.
int GetApiErrorText(int code, char* buf, int size);
// seed (n bytes, zeroed by the caller): byte i becomes the XOR of text's bytes from i mod L to
// the end (L = strlen(text)). Nothing happens for n < 1, a null or an empty text.
void FoldKeySeed(const char* text, std::uint8_t* seed, int n);

// Read-only views of the per-connection records (request thread; tests). Null for a number
// outside 0..511.
const char* MdCustomerNo(int conn);
const MdConnRecord* MdGetConnRecord(int conn);

// Routes the synchronisation queries' send seam (mdapi/protocol/line_sender.h) through
// MdSendToServer (on: MdInitSystem) or back to the seam's built-in sender (off: MdCleanUp);
// a sender that neither of the two installed is left alone.
void MdRouteLineSender(bool on);

// Installs fn as the transport's word ahead of every queued push (transport/queue/push_ahead.h): it
// runs on a receive thread just after the push is queued. Process-wide; fn must not block and
// must stay callable for the life of the process.
void MdSetPushAhead(void (*fn)());

// ---- the module's version ---------------------------------------------------------------
// The library's product version text (256 bytes), set by GetProductVersion.
extern char g_ProductVersion[256];
// The product version of the module (a base from GetModuleBase), as the platform reads it (the
// version resource on Windows, the version that ends the file name on Linux): up to four integers
// separated by ',' (or '.'), written as "%d.%d.%d.%d" into out (256 bytes) and g_ProductVersion.
// False, with neither written, when the module, out or a version is missing.
bool GetProductVersion(const void* module, char* out);
// The base of the loaded module (program or shared library) that holds address; null when none.
const void* GetModuleBase(const void* address);
