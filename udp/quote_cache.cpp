#include "udp/quote_cache.h"

#include <cstring>

#include "udp/market_line.h"
#include "udp/udp_log.h"

namespace {
constexpr size_t kInitialIndex = 1024;  // power of two
constexpr auto kNoteInterval = std::chrono::seconds(10);
}  // namespace

void ResetQuote(QuoteRecord* q, uint32_t key) {
    std::memset(q, 0, sizeof *q);
    q->key = key;
    for (double* p : {&q->price20, &q->price21, &q->price22, &q->price23, &q->price24, &q->price25,
                      &q->price26, &q->price27, &q->price28, &q->price29, &q->price30, &q->price31,
                      &q->price32, &q->price33, &q->DAMT17})
        *p = kNoPrice;
    for (double& p : q->slotPrices) p = kNoPrice;
    for (double& p : q->slotPrices16) p = kNoPrice;
}

QuoteCache::QuoteCache(size_t maxKeys) : m_maxKeys(maxKeys < 1 ? 1 : maxKeys) {
    m_index.assign(kInitialIndex, 0);
    m_mask = kInitialIndex - 1;
    m_entries.reserve(kInitialIndex / 2);
}

void QuoteCache::SetKeepCheck(KeepCheck check, void* context) {
    m_keep = check;
    m_keepContext = context;
}

size_t QuoteCache::Home(uint32_t key) const {
    // Fibonacci hashing spreads consecutive instrument keys; linear probing from there.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & m_mask;
}

size_t QuoteCache::Slot(uint32_t key) const {
    size_t s = Home(key);
    while (m_index[s] != 0 && m_entries[m_index[s] - 1].quote.key != key) s = (s + 1) & m_mask;
    return s;
}

QuoteRecord* QuoteCache::Find(uint32_t key) {
    const uint32_t pos = m_index[Slot(key)];
    return pos == 0 ? nullptr : &m_entries[pos - 1].quote;
}

void QuoteCache::Grow() {
    std::vector<uint32_t> old;
    old.swap(m_index);
    m_index.assign(old.size() * 2, 0);
    m_mask = m_index.size() - 1;
    for (uint32_t pos : old) {
        if (pos != 0) m_index[Slot(m_entries[pos - 1].quote.key)] = pos;
    }
}

// Removal from a linear-probing index: later entries of the same run move back into the hole
// unless their home lies cyclically after it, so every key stays reachable from its home.
void QuoteCache::EraseSlot(size_t s) {
    size_t hole = s;
    m_index[hole] = 0;
    for (size_t j = (hole + 1) & m_mask; m_index[j] != 0; j = (j + 1) & m_mask) {
        const size_t home = Home(m_entries[m_index[j] - 1].quote.key);
        const bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
        if (movable) {
            m_index[hole] = m_index[j];
            m_index[j] = 0;
            hole = j;
        }
    }
}

void QuoteCache::Unlink(uint32_t pos) {
    Entry& e = m_entries[pos];
    Ends& l = m_lists[e.list];
    if (e.prev != kNone) m_entries[e.prev].next = e.next; else l.head = e.next;
    if (e.next != kNone) m_entries[e.next].prev = e.prev; else l.tail = e.prev;
    e.prev = e.next = kNone;
}

void QuoteCache::Append(uint32_t pos, uint8_t list) {
    Entry& e = m_entries[pos];
    Ends& l = m_lists[list];
    e.list = list;
    e.prev = l.tail;
    e.next = kNone;
    if (l.tail != kNone) m_entries[l.tail].next = pos; else l.head = pos;
    l.tail = pos;
}

uint32_t QuoteCache::TakeDroppable() {
    // A quote that became live since it was noted (subscribed since, or of the trading day now)
    // moves to the live list and the next is tried.
    while (m_lists[kDroppable].head != kNone) {
        const uint32_t pos = m_lists[kDroppable].head;
        Unlink(pos);
        if (m_keep == nullptr || !m_keep(m_keepContext, m_entries[pos].quote)) return pos;
        Append(pos, kLive);
    }
    return kNone;
}

void QuoteCache::RecheckLive() {
    // Called with the droppable list empty, so the quotes moved keep their order there.
    m_liveUnchecked = false;
    for (uint32_t pos = m_lists[kLive].head; pos != kNone;) {
        const uint32_t next = m_entries[pos].next;
        if (m_keep == nullptr || !m_keep(m_keepContext, m_entries[pos].quote)) {
            Unlink(pos);
            Append(pos, kDroppable);
        }
        pos = next;
    }
}

uint32_t QuoteCache::Evict() {
    uint32_t victim = TakeDroppable();
    if (victim == kNone && m_liveUnchecked) {
        // Once per change that may have ended quotes' life, and only when no other quote is left
        // to drop: a quote noted live but unsubscribed or of an old day since goes before a live one.
        RecheckLive();
        victim = TakeDroppable();
    }
    if (victim == kNone) {  // every quote is live
        victim = m_lists[kLive].head;
        Unlink(victim);
        ++m_evictedLive;
    }
    EraseSlot(Slot(m_entries[victim].quote.key));
    ++m_evicted;
    NoteEvicted();
    return victim;
}

void QuoteCache::NoteEvicted() {
    const auto now = std::chrono::steady_clock::now();
    if (m_noted && now - m_lastNote < kNoteInterval) return;
    const uint64_t all = m_evicted - m_evictedAtLastNote;
    const uint64_t live = m_evictedLive - m_evictedLiveAtLastNote;
    UdpLog(0,
           "UDP quote cache full at %zu keys: %llu quotes dropped since the last note, %llu of them of "
           "unsubscribed instruments or other trading days and %llu of subscribed instruments of the "
           "trading day (least recently updated first)",
           m_entries.size(), static_cast<unsigned long long>(all), static_cast<unsigned long long>(all - live),
           static_cast<unsigned long long>(live));
    m_noted = true;
    m_lastNote = now;
    m_evictedAtLastNote = m_evicted;
    m_evictedLiveAtLastNote = m_evictedLive;
}

QuoteRecord* QuoteCache::FindOrAdd(uint32_t key) {
    const size_t s = Slot(key);
    if (m_index[s] != 0) {
        const uint32_t pos = m_index[s] - 1;
        const uint8_t list = m_entries[pos].list;
        Unlink(pos);
        Append(pos, list);
        return &m_entries[pos].quote;
    }
    uint32_t pos;
    if (m_entries.size() >= m_maxKeys) {
        pos = Evict();
    } else {
        m_entries.emplace_back();
        pos = static_cast<uint32_t>(m_entries.size() - 1);
    }
    Entry& e = m_entries[pos];
    ResetQuote(&e.quote, key);
    Append(pos, kDroppable);
    m_index[Slot(key)] = pos + 1;  // the eviction may have moved the free slot
    if (m_entries.size() * 2 > m_index.size()) Grow();
    return &e.quote;
}

void QuoteCache::NoteLive(uint32_t key, bool live) {
    const uint32_t slot = m_index[Slot(key)];
    if (slot == 0) return;
    const uint32_t pos = slot - 1;
    const uint8_t list = live ? kLive : kDroppable;
    if (m_entries[pos].list == list) return;
    Unlink(pos);
    Append(pos, list);
}

bool FindQuote(QuoteCache* cache, QuoteRecord* out, uint32_t key) {
    const QuoteRecord* q = cache->Find(key);
    if (q == nullptr) return false;
    *out = *q;
    return true;
}

bool UpsertQuote(QuoteCache* cache, const QuoteRecord* quote) {
    *cache->FindOrAdd(quote->key) = *quote;
    return true;
}
