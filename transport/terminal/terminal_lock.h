// The lock of the terminal identity: guards g_NetCardList, the card list it points to and
// g_IphlpapiLoader. Internal to transport/terminal/; never held while calling out of the
// terminal identity except into the adapter library and the transport log.
#pragma once

#include "support/sync/std_mutex.h"

CStdMutex& TerminalLock();
