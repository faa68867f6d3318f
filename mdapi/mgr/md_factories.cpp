// Bodies of the plug points declared in md_factories.h.
//
// SEAM: each function below is where a part built later is wired in. Until then it gives the
// neutral answer noted at it, so that the instance manager and the API instance run and can be
// tested on their own.
#include "mdapi/mgr/md_factories.h"

#include <memory>
#include <new>
#include <utility>

#include "mdapi/binding/md_binding.h"
#include "mdapi/ext/yor_md_api_impl.h"
#include "mdapi/threads/md_conn_thread.h"
#include "mdapi/threads/md_recv_tcp_thread.h"
#include "mdapi/threads/md_req_trade_thread.h"
#include "mdapi/threads/md_rsp_trade_thread.h"
#include "mdapi/threads/md_rtn_thread.h"
#include "mdapi/threads/md_udp_host.h"
#include "udp/udp_recv_thread.h"

namespace {

// The transport binding (mdapi/binding/md_binding.h).
const char* BindingIPv6Text() { return g_IPv6Text; }

const SMdTransportOps kBindingOps = {MdInitSystem, MdCleanUp,          MdStartConnect, MdStopConnect,
                                     MdClose,      MdGetConnectStatus, BindingIPv6Text};

}  // namespace

const SMdTransportOps* MdDefaultTransportOps() { return &kBindingOps; }

CThreadBase* MdNewWorkerThread(int index, CMdApiMgr* mgr) {
    switch (index) {
        case kMdWorkerConn:
            return new (std::nothrow) CMdReqConnThread(mgr);
        case kMdWorkerRequest:
            return new (std::nothrow) CMdReqTradeThread(mgr);
        case kMdWorkerReply:
            return new (std::nothrow) CMdRspTradeThread(mgr);
        case kMdWorkerRecvTcp:
            return new (std::nothrow) CMdRecvTcpThread(mgr);
        case kMdWorkerEvent:
            return new (std::nothrow) CMdRtnThread(mgr);
        default:
            return nullptr;
    }
}

CThreadBase* MdNewUdpThread(CMdApiImpl* owner) {
    std::unique_ptr<IUdpFeedHost> host = MdNewUdpHost(owner);
    if (host == nullptr) return nullptr;
    return new (std::nothrow) CMdRecvUdpThread(std::move(host));
}

ZorvantaAPI::CZVYorMdApi* MdNewExtApi(CMdApiImpl* owner) { return new (std::nothrow) CYorMdApiImpl(owner); }

// The interface has no virtual destructor: the object is deleted as the type made above.
void MdDeleteExtApi(ZorvantaAPI::CZVYorMdApi* ext) { delete static_cast<CYorMdApiImpl*>(ext); }
