// SleepMs: the sleep of every polling loop of the library. Thread-safe.
#ifndef ZV_SUPPORT_THREAD_SLEEP_H
#define ZV_SUPPORT_THREAD_SLEEP_H

// Sleeps the calling thread for at least ms milliseconds; 0 gives up the
// rest of the time slice.
void SleepMs(unsigned ms);

#endif  // ZV_SUPPORT_THREAD_SLEEP_H
