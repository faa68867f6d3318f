// The word sleep of word_wait.h on Windows: WaitOnAddress, which compares the word with the
// expected value before the thread sleeps and wakes it by address, inside the process (no kernel
// object; under an emulator no trip to its server). Its time-out is relative, so setting the
// calendar clock neither shortens nor stretches it; kInfinite is the system's INFINITE.
#include "support/platform/win32_handle.h"
#include "support/platform/word_wait.h"

namespace plat {
namespace detail {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the word is a plain 32-bit value");

void WordWait(std::atomic<uint32_t>* word, uint32_t expected, uint32_t ms) {
    WaitOnAddress(reinterpret_cast<volatile VOID*>(word), &expected, sizeof expected, ms);
}

void WordWakeOne(std::atomic<uint32_t>* word) { WakeByAddressSingle(reinterpret_cast<PVOID>(word)); }

}  // namespace detail
}  // namespace plat
