// SubscribedMemo; see subscribed_memo.h.
#include "udp/subscribed_memo.h"

#include <cstring>

size_t SubscribedMemo::SlotOf(const char* code, size_t length) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (size_t i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(code[i])) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 32)) & (kSubscribedMemoSlots - 1);
}

int SubscribedMemo::Find(const char* code, size_t length, uint64_t changes) const {
    if (length == 0 || length > kSubscribedMemoCodeMax) return -1;
    const Slot& s = m_slots[SlotOf(code, length)];
    if (s.length != length || s.changes != changes) return -1;
    // Inline: the codes are a few characters, shorter than a call of the library's compare.
    for (size_t i = 0; i < length; ++i)
        if (s.code[i] != code[i]) return -1;
    return s.answer ? 1 : 0;
}

void SubscribedMemo::Keep(const char* code, size_t length, uint64_t changes, bool answer) {
    if (length == 0 || length > kSubscribedMemoCodeMax) return;
    Slot& s = m_slots[SlotOf(code, length)];
    s.changes = changes;
    s.length = static_cast<uint8_t>(length);
    s.answer = answer;
    std::memcpy(s.code, code, length);
}
