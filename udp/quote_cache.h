// QuoteRecord, the merged state of one instrument of the UDP feed, and QuoteCache, the bounded set
// of them by instrument key, found through a hash index.
//
// A quote is made with every price at kNoPrice (no value, udp/market_line.h), every volume 0 and
// every text empty, both for a key seen for the first time and for one that comes back after it
// was dropped: a price that no datagram carried since is never sent out as 0.
//
// The bound: at most maxKeys quotes (65,536). A new key always gets a quote. When the cache is
// full, room is made by dropping the least recently updated quote that is not live. A quote is live
// when its instrument is subscribed and its trading day (SDATE0) is the login's: any number of keys
// may name one instrument (keys of another trading day, a second sender), and only the quotes that
// can become lines are kept. The receiver notes for every merged record whether its quote is live
// (NoteLive); a quote noted not live is checked once more when it is dropped (a subscription made
// since counts), and after LiveMayHaveEnded (an instrument left the subscribed set, or the trading
// day changed) every quote noted live is checked again before a live one is dropped. Only when every
// cached quote is live (more than 65,536 keys of subscribed instruments of the trading day, which
// no real feed sends) is the least recently updated of those dropped. Drops are counted, the live
// ones apart, and logged at level 0, at most one line per 10 seconds, saying how many of each kind
// went. Storage grows only when a new key arrives (amortised), never per datagram.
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

// Makes *q a new quote of key: every price kNoPrice, every other field 0 or empty.
void ResetQuote(QuoteRecord* q, uint32_t key);

class QuoteCache {
  public:
    // Asked before a quote is dropped to make room: true when it is live now (see above).
    using KeepCheck = bool (*)(void* context, const QuoteRecord& quote);

    explicit QuoteCache(size_t maxKeys = kQuoteCacheMaxKeys);

    // Installs the check of the rule above (none: no quote counts as live).
    void SetKeepCheck(KeepCheck check, void* context);

    // The cached quote of key, or null. Does not count as an update.
    QuoteRecord* Find(uint32_t key);
    // The cached quote of key, now the most recently updated one; a new key gets a new quote
    // (ResetQuote), after one quote was dropped by the rule above when the cache was full.
    // Never null.
    QuoteRecord* FindOrAdd(uint32_t key);
    // Records whether the quote of key is live, as the receiver found when it last decided on a
    // line for it (nothing for an unknown key).
    void NoteLive(uint32_t key, bool live);
    // Quotes noted live may have stopped being live: each is checked again before a live quote is
    // next dropped.
    void LiveMayHaveEnded() { m_liveUnchecked = true; }

    size_t size() const { return m_entries.size(); }
    size_t maxKeys() const { return m_maxKeys; }
    // Quotes dropped to make room since construction, and how many of them were live.
    uint64_t evicted() const { return m_evicted; }
    uint64_t evictedLive() const { return m_evictedLive; }
    // Quote i in storage order, i below size(): order of first arrival until quotes are dropped,
    // after which a new key takes the place of the quote it replaced.
    const QuoteRecord& at(size_t i) const { return m_entries[i].quote; }

  private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    enum List : uint8_t { kDroppable = 0, kLive = 1 };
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
    // The least recently updated quote noted not live and still not live, unlinked; quotes found
    // live on the way move to the live list. kNone when there is none.
    uint32_t TakeDroppable();
    // Moves every quote noted live that the keep check no longer keeps to the droppable list.
    void RecheckLive();
    void NoteEvicted();

    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_index;  // open addressing: storage position + 1, 0 free
    size_t m_mask = 0;
    size_t m_maxKeys;
    Ends m_lists[2];
    KeepCheck m_keep = nullptr;
    void* m_keepContext = nullptr;
    bool m_liveUnchecked = false;  // LiveMayHaveEnded since the last RecheckLive
    uint64_t m_evicted = 0;
    uint64_t m_evictedLive = 0;
    uint64_t m_evictedAtLastNote = 0;
    uint64_t m_evictedLiveAtLastNote = 0;
    std::chrono::steady_clock::time_point m_lastNote{};
    bool m_noted = false;
};

// Copies the cached quote of key to out; false when there is none.
bool FindQuote(QuoteCache* cache, QuoteRecord* out, uint32_t key);
// Overwrites the cached quote with quote's key, or adds it (see FindOrAdd); true.
bool UpsertQuote(QuoteCache* cache, const QuoteRecord* quote);

#endif  // ZV_UDP_QUOTE_CACHE_H
