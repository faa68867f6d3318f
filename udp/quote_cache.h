// QuoteRecord, the merged state of one instrument of the UDP feed, and QuoteCache, the bounded set
// of them by instrument key, found through a hash index.
//
// The bound: at most maxKeys quotes (65,536). A new key always gets a quote. When the cache is
// full, room is made by dropping the least recently updated quote of an instrument that nobody
// subscribed to: the receiver notes for every merged record whether its instrument is subscribed
// (NoteSubscribed), and the candidate is checked once more when it is dropped (a subscription made
// since counts). Only when every cached quote belongs to a subscribed instrument (more than 65,536
// keys for subscribed instruments, which no real feed sends) is the least recently updated of
// those dropped. Drops are counted and logged at level 0, at most one line per 10 seconds.
// Storage grows only when a new key arrives (amortised), never per datagram.
//
// Not thread-safe: one UDP receive thread owns a cache; no lock.
#ifndef ZV_UDP_QUOTE_CACHE_H
#define ZV_UDP_QUOTE_CACHE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kQuoteCacheMaxKeys = 65536;

// Merged fields of one instrument; see udp/quote_merge.h for where each comes from and goes to.
// Prices are the datagram's int32 divided by 10^4.
struct QuoteRecord {
    uint32_t key;  // LVOL6
    char status1[2];
    int32_t LVOL2;
    char time[9];    // STIME0, 8 characters
    char date[9];    // SDATE0, 8 characters
    char market[6];  // SMARKET_CODE
    char code[32];   // SCUST_LIMIT or SSTOCK_CODE, 31 characters
    char date1[9];   // SDATE1, 8 characters
    double price20, price21;
    int32_t LVOL9;
    double price22;
    int32_t LVOL10;
    double price23, price24, price25;
    int32_t LVOL11;
    double price26, price27, price28, price29, price30;
    int32_t LVOL12;
    double price32, price31, price33;
    double DAMT17;
    double slotPrices[8];    // slots 0 to 7
    int32_t slotVolumes[8];  // slots 8 to 15
    double slotPrices16[3];  // slots 16 to 18
    uint8_t compactMap[4];
    uint8_t slotMap[4];
    char status0[2];
    int32_t slots19[4];  // slots 19 to 22
};

class QuoteCache {
  public:
    // Asked before the quote is dropped to make room: true when its instrument is subscribed now.
    using KeepCheck = bool (*)(void* context, const QuoteRecord& quote);

    explicit QuoteCache(size_t maxKeys = kQuoteCacheMaxKeys);

    // Installs the check of the rule above (none: every quote counts as unsubscribed).
    void SetKeepCheck(KeepCheck check, void* context);

    // The cached quote of key, or null. Does not count as an update.
    QuoteRecord* Find(uint32_t key);
    // The cached quote of key, now the most recently updated one; a new key gets a zeroed quote
    // (with its key), after one quote was dropped by the rule above when the cache was full.
    // Never null.
    QuoteRecord* FindOrAdd(uint32_t key);
    // Records whether the quote of key belongs to a subscribed instrument, as the receiver found
    // when it last decided on a line for it (nothing for an unknown key).
    void NoteSubscribed(uint32_t key, bool subscribed);

    size_t size() const { return entries_.size(); }
    size_t maxKeys() const { return maxKeys_; }
    // Quotes dropped to make room since construction.
    uint64_t evicted() const { return evicted_; }
    // Quote i in storage order, i below size(): order of first arrival until quotes are dropped,
    // after which a new key takes the place of the quote it replaced.
    const QuoteRecord& at(size_t i) const { return entries_[i].quote; }

  private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    enum List : uint8_t { kUnsubscribed = 0, kSubscribed = 1 };
    struct Entry {
        QuoteRecord quote;
        uint32_t prev, next;  // neighbours in the entry's list, least recently updated first
        uint8_t list;
    };
    struct Ends {
        uint32_t head = kNone, tail = kNone;
    };

    size_t Home(uint32_t key) const;
    size_t Slot(uint32_t key) const;  // the index slot of key, or the free slot where it belongs
    void Grow();
    void EraseSlot(size_t s);
    void Unlink(uint32_t pos);
    void Append(uint32_t pos, uint8_t list);
    // The storage position freed for a new key (the quote that was there is gone).
    uint32_t Evict();
    void NoteEvicted();

    std::vector<Entry> entries_;
    std::vector<uint32_t> index_;  // open addressing: storage position + 1, 0 free
    size_t mask_ = 0;
    size_t maxKeys_;
    Ends lists_[2];
    KeepCheck keep_ = nullptr;
    void* keepContext_ = nullptr;
    uint64_t evicted_ = 0;
    uint64_t evictedAtLastNote_ = 0;
    std::chrono::steady_clock::time_point lastNote_{};
    bool noted_ = false;
};

// Copies the cached quote of key to out; false when there is none.
bool FindQuote(QuoteCache* cache, QuoteRecord* out, uint32_t key);
// Overwrites the cached quote with quote's key, or adds it (see FindOrAdd); true.
bool UpsertQuote(QuoteCache* cache, const QuoteRecord* quote);

#endif  // ZV_UDP_QUOTE_CACHE_H
