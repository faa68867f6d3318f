// Auto- and manual-reset events of platform.h: Win32 event objects. A wait's time-out is relative,
// so setting the calendar clock neither shortens nor stretches it.
#include <new>
#include <utility>

#include "support/platform/platform.h"
#include "support/platform/win32_handle.h"

namespace plat {

struct Event {
    detail::WinHandle handle;
};

Event* EventCreate(bool manualReset, bool initialState) {
    detail::WinHandle h(CreateEventW(nullptr, manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE, nullptr));
    if (!h) return nullptr;
    Event* e = new (std::nothrow) Event;
    if (e != nullptr) e->handle = std::move(h);
    return e;
}

void EventDestroy(Event* e) { delete e; }

bool EventSet(Event* e) { return e != nullptr && SetEvent(e->handle.Get()) != 0; }

bool EventReset(Event* e) { return e != nullptr && ResetEvent(e->handle.Get()) != 0; }

// kInfinite is the system's INFINITE.
bool EventWait(Event* e, uint32_t ms) {
    return e != nullptr && WaitForSingleObject(e->handle.Get(), ms) == WAIT_OBJECT_0;
}

}  // namespace plat
