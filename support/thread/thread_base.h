// CThreadBase: base of every worker thread of the library. It owns one OS
// thread and runs Init, Run (only when Init returned true) and Exit on it, in
// this order, then marks the object exited.
//
// Thread-safety: Start, Stop, Join, WaitExit and the destructor are called by
// one controlling thread per object. The stop flag (written by the controller,
// read by Run) and the exited flag (written by the worker) are atomic.
//
// Rule for derived classes: a derived class whose Run uses its own members
// must call Stop() in its own destructor. The base destructor also stops the
// thread, but by then the derived members are gone and Run would run on a
// half-destroyed object.
//
//   class CMyThread : public CThreadBase {
//    public:
//     CMyThread() : CThreadBase("CMyThread") {}
//     ~CMyThread() override { Stop(); }
//     void Run() override { while (!IsStopRequested()) { ... bounded wait ... } }
//   };
//
// A Run that blocks without a time-out overrides OnStopRequested to end its
// wait; the derived destructor's Stop() then still reaches the override.
#ifndef ZV_SUPPORT_THREAD_THREAD_BASE_H
#define ZV_SUPPORT_THREAD_THREAD_BASE_H

#include <atomic>
#include <cstdint>

#include "support/platform/platform.h"

class CThreadBase {
 public:
  // name: at most 31 characters are kept (the OS shows the first 15).
  explicit CThreadBase(const char* name);
  // Stops (sets the flag and joins a thread that is still joinable), then
  // frees the thread handle.
  virtual ~CThreadBase();
  CThreadBase(const CThreadBase&) = delete;
  CThreadBase& operator=(const CThreadBase&) = delete;

  // Runs first on the new thread; Run runs only when it returns true.
  virtual bool Init();
  // The thread's loop; returns when IsStopRequested() or on its own end.
  virtual void Run() = 0;
  // Runs last on the thread, whatever Init returned.
  virtual void Exit();

  // Creates and starts the thread. False when already started once (a
  // thread object runs at most once) or when the OS refused the thread.
  bool Start();
  // Sets the stop flag, then joins the thread when it is joinable (also
  // after it has exited, so that it is reaped). Called on the thread itself
  // it only sets the flag: a thread never joins itself.
  void Stop();
  // Waits without a time-out for the thread to end (no-op when not started,
  // already joined, or called on the thread itself).
  void Join();
  // Waits for the thread to end: seconds > 0 at most that long, < 0 without
  // limit, 0 not at all. True at once when never started; else the exited flag.
  bool WaitExit(int seconds);
  // Sets the stop flag only (then calls OnStopRequested).
  void RequestStop();
  // Sleeps up to seconds, returning early when the stop flag is set.
  void SleepSeconds(int seconds);
  // Sleeps up to ms milliseconds, returning early when the stop flag is set;
  // true when it is set.
  bool SleepMsOrStop(uint32_t ms);
  // The CThreadBase whose Run is executing on the calling thread; null on any
  // other thread.
  static CThreadBase* Current();

  bool IsStopRequested() const { return m_stop.load(std::memory_order_acquire); }
  bool IsExited() const { return m_exited.load(std::memory_order_acquire); }
  bool IsStarted() const { return m_started; }
  uint32_t GetThreadId() const { return m_threadId; }
  plat::Thread* GetHandle() const { return m_handle; }
  const char* GetName() const { return m_name; }
  // Id of the calling thread (the Win32 pseudo-handle's counterpart).
  static uint32_t GetCurrentThread();

 protected:
  // Called by RequestStop (so also by Stop) after the stop flag is set, on
  // the stopping thread: a derived thread that blocks in a wait of its own
  // (a queue, a socket) overrides it to end that wait at once, so that its
  // wait needs no short time-out to notice a stop. Must not block. The stop
  // of the base destructor reaches only this no-op (the derived part is gone).
  virtual void OnStopRequested() {}

 private:
  static unsigned ThreadProc(void* arg);

  std::atomic<bool> m_stop;    // written by the controller (or the thread itself)
  plat::Thread* m_handle;      // controller only; null until Start succeeded
  uint32_t m_threadId;         // controller only; 0 before Start
  bool m_started;              // controller only; never cleared
  char m_name[32];             // fixed after construction
  std::atomic<bool> m_exited;  // written by the worker after Exit
  plat::Event* m_exitEvent;    // manual-reset, set with m_exited; may be null
  plat::Event* m_stopEvent;    // manual-reset, set with m_stop; may be null
};

#endif  // ZV_SUPPORT_THREAD_THREAD_BASE_H
