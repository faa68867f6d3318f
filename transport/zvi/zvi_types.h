// Records and callback types of the transport interface (the ZVI_ functions, zvi_api.h):
// the packed 140-byte settings record ZVIInitParam, the server record ZVIServerInfo, the connection
// statuses, the callback signatures and the process-wide version record.
//
// Thread-safety: plain data.
#pragma once

#include <cstddef>
#include <cstdint>

// Status of one connection, reported through pOnStatusChange (conn, old, new).
enum ZVIConnStatus : int {
    kZviStopped = 1,        // no receive thread
    kZviStarted = 2,        // receive thread idle, no link
    kZviTcpConnected = 3,   // CONNECT handshake running
    kZviHandshakeDone = 4,  // login running
    kZviReady = 5,
    kZviLinkLost = 6,  // the receive thread reconnects
};

using ZVIStatusCallback = void (*)(int conn, int oldStatus, int newStatus);
using ZVIPushCallback = void (*)(int conn, const char* text, int length);
using ZVILogCallback = void (*)(const char* line);
// Turns an answer into a new CommKey text (keyText holds keyTextSize = 256 bytes); returns its length.
using ZVICommKeyCallback = int (*)(int conn, void* context, const char* answerText, char* keyText,
                                   int keyTextSize);

#pragma pack(push, 1)
// The settings record of ZVI_InitSystem_MDV3N. Packed, little-endian; also handed unchanged to
// the packet codec's initialise call, so the layout is fixed.
struct ZVIInitParam {
    std::int32_t size;                  // bytes the caller supplies; accepted 100 to 740
    char clientName[30];                // field 1 of the CONNECT line
    char clientVersion[30];             // field 2 of the CONNECT line
    std::int32_t logLevel;              // transport lines of this level or lower are logged
    std::int32_t defaultTimeoutMs;      // used wherever a caller passes -2
    std::int32_t heartbeatIdleSeconds;  // silence before a heartbeat is sent
    std::int32_t heartbeatAnswerWaitSeconds;
    std::int32_t heartbeatMissesAllowed;  // more misses end the link
    std::int32_t pushSwitch;              // 0: pushed packets are dropped
    std::int32_t pushCapacity;            // the push queue is made with minus this value
    std::int32_t answerCapacity;          // capacity of every answer queue
    std::int32_t answerRecordMode;        // non-zero: answers are handed out one record at a time
    ZVIStatusCallback pOnStatusChange;    // may be NULL
    ZVIPushCallback pOnReadPushData;      // may be NULL
    ZVILogCallback pOnWriteLog;           // may be NULL (no transport log)
    void* pReserved;                      // never called
    std::int32_t reserved;                // never read
    std::int32_t connectionCount;         // 1 to 512
};
#pragma pack(pop)

static_assert(sizeof(void*) == 8, "the settings record holds 8-byte pointers");
static_assert(offsetof(ZVIInitParam, clientName) == 4, "layout");
static_assert(offsetof(ZVIInitParam, clientVersion) == 34, "layout");
static_assert(offsetof(ZVIInitParam, logLevel) == 64, "layout");
static_assert(offsetof(ZVIInitParam, defaultTimeoutMs) == 68, "layout");
static_assert(offsetof(ZVIInitParam, heartbeatIdleSeconds) == 72, "layout");
static_assert(offsetof(ZVIInitParam, heartbeatAnswerWaitSeconds) == 76, "layout");
static_assert(offsetof(ZVIInitParam, heartbeatMissesAllowed) == 80, "layout");
static_assert(offsetof(ZVIInitParam, pushSwitch) == 84, "layout");
static_assert(offsetof(ZVIInitParam, pushCapacity) == 88, "layout");
static_assert(offsetof(ZVIInitParam, answerCapacity) == 92, "layout");
static_assert(offsetof(ZVIInitParam, answerRecordMode) == 96, "layout");
static_assert(offsetof(ZVIInitParam, pOnStatusChange) == 100, "layout");
static_assert(offsetof(ZVIInitParam, pOnReadPushData) == 108, "layout");
static_assert(offsetof(ZVIInitParam, pOnWriteLog) == 116, "layout");
static_assert(offsetof(ZVIInitParam, pReserved) == 124, "layout");
static_assert(offsetof(ZVIInitParam, reserved) == 132, "layout");
static_assert(offsetof(ZVIInitParam, connectionCount) == 136, "layout");
static_assert(sizeof(ZVIInitParam) == 140, "the settings record is 140 bytes");

// One server address: dotted IPv4 text or a host name (at most 67 characters, as much as a front
// address of the API holds; empty: no server) and a port (only its low 16 bits are used). The record
// is internal to the library, so it is wide enough for DNS names rather than the 19 characters of
// older builds.
constexpr int kZviHostSize = 68;
struct ZVIServerAddr {
    char ip[kZviHostSize];
    std::int32_t port;
};

// Server record of ZVI_Open_MDV3N, ZVI_TestServer_MDV3N and ZVI_GetServerInfo_MDV3N (natural
// alignment).
struct ZVIServerInfo {
    std::int32_t currentIndex;  // entry tried first, 0 to 2
    ZVIServerAddr servers[3];
    std::int32_t proxyType;  // 0 none; 1 to 5 proxy kinds (no proxy protocol exists: connects fail)
    char proxyHost[20];
    std::int32_t proxyPort;
    char proxyUser[100];
    char proxyPassword[100];
};
static_assert(sizeof(ZVIServerAddr) == 72, "layout");
static_assert(sizeof(ZVIServerInfo) == 448, "layout");

// The process-wide version record of ZVI_GetVersionInfo_MDV3N.
struct ZVIVersionInfo {
    char product[36];
    char version[16];
    char department[128];
    char entries[1024];  // NUL-separated texts, ended by an empty one
};
static_assert(sizeof(ZVIVersionInfo) == 1204, "layout");

constexpr int kZviMaxConnections = 512;
