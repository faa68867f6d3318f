// CMdReqConnThread: the shared connection thread. It serves ReqConnQueue (queue 0): for every
// message, whatever its type, it runs front selection (CMdDataMgr::SelectFront) of the
// message's instance, to its end, before it takes the next message.
//
// Thread-safety: created, started and stopped by the instance manager under its lifecycle lock;
// Run is the only consumer of ReqConnQueue. The work message is used by Run only.
#pragma once

#include <cstdint>

#include "mdapi/msg/msg_field.h"
#include "support/thread/thread_base.h"

class CMdApiMgr;

class CMdReqConnThread : public CThreadBase {
  public:
    // mgr: the manager whose queue 0 is served (not owned; outlives the thread).
    explicit CMdReqConnThread(CMdApiMgr* mgr);
    ~CMdReqConnThread() override;
    // Blocks in Pop until a message or a stop (OnStopRequested wakes it); returns once the stop
    // flag is set or the queue is missing.
    void Run() override;

  protected:
    // Wakes the Pop on ReqConnQueue and ends a probe in progress, so that a stop ends the
    // blocked wait at once.
    void OnStopRequested() override;

  private:
    // One message: the instance's data manager is taken under a hold, the hold is given back,
    // then front selection runs (it holds the instance again only for OnFrontConnected).
    void Handle();

    SZVFMsgField msg_;  // Run only
    CMdApiMgr* const mgr_;
    // Set (SetFlag, never cleared) by OnStopRequested; the probe's connect waits read it, so a
    // stop ends a probe in progress instead of waiting for its time-out.
    std::uint32_t probeStop_ = 0;
};
