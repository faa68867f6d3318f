// Transport binding: the request gate (a request line goes out only under the user who logged in
// on its connection) and the receipt of pushed lines with their level-3 log lines.
#include <cstring>
#include <string_view>

#include "mdapi/binding/md_binding.h"
#include "mdapi/binding/md_binding_state.h"
#include "mdapi/data/text_fields.h"
#include "mdapi/protocol/line_protocol.h"
#include "support/log/apilog.h"
#include "support/log/apilog_batch.h"
#include "support/strings/slist.h"
#include "support/util/safe_string.h"
#include "transport/zvi/zvi_api.h"
#include "transport/zvi/zvi_errors.h"

// Splits line, checks field 6 against the connection's customer number and re-joins it into
// joined (kMdLineBufSize bytes). Returns 0 or -3001.
int MdGateLine(int conn, const char* line, CSList* items, char* joined) {
    items->Split(line, '|');
    const char* user = items->GetAt(mdproto::kFieldUser);
    const char* cust = MdIsConnIndex(conn) ? g_CustomerNo[conn] : "";
    if (std::strcmp(user, cust) != 0) return kMdErrCustomerCheck;
    items->GetBuff(joined, kMdLineBufSize, false);
    return 0;
}

int CheckAndSend(int conn, const char* line, char* answer, int answerSize, int timeoutMs) {
    CSList items;
    char joined[kMdLineBufSize];
    int rc = MdGateLine(conn, line, &items, joined);
    if (rc != 0) return rc;
    // Saturating: a number beyond int must not wrap onto another function number.
    int funcNo = ParseInt(items.GetAt(mdproto::kFieldFunction));
    char full[8193];
    full[0] = '\0';
    rc = ZVI_SendToServer_MDV3N(conn, funcNo, joined, full, nullptr, timeoutMs);
    full[sizeof(full) - 1] = '\0';
    if (answer != nullptr && answerSize > 0) {
        // A failed exchange hands back no half answer.
        if (rc == 0) {
            SafeCopy(answer, full, static_cast<std::size_t>(answerSize - 1));
        } else {
            answer[0] = '\0';
        }
    }
    return rc;
}

int MdSendToServer(int conn, const char* request, char* answer, int answerSize) {
    g_APILog.WriteLog(3, "[%d]%s", conn, request != nullptr ? request : "");
    int rc = CheckAndSend(conn, request, answer, answerSize, -2);
    if (rc != 0) {
        MdLogConnError(conn, "ZVI_SendToServer_MDV3N", rc);
        return rc;
    }
    g_APILog.WriteLog(3, "[%d]%s", conn, answer != nullptr ? answer : "");
    return rc;
}

int MdReceivePushData(int* conn, char* buf, std::uint32_t* len, std::uint32_t* stopFlag, int timeoutMs,
                      CAPILogBatch* batch) {
    int rc = ZVI_ReceivePushData_MDV3N(conn, buf, len, stopFlag, timeoutMs);
    if (rc == kZviTimeout || rc == kZviStopFlag) return rc;  // the caller's own stop is no error
    int c = conn != nullptr ? *conn : -1;
    if (rc != 0) {
        MdLogConnError(c, "ZVI_ReceivePushData_MDV3N", rc);
        return rc;
    }
    if (buf != nullptr && len != nullptr && g_APILog.IsLevelEnabled(3))
        MdLogPushLines(c, buf, *len, kMdLineBufSize, batch);
    return rc;
}

int MdLogPushLines(int conn, const char* buf, std::uint32_t len, std::size_t bufSize, CAPILogBatch* batch) {
    if (buf == nullptr) return 0;
    // The walk never leaves the buffer, whatever length was reported.
    const std::size_t total = len < bufSize ? len : bufSize;
    std::size_t pos = 0;
    int lines = 0;
    // Without a batch: taken in groups, each written with one record write and one header write.
    std::string_view group[CAPILog::kBatchLines];
    std::size_t grouped = 0;
    while (pos < total && buf[pos] != '\0') {
        const void* nul = std::memchr(buf + pos, '\0', total - pos);
        const std::size_t n = nul != nullptr ? static_cast<const char*>(nul) - (buf + pos) : total - pos;
        const std::string_view line(buf + pos, n);
        if (batch != nullptr) {
            batch->Add(conn, line);
        } else {
            group[grouped++] = line;
            if (grouped == CAPILog::kBatchLines) {
                g_APILog.WriteConnLines(3, conn, group, grouped);
                grouped = 0;
            }
        }
        ++lines;
        pos += n + 1;
    }
    if (grouped > 0) g_APILog.WriteConnLines(3, conn, group, grouped);
    return lines;
}
