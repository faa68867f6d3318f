// CMdRtnThread: the event thread, the one process-wide consumer of the event queue (RtnQueue).
//
// It turns what the fronts push and what happens to a link into callbacks: market-data and
// for-quote lines (16001, from the TCP and the UDP receive threads) become SZVFMarketDataField
// or SZVFQuoteDataField records, pass the data manager's acceptance and reach
// OnRtnDepthMarketData / OnRtnQuoteData; the end of a link (a lost link or the server's closing
// push, both posted as pending flags of the instance manager, taken before every pop; a 16007
// message found on the queue is taken as a lost link too) and a disconnecting notice (16006) close
// the instance's connection, end its session, set state 6, empty its market tables, call
// OnFrontDisconnected and hand the instance back to front selection.
//
// Order at the end of a link: the disconnect is handled before the next message, and every
// pushed line of the instance that is handled after it (still queued, or still on its way from
// the transport) belongs to the lost session and is dropped, counted in the API log, until a
// login opens a new session (state 4). So OnFrontDisconnected comes at once after the callback
// in progress, no quote of the dead session follows it, and the depth table stays empty until
// the new session's data.
//
// Thread-safety: the members belong to the thread. Each message is handled under a hold of
// its instance (CMdInstanceRef), so Release waits for the callback in progress. The hold is
// kept from one message to the next of the same instance while the next one is already
// queued (a pop under a hold never waits), and given up when that pop finds nothing (before
// the pop that waits), on another instance's message and as soon as the instance is being
// released:
// a Release never waits for more than the callback in progress, and no callback of its
// instance starts once it has begun.
#pragma once

#include <cstdint>

#include "mdapi/mgr/md_instance_ref.h"
#include "mdapi/msg/msg_field.h"
#include "mdapi/threads/md_market_line.h"
#include "support/queue/ref_ptr.h"
#include "support/strings/slist.h"
#include "support/thread/thread_base.h"

class CMdApiMgr;
class CMdApiImpl;
class CMdDataMgr;
struct SMdInstanceInfoField;

// Reasons handed to OnFrontDisconnected.
constexpr int kMdDisconnectLinkLost = 0x1001;
constexpr int kMdDisconnectNotice = 0x2004;

class CMdRtnThread : public CThreadBase {
  public:
    explicit CMdRtnThread(CMdApiMgr* owner);
    ~CMdRtnThread() override;

    void Run() override;

    // Handles one message of RtnQueue (the thread's own part of its loop) and gives its hold
    // back. Public so that tests can drive it without a running thread; not for concurrent use
    // with Run.
    void HandleMessage(const SZVFMsgField& msg);

  protected:
    // Wakes the Pop on RtnQueue, so that a stop ends the blocked wait at once.
    void OnStopRequested() override;

  private:
    // HandleMessage without giving the hold back (see the header comment).
    void Handle(const SZVFMsgField& msg);
    // Types 16001, 16007 and 16006 for the instance held by `impl`.
    void OnMarketLine(CMdApiImpl* impl, CMdDataMgr* dm, const SZVFMsgField& msg);
    void OnLinkLost(CMdApiImpl* impl, CMdDataMgr* dm, const SZVFMsgField& msg);
    void OnNotice(CMdApiImpl* impl, CMdDataMgr* dm, const SZVFMsgField& msg);
    // The common disconnect road; false (nothing done) when the state is 6 already.
    bool Disconnect(CMdApiImpl* impl, CMdDataMgr* dm, const SZVFMsgField& msg, int reason);
    // The link-lost events posted to the instance manager.
    void DrainPendingLinkLost();
    // A pushed line that arrived after its session ended: dropped and counted.
    void DropLostSessionLine(int poolId, CMdDataMgr* dm);

    CMdApiMgr* const owner_;
    CMdInstanceRef hold_;                   // hold on the instance of the last message, or none (thread only)
    uint32_t holdSerial_ = 0;               // that instance's serial while hold_ is set (thread only)
    CRefPtr<CMdDataMgr> dataMgr_;           // current instance's data manager (thread only)
    SMdInstanceInfoField* info_ = nullptr;  // current instance's information block (thread only)
    MdLineFields line_;                     // the market-data line's fields, in place (thread only)
    CSList fields_;                         // a notice's split line, reused (thread only)
};
