// CGEvent: an unnamed event with waits in milliseconds (the wake-up of the
// transport's receive thread).
//
// Thread-safe; not copyable. Auto-reset (manualReset false): each Set releases
// one waiter (two Sets while two threads wait release both) and, while nobody
// waits unreleased, leaves one signal pending. Manual-reset: Set releases
// every waiter until Reset. A wait of 0xFFFFFFFF is infinite.
#ifndef ZV_SUPPORT_SYNC_GEVENT_H
#define ZV_SUPPORT_SYNC_GEVENT_H

#include "support/platform/platform.h"

class CGEvent {
 public:
  // Note the order: the initial state first. A failed creation prints
  // "Constructor CEvent::CEvent() failed" and leaves the object without an
  // event; every operation then returns false.
  CGEvent(bool initialState, bool manualReset);
  virtual ~CGEvent();
  CGEvent(const CGEvent&) = delete;
  CGEvent& operator=(const CGEvent&) = delete;

  bool Set();    // true when done
  bool Reset();  // true when done
  // True only when signalled within ms.
  bool Wait(unsigned ms);
  bool TryWait() { return Wait(0); }
  // Threads in Wait of an auto-reset event that no Set has released yet (a
  // snapshot for tests).
  unsigned Waiting() { return plat::EventWaiters(m_handle); }

 private:
  [[maybe_unused]] bool m_manualReset;  // fixed at construction
  plat::Event* m_handle;  // fixed at construction; may be null
};

#endif  // ZV_SUPPORT_SYNC_GEVENT_H
