// The send-and-answer seam (see line_sender.h).
#include "mdapi/protocol/line_sender.h"

#include <atomic>
#include <cstring>

#include "mdapi/protocol/line_reader.h"
#include "support/log/apilog.h"
#include "support/strings/slist.h"
#include "support/util/safe_string.h"
#include "transport/zvi/zvi_api.h"

namespace {

constexpr int kBadArgument = -14;    // the transport's code for a bad argument
constexpr int kDefaultTimeout = -2;  // the transport's default time-out
constexpr int kErrorTextSize = 1024;

std::atomic<MdLineSendFn> g_Sender{&MdSendLineDirect};

}  // namespace

MdLineSendFn MdSetLineSender(MdLineSendFn fn) {
    return g_Sender.exchange(fn != nullptr ? fn : &MdSendLineDirect, std::memory_order_acq_rel);
}

int MdSendLine(int conn, const char* request, char* answer, int answerSize) {
    if (request == nullptr || answer == nullptr || answerSize < 1) return kBadArgument;
    answer[0] = '\0';
    return g_Sender.load(std::memory_order_acquire)(conn, request, answer, answerSize);
}

int MdSendLineDirect(int conn, const char* request, char* answer, int answerSize) {
    if (request == nullptr || answer == nullptr || answerSize < 1) return kBadArgument;
    answer[0] = '\0';
    g_APILog.WriteLog(3, "[%d]%s", conn, request);
    // Split and join so that the line leaves with one blank in each empty field, as every
    // request of the API core does.
    CSList fields;
    fields.Split(request, '|');
    char joined[mdproto::kJoinBufferSize];
    fields.GetBuff(joined, sizeof(joined), false);
    char reply[mdproto::kTransportAnswerSize];
    reply[0] = '\0';
    const int rc =
        ZVI_SendToServer_MDV3N(conn, mdproto::FunctionOf(fields), joined, reply, nullptr, kDefaultTimeout);
    if (rc != 0) {
        char text[kErrorTextSize];
        ZVI_GetErrorMsg_MDV3N(rc, text, sizeof(text));
        g_APILog.WriteLog(0, "[%d]ZVI_SendToServer_MDV3N error:%s\n", conn, text);
        return rc;
    }
    reply[sizeof(reply) - 1] = '\0';
    SafeCopy(answer, reply, static_cast<size_t>(answerSize - 1));
    g_APILog.WriteLog(3, "[%d]%s", conn, answer);
    return 0;
}
