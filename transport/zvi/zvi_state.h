// The transport's process-wide state: stored settings, the connection table, the push queue and
// push thread, the terminal texts, the version record and the packet sequence counter.
//
// Thread-safety: created and destroyed only by ZVI_InitSystem_MDV3N / ZVI_CleanUp_MDV3N, which
// overlap no other call; between them every field except the version record and the sequence
// counter is read-only. The version record is rewritten by every ZVI_GetVersionInfo_MDV3N (shared,
// as documented there); the sequence counter is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "transport/zvi/zvi_types.h"

class CCmdQueue;
class CPushThread;
class CQrxSocket;

struct ZviState {
    ZVIInitParam param;    // stored settings, adjusted at initialisation
    bool initialised;      // set after a successful initialisation
    char terminalMac[32];  // 12 upper-case hex digits
    std::uint8_t terminalMacBytes[10];
    char terminalIp[32];                          // dotted
    CCmdQueue* pushQueue;                         // "推送队列"; may be NULL
    CPushThread* pushThread;                      // made on first start when pushes go to a callback
    CQrxSocket* connections[kZviMaxConnections];  // slots 0..count-1 filled while initialised
    ZVIVersionInfo version;
};

ZviState& Zvi();

// The next number of the process-wide packet sequence (CONNECT, login and request packets).
std::uint32_t NextPacketSequence();

// timeoutMs, or the default time-out of the settings when it is -2.
int EffectiveTimeout(int timeoutMs);

// Connection-number check of the per-connection functions: NULL and *code = -100 for a number out
// of range, NULL and -17 for an empty slot; else the connection.
CQrxSocket* FindConnection(int conn, int* code);
