// One-line control commands of a running simulated front (simfront --control reads them from
// its standard input, one per line, and answers each on its standard output):
//   "drop"          close every session's link now
//   "after <f>"     close the link right after the next answer to function f
//   "refuse 1|0"    refuse connections / accept them again
//   "silent 1|0"    answer nothing, push nothing / normal service
//   "noconnect 1|0" close links instead of answering CONNECT / answer again
//   "badlogin <n>"  refuse the next n logins (code 1001)
//   "reset"         no faults
//   "sessions"      live sessions (reply "ok <n>")
// Each command is answered "ok ..." ("error" for an unknown one).
//
// Thread-safety: as the front's own calls (any thread).
#pragma once

#include <string>

#include "tools/simfront/sim_front.h"

namespace simfront {

// Carries out one command on front; returns the answer.
std::string Control(SimFront& front, const std::string& command);

}  // namespace simfront
