// Plug points of the instance manager and the API instance for the parts that are built on top
// of them: the client transport binding, the five shared worker threads, the UDP receive
// thread and the extension object. Each has one function here; md_factories.cpp holds their
// bodies, which are the only place to change when such a part is wired in.
//
// Thread-safety: the factory functions are called under the manager's lifecycle lock (worker
// threads, transport) or by the owning instance (UDP thread, extension object).
#pragma once

#include <cstdint>

#include "zvmdapi/mdapi.h"

class CThreadBase;
class CMdApiMgr;
class CMdApiImpl;

// Transport status callback: (connection number, old status, new status).
using MdStatusCallback = void (*)(int conn, int oldStatus, int newStatus);

// What the API core needs of the client transport, through the transport binding. Results are
// 0 or a negative transport code unless said otherwise. Every member is set.
struct SMdTransportOps {
    // Initialises the transport once for 512 connections with the given log level of its own
    // and the status callback.
    int (*InitSystem)(int transportLogLevel, MdStatusCallback onStatus);
    // Cleans the transport up after the last instance.
    int (*CleanUp)();
    // Starts / stops one connection; closes its link.
    int (*StartConnect)(int conn);
    int (*StopConnect)(int conn);
    int (*Close)(int conn);
    // The connection's status: 1 stopped, 2 started, 3..5 connected, 6 link lost.
    int (*GetConnectStatus)(int conn);
    // The IPv6 address text the transport reports after InitSystem; empty (or " ") for none.
    const char* (*IPv6Text)();
};

// The transport binding used by default.
const SMdTransportOps* MdDefaultTransportOps();

// Indexes of the shared worker threads, in the order they are created and started.
enum EMdWorker : int {
    kMdWorkerConn = 0,     // CMdReqConnThread: ReqConnQueue, front selection
    kMdWorkerRequest = 1,  // CMdReqTradeThread: ReqTradeQueue, request lines
    kMdWorkerReply = 2,    // CMdRspTradeThread: RspTradeQueue, reply callbacks
    kMdWorkerRecvTcp = 3,  // CMdRecvTcpThread: transport push queue -> RtnQueue
    kMdWorkerEvent = 4,    // CMdRtnThread: RtnQueue, market data and link events
    kMdWorkerCount = 5
};

// Creates (does not start) worker thread `index` for the manager; null when that thread is not
// built (yet) or cannot be made.
using MdWorkerFactory = CThreadBase* (*)(int index, CMdApiMgr* mgr);
CThreadBase* MdNewWorkerThread(int index, CMdApiMgr* mgr);

// Creates (does not start) the UDP receive thread of an instance; null when not built.
CThreadBase* MdNewUdpThread(CMdApiImpl* owner);

// Creates the extension object of an instance (null on failure) and deletes one made here.
ZorvantaAPI::CZVYorMdApi* MdNewExtApi(CMdApiImpl* owner);
void MdDeleteExtApi(ZorvantaAPI::CZVYorMdApi* ext);
