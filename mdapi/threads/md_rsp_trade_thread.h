// CMdRspTradeThread: the reply thread, the one process-wide consumer of RspTradeQueue
// (queue 2). It turns the results that the request thread posts into the reply callbacks:
// OnRspUserLogin (login state 4 first on success), OnRspUserLogout (state 5 and the connection
// closed first), OnRspError, and the subscription callbacks, either once with the server's
// refusal or once per instrument through the data manager's result notification.
//
// Every reply callback is followed by its trace line (CMdLog), on this thread.
//
// Thread-safety: the members belong to the thread. A message is handled under a hold of its
// instance (CMdInstanceRef).
#pragma once

#include "mdapi/msg/msg_field.h"
#include "support/queue/ref_ptr.h"
#include "support/strings/slist.h"
#include "support/thread/thread_base.h"

class CMdApiMgr;
class CMdApiImpl;
class CMdDataMgr;

class CMdRspTradeThread : public CThreadBase {
  public:
    explicit CMdRspTradeThread(CMdApiMgr* owner);
    ~CMdRspTradeThread() override;

    void Run() override;

    // Handles one message of RspTradeQueue. Public for tests that drive the thread's part
    // without the loop; not for concurrent use with Run.
    void HandleMessage(const SZVFMsgField& msg);

  protected:
    // Wakes the Pop on RspTradeQueue, so that a stop ends the blocked wait at once.
    void OnStopRequested() override;

  private:
    void OnSubscription(CMdApiImpl* impl, CMdDataMgr* dm, const SZVFMsgField& msg);
    void OnLogin(CMdApiImpl* impl, CMdDataMgr* dm, const SZVFMsgField& msg);
    void OnLogout(CMdApiImpl* impl, CMdDataMgr* dm, const SZVFMsgField& msg);

    CMdApiMgr* const owner_;
    CRefPtr<CMdDataMgr> dataMgr_;  // current instance's data manager (thread only)
    SZVFMsgField work_;            // message being handled (thread only)
    CMdReplyInfoField ok_;         // {0, "正确"} for every successful callback (thread only)
    CSList answer_;                // split answer (thread only)
};
