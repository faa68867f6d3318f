// For tests of the platform layer's semaphore and of what is built on it: a seam that holds a
// wait or a release between its two steps, so that a test replays one chosen interleaving
// instead of hoping the scheduler finds it.
//
// beforeSleep runs in a waiter that found no unit and is about to sleep on the count (its
// registration done, its remaining time computed); beforeWake runs in a release that has added
// its unit and is about to wake a sleeper (it runs whether or not anybody sleeps). Either may
// be null. The seam applies to every semaphore of the process.
#ifndef ZV_SUPPORT_PLATFORM_SEMAPHORE_SEAM_H
#define ZV_SUPPORT_PLATFORM_SEMAPHORE_SEAM_H

namespace plat {
namespace detail {

struct SemaphoreSeam {
    void (*beforeSleep)(void* arg);
    void (*beforeWake)(void* arg);
    void* arg;
};

// Installs seam (null removes it); the seam object must live until it is removed and no
// semaphore operation runs any more that may have read it. Install and remove while no
// semaphore operation runs in another thread.
void SetSemaphoreSeam(const SemaphoreSeam* seam);

}  // namespace detail
}  // namespace plat

#endif  // ZV_SUPPORT_PLATFORM_SEMAPHORE_SEAM_H
