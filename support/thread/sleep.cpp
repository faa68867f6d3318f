/*
 * Passes the sleep on, keeping the platform header out of callers.
 */
#include "support/thread/sleep.h"

#include "support/platform/platform.h"

void SleepMs(unsigned ms) { plat::SleepMs(ms); }
