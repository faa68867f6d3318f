// Transport initialisation and clean-up, and the process-wide start and stop functions.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "support/thread/sleep.h"
#include "transport/queue/block_pool.h"
#include "transport/queue/cmd_queue.h"
#include "transport/codec/packet_codec.h"
#include "transport/queue/push_thread.h"
#include "transport/connection/qrx_socket.h"
#include "transport/settings.h"
#include "transport/terminal/terminal_id.h"
#include "transport/zvi/zvi_api.h"
#include "transport/zvi/zvi_errors.h"
#include "transport/zvi/zvi_state.h"

namespace {

constexpr int kMinRecordSize = 100;
constexpr int kMaxRecordSize = 740;

bool g_codecInitialised = false;  // initialisation and clean-up only

// The push thread is made once and started once; later calls find it started and do nothing.
int StartPushThreadOnce() {
    ZviState& z = Zvi();
    if (z.pushThread == nullptr) z.pushThread = new (std::nothrow) CPushThread;
    if (z.pushThread == nullptr || (!z.pushThread->IsStarted() && !z.pushThread->Start())) {
        ZVI_Stop_MDV3N();
        return kZviStartFailed;
    }
    return kZviOk;
}

// Every field of the settings record: offset and width.
struct FieldSpan {
    std::size_t offset, width;
};
#define ZVI_FIELD(f) FieldSpan{offsetof(ZVIInitParam, f), sizeof(ZVIInitParam::f)}
constexpr FieldSpan kParamFields[] = {
    ZVI_FIELD(size),           ZVI_FIELD(clientName),           ZVI_FIELD(clientVersion),
    ZVI_FIELD(logLevel),       ZVI_FIELD(defaultTimeoutMs),     ZVI_FIELD(heartbeatIdleSeconds),
    ZVI_FIELD(heartbeatAnswerWaitSeconds),                      ZVI_FIELD(heartbeatMissesAllowed),
    ZVI_FIELD(pushSwitch),     ZVI_FIELD(pushCapacity),         ZVI_FIELD(answerCapacity),
    ZVI_FIELD(answerRecordMode),                                ZVI_FIELD(pOnStatusChange),
    ZVI_FIELD(pOnReadPushData), ZVI_FIELD(pOnWriteLog),         ZVI_FIELD(pReserved),
    ZVI_FIELD(reserved),       ZVI_FIELD(connectionCount),
};
#undef ZVI_FIELD

// Copies the fields that the supplied bytes hold whole; a field the size cuts (half a callback
// pointer) keeps its earlier value.
void CopyWholeFields(ZVIInitParam* to, const ZVIInitParam* from, std::size_t supplied) {
    auto* dst = reinterpret_cast<unsigned char*>(to);
    const auto* src = reinterpret_cast<const unsigned char*>(from);
    for (const FieldSpan& f : kParamFields)
        if (f.offset + f.width <= supplied) std::memcpy(dst + f.offset, src + f.offset, f.width);
}

}  // namespace

