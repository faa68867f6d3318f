// CPushThread: the optional process-wide thread that hands pushed data to the caller's
// pOnReadPushData instead of leaving it in the push queue for ZVI_ReceivePushData_MDV3N. Made by the
// first ZVI_Start_MDV3N / ZVI_Start_PushThread_MDV3N when the push switch is on and the callback is
// set; deleted at clean-up.
//
// Thread-safety: StopAndWait and the destructor are called by the controlling thread; the two flags
// are written with SetFlag (waking the thread's waits) and read by the thread.
#pragma once

#include <cstdint>

#include "support/thread/thread_base.h"

class CPushThread : public CThreadBase {
  public:
    CPushThread();
    ~CPushThread() override;  // sets both flags, then stops and joins

    // Sets the stop request and the take-stop flag, then waits up to 2 s for the thread to end
    // ("stop %s timeout" logged when it does not).
    void StopAndWait();

    void Run() override;

  private:
    std::uint32_t m_nStopRequest;  // set by the controller
    std::uint32_t m_nTakeStop;     // the stop flag of the push-queue takes
    char m_buffer[8192];           // thread only
};
