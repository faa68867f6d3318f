// Transport binding: the texts of the API core's codes and the failure lines of the transport
// calls.
#include "mdapi/binding/md_binding.h"
#include "mdapi/binding/md_binding_state.h"
#include "support/log/apilog.h"
#include "support/util/safe_string.h"
#include "transport/zvi/zvi_api.h"

namespace {

struct SApiErrorRow {
    int code;
    const char* text;
};

// clang-format off
const SApiErrorRow kApiErrors[] = {
    {kMdErrCustomerCheck, "[ZVF]客户号校验失败."},
    {kMdErrSubscribe, "[ZVF]订阅行情失败."},
    {kMdErrUnsubscribe, "[ZVF]注销行情失败."},
    {kMdErrTooMany, "[ZVF]订阅行情个数超限."},
    {kMdErrFlowControl, "[ZVF]超出流控."},
};
// clang-format on

}  // namespace

int GetApiErrorText(int code, char* buf, int size) {
    if (buf == nullptr || size < 1) return code;
    for (const SApiErrorRow& row : kApiErrors) {
        if (row.code == code) {
            SafeCopy(buf, row.text, static_cast<std::size_t>(size - 1));
            return code;
        }
    }
    ZVI_GetErrorMsg_MDV3N(code, buf, size);
    buf[size - 1] = '\0';
    return code;
}

void MdLogError(const char* name, int code) {
    char text[1024];
    GetApiErrorText(code, text, sizeof(text));
    g_APILog.WriteLog(0, "%s error:%s\n", name, text);
}

void MdLogConnError(int conn, const char* name, int code) {
    char text[1024];
    GetApiErrorText(code, text, sizeof(text));
    g_APILog.WriteLog(0, "[%d]%s error:%s\n", conn, name, text);
}
