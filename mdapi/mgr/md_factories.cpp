// Bodies of the plug points declared in md_factories.h.
//
// SEAM: each function below is where a part built later is wired in. Until then it gives the
// neutral answer noted at it, so that the instance manager and the API instance run and can be
// tested on their own.
#include "mdapi/mgr/md_factories.h"

#include <new>

namespace {

// SEAM(transport binding): replace these with the binding's MdInitSystem, MdCleanUp,
// MdStartConnect, MdStopConnect, MdClose, MdGetConnectStatus and g_IPv6Text. Until then the
// transport is a stand-in that accepts everything and has no links.
int StubInitSystem(int, MdStatusCallback) { return 0; }
int StubCleanUp() { return 0; }
int StubStartConnect(int) { return 0; }
int StubStopConnect(int) { return 0; }
int StubClose(int) { return 0; }
int StubGetConnectStatus(int) { return 1; }
const char* StubIPv6Text() { return ""; }

const SMdTransportOps kStubOps = {StubInitSystem, StubCleanUp,          StubStartConnect, StubStopConnect,
                                  StubClose,      StubGetConnectStatus, StubIPv6Text};

// SEAM(extension API): stands in for CYorMdApiImpl until it is built; every call refuses.
class CExtApiPlaceholder final : public ZorvantaAPI::CZVYorMdApi {
  public:
    int SubscribeMarketDataEx(ZorvantaAPI::CZVSpecificInstrumentField**, int) override { return -1; }
    int UnSubscribeMarketDataEx(ZorvantaAPI::CZVSpecificInstrumentField**, int) override { return -1; }
    int SubscribeForQuoteRspEx(ZorvantaAPI::CZVSpecificInstrumentField**, int) override { return -1; }
    int UnSubscribeForQuoteRspEx(ZorvantaAPI::CZVSpecificInstrumentField**, int) override { return -1; }
    int ReqZVEMailLogin(CMdEMailLoginField*, int) override { return -1; }
    ~CExtApiPlaceholder() = default;
};

}  // namespace

const SMdTransportOps* MdDefaultTransportOps() { return &kStubOps; }

CThreadBase* MdNewWorkerThread(int index, CMdApiMgr* mgr) {
    // SEAM(worker threads): new CMdReqConnThread(mgr), CMdReqTradeThread(mgr),
    // CMdRspTradeThread(mgr), CMdRecvTcpThread(mgr), CMdRtnThread(mgr) for the indexes
    // kMdWorkerConn .. kMdWorkerEvent (with std::nothrow). Until then no thread runs.
    (void)index;
    (void)mgr;
    return nullptr;
}

CThreadBase* MdNewUdpThread(CMdApiImpl* owner) {
    // SEAM(UDP feed): new (std::nothrow) CMdRecvUdpThread(owner).
    (void)owner;
    return nullptr;
}

ZorvantaAPI::CZVYorMdApi* MdNewExtApi(CMdApiImpl* owner) {
    // SEAM(extension API): new (std::nothrow) CYorMdApiImpl(owner), and delete it as such below.
    (void)owner;
    return new (std::nothrow) CExtApiPlaceholder();
}

void MdDeleteExtApi(ZorvantaAPI::CZVYorMdApi* ext) { delete static_cast<CExtApiPlaceholder*>(ext); }
