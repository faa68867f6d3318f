// SubscribedMemo: the UDP receive thread's memory of what the instance's market-data subscribed
// set answered for an instrument code, so that a record of an instrument asked about before does
// not take the set's lock and look-up again. An answer holds only while the set is unchanged: each
// is stored with the set's count of changes (every row added or removed, every clearing) that
// was read before the question, and is used only while the count still reads the same.
//
// Direct-mapped, kSubscribedMemoSlots slots by a hash of the code: a second code of the same slot
// replaces the first (the next question for the first asks the set again). A slot keeps the whole
// code and is used only when the code equals it, so a hash collision never gives a wrong answer.
// Codes longer than kSubscribedMemoCodeMax are never kept. Fixed size, no allocation.
//
// Not thread-safe: one receive thread owns it.
#ifndef ZV_UDP_SUBSCRIBED_MEMO_H
#define ZV_UDP_SUBSCRIBED_MEMO_H

#include <cstddef>
#include <cstdint>

constexpr size_t kSubscribedMemoSlots = 1024;  // a power of two
constexpr size_t kSubscribedMemoCodeMax = 47;

class SubscribedMemo {
  public:
    // The kept answer for code (length characters) under the set's count changes: 1 subscribed,
    // 0 not, -1 none kept.
    int Find(const char* code, size_t length, uint64_t changes) const;
    // Keeps answer for code, asked after the set's count read changes (nothing for a long code).
    void Keep(const char* code, size_t length, uint64_t changes, bool answer);

  private:
    struct Slot {
        uint64_t changes;
        uint8_t length;  // 0: empty
        bool answer;
        char code[kSubscribedMemoCodeMax];
    };
    static size_t SlotOf(const char* code, size_t length);

    Slot m_slots[kSubscribedMemoSlots] = {};
};

#endif  // ZV_UDP_SUBSCRIBED_MEMO_H
