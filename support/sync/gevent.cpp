#include "support/sync/gevent.h"

#include <cstdio>

CGEvent::CGEvent(bool initialState, bool manualReset)
    : m_manualReset(manualReset), m_handle(plat::EventCreate(manualReset, initialState)) {
  if (m_handle == nullptr) std::puts("Constructor CEvent::CEvent() failed");
}

// Freeing the platform event cannot fail, so the destructor's failure text
// "Destructor CEvent::~CEvent() failed" never shows.
CGEvent::~CGEvent() { plat::EventDestroy(m_handle); }

bool CGEvent::Set() { return plat::EventSet(m_handle); }

bool CGEvent::Reset() { return plat::EventReset(m_handle); }

bool CGEvent::Wait(unsigned ms) { return plat::EventWait(m_handle, ms); }
