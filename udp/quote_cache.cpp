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

QuoteCache::QuoteCache(size_t maxKeys) : maxKeys_(maxKeys < 1 ? 1 : maxKeys) {
    index_.assign(kInitialIndex, 0);
    mask_ = kInitialIndex - 1;
    entries_.reserve(kInitialIndex / 2);
}

void QuoteCache::SetKeepCheck(KeepCheck check, void* context) {
    keep_ = check;
    keepContext_ = context;
}

size_t QuoteCache::Home(uint32_t key) const {
    // Fibonacci hashing spreads consecutive instrument keys; linear probing from there.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
}

size_t QuoteCache::Slot(uint32_t key) const {
    size_t s = Home(key);
    while (index_[s] != 0 && entries_[index_[s] - 1].quote.key != key) s = (s + 1) & mask_;
    return s;
}

QuoteRecord* QuoteCache::Find(uint32_t key) {
    const uint32_t pos = index_[Slot(key)];
    return pos == 0 ? nullptr : &entries_[pos - 1].quote;
}

void QuoteCache::Grow() {
    std::vector<uint32_t> old;
    old.swap(index_);
    index_.assign(old.size() * 2, 0);
    mask_ = index_.size() - 1;
    for (uint32_t pos : old) {
        if (pos != 0) index_[Slot(entries_[pos - 1].quote.key)] = pos;
    }
}

// Removal from a linear-probing index: later entries of the same run move back into the hole
// unless their home lies cyclically after it, so every key stays reachable from its home.
void QuoteCache::EraseSlot(size_t s) {
    size_t hole = s;
    index_[hole] = 0;
    for (size_t j = (hole + 1) & mask_; index_[j] != 0; j = (j + 1) & mask_) {
        const size_t home = Home(entries_[index_[j] - 1].quote.key);
        const bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
        if (movable) {
            index_[hole] = index_[j];
            index_[j] = 0;
            hole = j;
        }
    }
}

void QuoteCache::Unlink(uint32_t pos) {
    Entry& e = entries_[pos];
    Ends& l = lists_[e.list];
    if (e.prev != kNone) entries_[e.prev].next = e.next; else l.head = e.next;
    if (e.next != kNone) entries_[e.next].prev = e.prev; else l.tail = e.prev;
    e.prev = e.next = kNone;
}

void QuoteCache::Append(uint32_t pos, uint8_t list) {
    Entry& e = entries_[pos];
    Ends& l = lists_[list];
    e.list = list;
    e.prev = l.tail;
    e.next = kNone;
    if (l.tail != kNone) entries_[l.tail].next = pos; else l.head = pos;
    l.tail = pos;
}

uint32_t QuoteCache::TakeDroppable() {
    // A quote that became live since it was noted (subscribed since, or of the trading day now)
    // moves to the live list and the next is tried.
    while (lists_[kDroppable].head != kNone) {
        const uint32_t pos = lists_[kDroppable].head;
        Unlink(pos);
        if (keep_ == nullptr || !keep_(keepContext_, entries_[pos].quote)) return pos;
        Append(pos, kLive);
    }
    return kNone;
}

void QuoteCache::RecheckLive() {
    // Called with the droppable list empty, so the quotes moved keep their order there.
    liveUnchecked_ = false;
    for (uint32_t pos = lists_[kLive].head; pos != kNone;) {
        const uint32_t next = entries_[pos].next;
        if (keep_ == nullptr || !keep_(keepContext_, entries_[pos].quote)) {
            Unlink(pos);
            Append(pos, kDroppable);
        }
        pos = next;
    }
}

uint32_t QuoteCache::Evict() {
    uint32_t victim = TakeDroppable();
    if (victim == kNone && liveUnchecked_) {
        // Once per change that may have ended quotes' life, and only when no other quote is left
        // to drop: a quote noted live but unsubscribed or of an old day since goes before a live one.
        RecheckLive();
        victim = TakeDroppable();
    }
    if (victim == kNone) {  // every quote is live
        victim = lists_[kLive].head;
        Unlink(victim);
        ++evictedLive_;
    }
    EraseSlot(Slot(entries_[victim].quote.key));
    ++evicted_;
    NoteEvicted();
    return victim;
}

void QuoteCache::NoteEvicted() {
    const auto now = std::chrono::steady_clock::now();
    if (noted_ && now - lastNote_ < kNoteInterval) return;
    const uint64_t all = evicted_ - evictedAtLastNote_;
    const uint64_t live = evictedLive_ - evictedLiveAtLastNote_;
    UdpLog(0,
           "UDP quote cache full at %zu keys: %llu quotes dropped since the last note, %llu of them of "
           "unsubscribed instruments or other trading days and %llu of subscribed instruments of the "
           "trading day (least recently updated first)",
           entries_.size(), static_cast<unsigned long long>(all), static_cast<unsigned long long>(all - live),
           static_cast<unsigned long long>(live));
    noted_ = true;
    lastNote_ = now;
    evictedAtLastNote_ = evicted_;
    evictedLiveAtLastNote_ = evictedLive_;
}

QuoteRecord* QuoteCache::FindOrAdd(uint32_t key) {
    const size_t s = Slot(key);
    if (index_[s] != 0) {
        const uint32_t pos = index_[s] - 1;
        const uint8_t list = entries_[pos].list;
        Unlink(pos);
        Append(pos, list);
        return &entries_[pos].quote;
    }
    uint32_t pos;
    if (entries_.size() >= maxKeys_) {
        pos = Evict();
    } else {
        entries_.emplace_back();
        pos = static_cast<uint32_t>(entries_.size() - 1);
    }
    Entry& e = entries_[pos];
    ResetQuote(&e.quote, key);
    Append(pos, kDroppable);
    index_[Slot(key)] = pos + 1;  // the eviction may have moved the free slot
    if (entries_.size() * 2 > index_.size()) Grow();
    return &e.quote;
}

void QuoteCache::NoteLive(uint32_t key, bool live) {
    const uint32_t slot = index_[Slot(key)];
    if (slot == 0) return;
    const uint32_t pos = slot - 1;
    const uint8_t list = live ? kLive : kDroppable;
    if (entries_[pos].list == list) return;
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
