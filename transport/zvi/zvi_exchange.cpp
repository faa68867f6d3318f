// Send-and-wait, answer takes and push takes of the transport interface.
#include <cstring>

#include "support/thread/sleep.h"
#include "transport/queue/cmd_queue.h"
#include "transport/queue/push_packet.h"
#include "transport/connection/qrx_socket.h"
#include "transport/zvi/zvi_api.h"
#include "transport/zvi/zvi_errors.h"
#include "transport/zvi/zvi_log.h"
#include "transport/zvi/zvi_state.h"

namespace {

std::uint32_t QueueTimeout(int timeoutMs) {
    // -2 is the default; any other negative value waits without a practical limit, as a u32 does.
    return static_cast<std::uint32_t>(EffectiveTimeout(timeoutMs));
}

int ReportExit(int r) { return r == kZviExitFlag ? kZviReceiveFailed : r; }

// funcNo -1: the request goes onto the push queue as if the server had pushed it.
int LoopBack(int conn, CQrxSocket* c, const char* request, char* answer, std::uint32_t* stopFlag,
             int timeoutMs) {
    const ZviState& z = Zvi();
    if (answer != nullptr) answer[0] = '\0';
    if (z.param.pushSwitch == 0 || z.pushQueue == nullptr || request == nullptr) return kZviOk;
    char element[push_packet::kMaxElement];
    const std::uint32_t len = push_packet::Build(
        element, request, static_cast<std::uint32_t>(::strnlen(request, push_packet::kMaxText)), conn);
    return z.pushQueue->Push(0, element, static_cast<int>(len), stopFlag, c->GetNotReadyFlag(),
                             QueueTimeout(timeoutMs));
}

}  // namespace

int ZVI_SendToServer_MDV3N(int conn, int funcNo, const char* request, char* answer, std::uint32_t* stopFlag,
                           int timeoutMs) {
    int code = 0;
    CQrxSocket* c = FindConnection(conn, &code);
    if (code == kZviBadConnection) return code;
    if (c == nullptr || c->GetAnswerQueue() == nullptr) return kZviFailed;
    if (funcNo == -1) return LoopBack(conn, c, request, answer, stopFlag, timeoutMs);
    if (request == nullptr || answer == nullptr) return kZviBadArgument;

    CCmdQueue* q = c->GetAnswerQueue();
    bool sent = false;
    if (funcNo != 0 || q->GetCount() == 0) {
        if (funcNo != 0) q->Clear();  // late answers of an earlier request are gone
        const int r = ZVI_Send_MDV3N(conn, request);
        if (r != kZviOk) return r;
        sent = true;
    }
    for (;;) {
        if (!sent && q->GetCount() == 0) {
            // A continuation whose queued records are used up: its own request goes out now.
            const int r = ZVI_Send_MDV3N(conn, request);
            if (r != kZviOk) return r;
            sent = true;
        }
        std::uint32_t tag = 0;
        std::uint32_t len = 0;
        const int r =
            q->PopRecord(&tag, answer, &len, stopFlag, c->GetNotReadyFlag(), QueueTimeout(timeoutMs));
        if (r != kZviOk) return ReportExit(r);
        if (c->CheckAnswerSeq(answer)) return kZviOk;
        WriteTransportLog(0, "[%d]丢弃一个序号不对的应答包[%s]", conn, answer);
    }
}

int ZVI_SendToServerEx_MDV3N(int conn, int funcNo, const char* request, char* answer, std::uint32_t* stopFlag,
                             int timeoutMs, ZVICommKeyCallback fn) {
    if (fn == nullptr) return ZVI_SendToServer_MDV3N(conn, funcNo, request, answer, stopFlag, timeoutMs);
    int code = 0;
    CQrxSocket* c = FindConnection(conn, &code);
    if (code == kZviBadConnection) return code;
    if (c == nullptr || c->GetAnswerQueue() == nullptr) return kZviFailed;
    c->SetCommKeyCallback(const_cast<char*>(request), fn);
    const int r = ZVI_SendToServer_MDV3N(conn, funcNo, request, answer, stopFlag, timeoutMs);
    c->SetCommKeyCallback(nullptr, nullptr);
    return r;
}

int ZVI_ReceiveAnswer_MDV3N(int conn, char* buf, std::uint32_t* len, std::uint32_t* stopFlag, int timeoutMs) {
    int code = 0;
    CQrxSocket* c = FindConnection(conn, &code);
    if (c == nullptr) return code;
    if (c->GetStatus() != kZviReady) return kZviNotReady;
    CCmdQueue* q = c->GetAnswerQueue();
    if (q == nullptr) return kZviFailed;
    if (buf == nullptr || len == nullptr) return kZviBadArgument;
    std::uint32_t tag = 0;
    const int r = Zvi().param.answerRecordMode != 0
                      ? q->PopRecord(&tag, buf, len, stopFlag, c->GetNotReadyFlag(), QueueTimeout(timeoutMs))
                      : q->Pop(&tag, buf, len, stopFlag, c->GetNotReadyFlag(), QueueTimeout(timeoutMs));
    return ReportExit(r);
}

int ZVI_GetAnswerCount_MDV3N(int conn) {
    int code = 0;
    CQrxSocket* c = FindConnection(conn, &code);
    if (code == kZviBadConnection) return code;
    if (c == nullptr || c->GetStatus() != kZviReady || c->GetAnswerQueue() == nullptr) return 0;
    return c->GetAnswerQueue()->GetCount();
}

int ZVI_ReceivePushData_MDV3N(int* conn, char* buf, std::uint32_t* len, std::uint32_t* stopFlag,
                              int timeoutMs) {
    const ZviState& z = Zvi();
    if (z.pushQueue == nullptr) return kZviFailed;
    if (z.param.pOnReadPushData != nullptr) {
        SleepMs(10);  // keeps a caller that loops on this call from spinning
        return kZviPushByCallback;
    }
    if (conn == nullptr || buf == nullptr || len == nullptr) return kZviBadArgument;
    std::uint32_t tag = 0;
    std::uint32_t elementLen = 0;
    const int r = z.pushQueue->Pop(&tag, buf, &elementLen, stopFlag, nullptr, QueueTimeout(timeoutMs));
    if (r != kZviOk) return ReportExit(r);
    std::uint32_t textLen = 0;
    std::int32_t from = 0;
    push_packet::Parse(buf, elementLen, &textLen, &from);
    buf[textLen] = '\0';
    *len = textLen;
    *conn = from;
    return kZviOk;
}

int ZVI_GetPushCount_MDV3N() {
    const ZviState& z = Zvi();
    if (!z.initialised || z.pushQueue == nullptr || z.param.pOnReadPushData != nullptr) return 0;
    return z.pushQueue->GetCount();
}
