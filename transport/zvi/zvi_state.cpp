// The transport's process-wide state and the transport log.
#include "transport/zvi/zvi_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "transport/zvi/zvi_errors.h"
#include "transport/zvi/zvi_log.h"

namespace {
ZviState g_state{};  // zero before the first initialisation
std::atomic<std::uint32_t> g_packetSeq{0};
}  // namespace

ZviState& Zvi() { return g_state; }

std::uint32_t NextPacketSequence() { return g_packetSeq.fetch_add(1, std::memory_order_relaxed) + 1; }

int EffectiveTimeout(int timeoutMs) { return timeoutMs == -2 ? g_state.param.defaultTimeoutMs : timeoutMs; }

CQrxSocket* FindConnection(int conn, int* code) {
    if (conn < 0 || conn >= kZviMaxConnections || conn >= g_state.param.connectionCount) {
        *code = kZviBadConnection;
        return nullptr;
    }
    CQrxSocket* c = g_state.connections[conn];
    *code = c != nullptr ? kZviOk : kZviNotInitialised;
    return c;
}

void WriteTransportLog(int level, const char* format, ...) {
    ZVILogCallback cb = g_state.param.pOnWriteLog;
    if (cb == nullptr || level > g_state.param.logLevel || format == nullptr) return;
    char line[10240];
    std::memcpy(line, "[ZVI]", 5);
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line + 5, sizeof line - 5, format, args);
    va_end(args);
    if (n < 0) line[5] = '\0';
    cb(line);
}
