// Routes the synchronisation queries' send seam (mdapi/protocol/line_sender.h) through the
// binding's gated MdSendToServer while the transport is initialised, so that their lines pass
// the user check and are logged as every request line is. A sender installed by someone else
// (a test's scripted front) is left in place.
#include "mdapi/binding/md_binding.h"
#include "mdapi/protocol/line_sender.h"
#include "transport/queue/push_ahead.h"

void MdRouteLineSender(bool on) {
    const MdLineSendFn want = on ? &MdSendToServer : &MdSendLineDirect;
    const MdLineSendFn other = on ? &MdSendLineDirect : &MdSendToServer;
    const MdLineSendFn before = MdSetLineSender(want);
    if (before != other && before != want) MdSetLineSender(before);  // not ours to replace
}

void MdSetPushAhead(void (*fn)()) { ZviSetPushAhead(fn); }
