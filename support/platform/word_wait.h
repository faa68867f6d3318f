// Private to the platform layer: sleeping on a 32-bit word of the process's own memory, the one
// piece of the counting semaphore that each operating system gives in its own way (a futex on
// Linux, WaitOnAddress on Windows). Both compare the word with the expected value inside the
// system, so a change (and its wake) that comes between a caller's own look at the word and its
// sleep ends the sleep at once instead of being missed. Nothing here goes through a kernel
// object or, under an emulator, through its server.
#ifndef ZV_SUPPORT_PLATFORM_WORD_WAIT_H
#define ZV_SUPPORT_PLATFORM_WORD_WAIT_H

#include <atomic>
#include <cstdint>

namespace plat {
namespace detail {

// Sleeps while *word holds expected, at most ms (kInfinite: no limit). Returns at a wake, when
// the word differs, at the time-out, or spuriously: the caller looks at the word again and
// keeps its own deadline.
void WordWait(std::atomic<uint32_t>* word, uint32_t expected, uint32_t ms);
// Wakes one thread sleeping on word (none: nothing happens).
void WordWakeOne(std::atomic<uint32_t>* word);

}  // namespace detail
}  // namespace plat

#endif  // ZV_SUPPORT_PLATFORM_WORD_WAIT_H
