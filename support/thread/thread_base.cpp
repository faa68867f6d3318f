#include "support/thread/thread_base.h"

#include <cstring>

#include "support/util/safe_string.h"

namespace {

// Waits up to ms (kInfinite: no limit) for flag, blocking on ev. Without an
// event (its creation failed) it falls back to 100 ms sleeps.
bool WaitFlag(const std::atomic<bool>& flag, plat::Event* ev, uint32_t ms) {
  if (flag.load(std::memory_order_acquire)) return true;
  if (ev != nullptr) {
    plat::EventWait(ev, ms);
    return flag.load(std::memory_order_acquire);
  }
  const uint64_t start = plat::TickMs();
  while (!flag.load(std::memory_order_acquire)) {
    if (ms != plat::kInfinite && plat::TickMs() - start >= ms) break;
    plat::SleepMs(100);
  }
  return flag.load(std::memory_order_acquire);
}

// The CThreadBase whose ThreadProc runs on this thread, so that Stop can tell
// a thread stopping itself without reading the handle the controller writes.
thread_local CThreadBase* t_current = nullptr;

uint32_t SecondsToMs(int seconds) {
  if (seconds < 0) return plat::kInfinite;
  uint64_t ms = static_cast<uint64_t>(seconds) * 1000u;
  return ms >= plat::kInfinite ? plat::kInfinite - 1 : static_cast<uint32_t>(ms);
}

}  // namespace

CThreadBase::CThreadBase(const char* name)
    : m_stop(false),
      m_handle(nullptr),
      m_threadId(0),
      m_started(false),
      m_name{},
      m_exited(false),
      m_exitEvent(plat::EventCreate(true, false)),
      m_stopEvent(plat::EventCreate(true, false)) {
  CopyBounded(m_name, name, sizeof(m_name));
}

CThreadBase::~CThreadBase() {
  Stop();
  plat::ThreadClose(m_handle);  // detaches only when Stop ran on this thread
  plat::EventDestroy(m_exitEvent);
  plat::EventDestroy(m_stopEvent);
}

bool CThreadBase::Init() { return true; }

void CThreadBase::Exit() {}

bool CThreadBase::Start() {
  if (m_started) return false;
  m_handle = plat::ThreadCreate(&CThreadBase::ThreadProc, this, &m_threadId);
  m_started = m_handle != nullptr;
  return m_started;
}

unsigned CThreadBase::ThreadProc(void* arg) {
  CThreadBase* self = static_cast<CThreadBase*>(arg);
  t_current = self;
  plat::SetCurrentThreadName(self->m_name);
  // An exception must not end the process from a worker thread; the thread
  // ends as if Run had returned.
  try {
    if (self->Init()) self->Run();
  } catch (...) {
  }
  try {
    self->Exit();
  } catch (...) {
  }
  self->m_exited.store(true, std::memory_order_release);
  plat::EventSet(self->m_exitEvent);
  return 0;
}

void CThreadBase::Stop() {
  RequestStop();
  if (t_current == this) return;  // a thread never joins itself
  if (m_handle != nullptr && plat::ThreadJoinable(m_handle)) Join();
}

void CThreadBase::Join() {
  if (m_handle != nullptr && t_current != this) plat::ThreadJoin(m_handle);
}

bool CThreadBase::WaitExit(int seconds) {
  if (!m_started) return true;
  if (seconds == 0) return IsExited();
  return WaitFlag(m_exited, m_exitEvent, SecondsToMs(seconds));
}

void CThreadBase::RequestStop() {
  m_stop.store(true, std::memory_order_release);
  plat::EventSet(m_stopEvent);
  OnStopRequested();
}

void CThreadBase::SleepSeconds(int seconds) {
  if (seconds <= 0) return;
  WaitFlag(m_stop, m_stopEvent, SecondsToMs(seconds));
}

bool CThreadBase::SleepMsOrStop(uint32_t ms) {
  if (ms == 0) return IsStopRequested();
  return WaitFlag(m_stop, m_stopEvent, ms >= plat::kInfinite ? plat::kInfinite - 1 : ms);
}

CThreadBase* CThreadBase::Current() { return t_current; }

uint32_t CThreadBase::GetCurrentThread() { return plat::CurrentThreadId(); }
