// The word sleep of word_wait.h on Linux: the kernel's private futex, which compares the word
// with the expected value under its own lock before the thread sleeps.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "support/platform/platform.h"
#include "support/platform/word_wait.h"

namespace plat {
namespace detail {

// A relative time-out: the kernel counts it on the monotonic clock.
void WordWait(std::atomic<uint32_t>* word, uint32_t expected, uint32_t ms) {
    timespec rel{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected,
            ms == kInfinite ? nullptr : &rel, nullptr, 0);
}

void WordWakeOne(std::atomic<uint32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace detail
}  // namespace plat
