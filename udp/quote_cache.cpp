#include "udp/quote_cache.h"

#include <cstring>

#include "udp/udp_log.h"

namespace {
constexpr size_t kInitialIndex = 1024;  // power of two
constexpr auto kNoteInterval = std::chrono::seconds(10);
}  // namespace

QuoteCache::QuoteCache(size_t maxKeys) : maxKeys_(maxKeys) {
    index_.assign(kInitialIndex, 0);
    mask_ = kInitialIndex - 1;
    quotes_.reserve(kInitialIndex / 2);
}

size_t QuoteCache::Slot(uint32_t key) const {
    // Fibonacci hashing spreads consecutive instrument keys; linear probing from there.
    size_t s = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    while (index_[s] != 0 && quotes_[index_[s] - 1].key != key) s = (s + 1) & mask_;
    return s;
}

QuoteRecord* QuoteCache::Find(uint32_t key) {
    const uint32_t pos = index_[Slot(key)];
    return pos == 0 ? nullptr : &quotes_[pos - 1];
}

void QuoteCache::Grow() {
    std::vector<uint32_t> old;
    old.swap(index_);
    index_.assign(old.size() * 2, 0);
    mask_ = index_.size() - 1;
    for (uint32_t pos : old) {
        if (pos != 0) index_[Slot(quotes_[pos - 1].key)] = pos;
    }
}

void QuoteCache::NoteRefused(uint32_t key) {
    ++refused_;
    const auto now = std::chrono::steady_clock::now();
    if (noted_ && now - lastNote_ < kNoteInterval) return;
    UdpLog(0, "UDP quote cache full at %zu keys: key %u refused (%llu keys refused since the last note)",
           quotes_.size(), key, static_cast<unsigned long long>(refused_ - refusedAtLastNote_));
    noted_ = true;
    lastNote_ = now;
    refusedAtLastNote_ = refused_;
}

QuoteRecord* QuoteCache::FindOrAdd(uint32_t key) {
    size_t s = Slot(key);
    if (index_[s] != 0) return &quotes_[index_[s] - 1];
    if (quotes_.size() >= maxKeys_) {
        NoteRefused(key);
        return nullptr;
    }
    quotes_.emplace_back();
    QuoteRecord& q = quotes_.back();
    std::memset(&q, 0, sizeof q);
    q.key = key;
    index_[s] = static_cast<uint32_t>(quotes_.size());
    if (quotes_.size() * 2 > index_.size()) Grow();
    return &q;
}

bool FindQuote(QuoteCache* cache, QuoteRecord* out, uint32_t key) {
    const QuoteRecord* q = cache->Find(key);
    if (q == nullptr) return false;
    *out = *q;
    return true;
}

bool UpsertQuote(QuoteCache* cache, const QuoteRecord* quote) {
    QuoteRecord* q = cache->FindOrAdd(quote->key);
    if (q == nullptr) return false;
    *q = *quote;
    return true;
}
