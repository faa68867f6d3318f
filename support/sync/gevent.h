// CGEvent: an unnamed event with waits in milliseconds (the wake-up of the
// transport's receive thread).
//
// Thread-safe; not copyable. Auto-reset (manualReset false): Set releases
// exactly one waiter and stays signalled while nobody waits. Manual-reset:
// Set releases every waiter until Reset. A wait of 0xFFFFFFFF is infinite.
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

 private:
  bool m_manualReset;     // fixed at construction
  plat::Event* m_handle;  // fixed at construction; may be null
};

#endif  // ZV_SUPPORT_SYNC_GEVENT_H
