// The exported static functions of CMdApi and CZVYorMdApi.
#include <atomic>

#include "mdapi/calllog/md_log.h"
#include "mdapi/md_api_impl.h"
#include "zvmdapi/mdapi.h"
#include "mdapi/mgr/md_api_mgr.h"

namespace ZorvantaAPI {

CMdApi* CMdApi::CreateMdApi(const char* flowPath, bool flag1, bool flag2) {
    CMdLog::CreateMdApi_Log(flowPath, flag1, flag2);
    try {
        return CMdApiMgr::GetInstance()->CreateInstance(flowPath, flag1, flag2);
    } catch (...) {
        // The creation handles its own failures; this only keeps an exception inside the library.
        return nullptr;
    }
}

const char* CMdApi::GetApiVersion() { return CMdApiMgr::GetInstance()->GetVersionText(); }

int CZVYorMdApi::SetLogLevel(int level) {
    g_LogLevel.store(level, std::memory_order_release);
    return 0;
}

}  // namespace ZorvantaAPI
