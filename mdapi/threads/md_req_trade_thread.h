// CMdReqTradeThread: the request thread, the one process-wide consumer of ReqTradeQueue
// (queue 1) and the only producer on RspTradeQueue (queue 2).
//
// It sends the queued request lines of every instance, one message at a time in queue order,
// on that instance's connection (transport binding), waits for each answer, and posts the
// message with the answer and a reply status for the reply thread:
//  - subscription lines (54591..54598): every line is sent (cut to 1,023 characters); only the
//    answer to the line marked last is evaluated; its rows are fetched with continuation
//    requests into the family's answer set, the family's sets are reconciled, and one message
//    per request is posted;
//  - a login (6011) opens the connection with the login line (MdOpenDual) and runs the
//    synchronisation queries; a refusal, a failed open or a failed synchronisation is posted
//    with a non-zero code (the connection closed first); an open that failed because the front
//    did not answer also ends the link as a lost link (RtnQueue), whose new selection moves past
//    that front;
//  - a logout (6061) is posted unchanged (the reply thread closes the connection).
// It never changes the login state: the reply thread does.
//
// Thread-safety: the members belong to the thread. A message is handled under a hold of its
// instance (CMdInstanceRef); no lock is held across a send.
#pragma once

#include "mdapi/msg/msg_field.h"
#include "support/queue/ref_ptr.h"
#include "support/strings/slist.h"
#include "support/thread/thread_base.h"

class CMdApiMgr;
class CMdApiImpl;
class CMdDataMgr;

class CMdReqTradeThread : public CThreadBase {
  public:
    explicit CMdReqTradeThread(CMdApiMgr* owner);
    ~CMdReqTradeThread() override;

    void Run() override;

    // Handles one message of ReqTradeQueue. Public for tests that drive the thread's part
    // without the loop; not for concurrent use with Run.
    void HandleMessage(const SZVFMsgField& msg);

    // The synchronisation after an accepted login on a message whose Text holds the login
    // answer: the answer text, the front query and, when it does not settle it, the other
    // queries; posts only a failure (code 1 and the query's text, the connection closed
    // first). Returns 0 when synchronised, 1 when a query failed. Nothing in the library
    // calls it; the login road runs the same steps.
    int SyncAfterLogin(SZVFMsgField* message);

  protected:
    // Wakes the Pop on ReqTradeQueue, so that a stop ends the blocked wait at once.
    void OnStopRequested() override;

  private:
    void OnSubscription(CMdApiImpl* impl, CMdDataMgr* dm);
    void OnLogin(CMdApiImpl* impl, CMdDataMgr* dm);
    // The answer text, then MdRunLoginSync (mdapi/data/login_sync.h) with the answer's trading
    // day and login time. 0 synchronised; else 1 with RspInfo set to the failed query's text.
    int Synchronise(CMdDataMgr* dm, CSList& answer);
    // Posts the work message on RspTradeQueue, waiting the producers' time; a message that
    // still finds no room is logged at level 0 and dropped.
    void Post(int conn);
    // After a login whose front did not answer: the front is noted as unanswered and a lost link
    // of the message's instance goes on RtnQueue (waiting at most kMsgPushWaitMs; logged when
    // full).
    void EndUnansweredLink(CMdDataMgr* dm, int conn);

    CMdApiMgr* const owner_;
    CRefPtr<CMdDataMgr> dataMgr_;  // current instance's data manager (thread only)
    SZVFMsgField work_;            // message being handled (thread only)
    CSList answer_;                // split answers (thread only)
    CSList parts_;                 // a row's item split at ',' or '$' (thread only)
    CSList subParts_;              // a part split at ';' or ',' (thread only)
};
