// The push road's word ahead. The receive threads call it just after they queue a pushed
// packet, so that a consumer further down the road (the API core's event thread behind the
// push queue's own consumer) can start waking while the push queue's consumer wakes, rather
// than after that consumer has passed the lines on: the wake-ups of the two run side by side.
//
// Process-wide. ZviSetPushAhead installs fn (NULL, the default: nothing is called); fn runs on
// a receive thread, must not block, and must stay callable for the life of the process once
// installed. Any thread.
#pragma once

using ZviPushAhead = void (*)();

void ZviSetPushAhead(ZviPushAhead fn);
// Calls the installed function, if any. The receive threads.
void ZviCallPushAhead();