int ZVI_InitSystem_MDV3N(const ZVIInitParam* p) {
    ZviState& z = Zvi();
    if (p == nullptr || p->size < kMinRecordSize || p->size > kMaxRecordSize) return kZviBadArgument;
    const std::size_t supplied =
        std::min<std::size_t>(static_cast<std::size_t>(p->size), sizeof(ZVIInitParam));
    // The count is read from the caller's record only when its size covers the field; otherwise the
    // stored value (from an earlier initialisation, else 0) counts.
    const std::int32_t count = supplied >= offsetof(ZVIInitParam, connectionCount) + sizeof(std::int32_t)
                                   ? p->connectionCount
                                   : z.param.connectionCount;
    if (count < 1 || count > kZviMaxConnections) return kZviBadArgument;
    if (z.initialised || z.connections[0] != nullptr) return kZviInitialisedAlready;

    SQRX_Initialise(p);
    g_codecInitialised = true;
    CBlockPool::CreateProcessPool();

    CopyWholeFields(&z.param, p, supplied);  // fields not supplied whole keep their earlier value
    z.param.clientName[sizeof z.param.clientName - 1] = '\0';
    z.param.clientVersion[sizeof z.param.clientVersion - 1] = '\0';
    if (z.param.logLevel < 0) z.param.logLevel = 0;
    if (z.param.heartbeatIdleSeconds < 1 || z.param.heartbeatAnswerWaitSeconds < 1 ||
        z.param.heartbeatMissesAllowed < 1) {
        z.param.heartbeatIdleSeconds = 0;
        z.param.heartbeatAnswerWaitSeconds = 0;
        z.param.heartbeatMissesAllowed = 0;
    }
    LoadTransportSettings();  // after the log callback is stored, so bad settings are reported

    std::memset(z.terminalMac, 0, sizeof z.terminalMac);
    std::memset(z.terminalMacBytes, 0, sizeof z.terminalMacBytes);
    std::memset(z.terminalIp, 0, sizeof z.terminalIp);
    GetTerminalIp(z.terminalIp);
    GetTerminalMac(z.terminalMacBytes, z.terminalMac);

    // Minus the push capacity, computed wide so that no value can overflow (the queue clamps it).
    const long long pushCap = -static_cast<long long>(z.param.pushCapacity);
    z.pushQueue = new (std::nothrow) CCmdQueue(
        "推送队列",
        static_cast<int>(std::clamp<long long>(pushCap, -CCmdQueue::kMaxCapacity, CCmdQueue::kMaxCapacity)));

    for (CQrxSocket*& slot : z.connections) slot = nullptr;
    for (int i = 0; i < z.param.connectionCount; ++i) {
        z.connections[i] = new (std::nothrow) CQrxSocket(i);
        if (z.connections[i] == nullptr) {
            ZVI_CleanUp_MDV3N();
            return kZviInitFailed;
        }
    }
    z.initialised = true;
    return kZviOk;
}

int ZVI_CleanUp_MDV3N() {
    ZviState& z = Zvi();
    for (CQrxSocket*& slot : z.connections) {
        delete slot;  // its destructor stops it
        slot = nullptr;
    }
    // Released only once no connection can use the codec any more.
    if (g_codecInitialised) {
        SQRX_Release();
        g_codecInitialised = false;
    }
    delete z.pushThread;  // stops and joins it
    z.pushThread = nullptr;
    delete z.pushQueue;
    z.pushQueue = nullptr;
    CBlockPool::DestroyProcessPool();
    FreeNetCardList();
    z.initialised = false;
    return kZviOk;
}

int ZVI_Start_MDV3N() {
    ZviState& z = Zvi();
    for (int i = 0; i < z.param.connectionCount && i < kZviMaxConnections; ++i) {
        if (z.connections[i] == nullptr) {
            ZVI_Stop_MDV3N();
            return kZviNotInitialised;
        }
        const int r = z.connections[i]->StartConnect();
        if (r != kZviOk) {
            ZVI_Stop_MDV3N();
            return r;
        }
    }
    if (z.param.pushSwitch != 0 && z.param.pOnReadPushData != nullptr) return StartPushThreadOnce();
    return kZviOk;
}

int ZVI_Stop_MDV3N() {
    ZviState& z = Zvi();
    int result = kZviOk;
    for (CQrxSocket* c : z.connections) {
        if (c == nullptr) continue;
        const int r = c->StopConnect();
        if (r != kZviOk) result = r;
    }
    if (z.pushThread != nullptr) z.pushThread->StopAndWait();
    SleepMs(100);
    return result;
}

int ZVI_Kill_MDV3N() { return ZVI_Stop_MDV3N(); }

int ZVI_Start_PushThread_MDV3N() {
    const ZviState& z = Zvi();
    if (z.param.pushSwitch == 0 || z.param.pOnReadPushData == nullptr) return kZviOk;
    return StartPushThreadOnce();
}

int ZVI_Stop_PushThread_MDV3N() {
    if (Zvi().pushThread != nullptr) Zvi().pushThread->StopAndWait();
    return kZviOk;
}

int ZVI_Start_ExtDllManager_MDV3N() { return kZviOk; }
int ZVI_Stop_ExtDllManager_MDV3N() { return kZviOk; }
