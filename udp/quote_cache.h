// QuoteRecord, the merged state of one instrument of the UDP feed, and QuoteCache, the bounded set
// of them by instrument key. The cache keeps quotes in order of first arrival and finds them
// through a hash index; it holds at most maxKeys quotes and refuses further keys (a level-0 line,
// at most one per 10 seconds, counts them). Storage grows only when a new key arrives (amortised),
// never per datagram. Not thread-safe: one UDP receive thread owns a cache; no lock.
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
    explicit QuoteCache(size_t maxKeys = kQuoteCacheMaxKeys);

    // The cached quote of key, or null.
    QuoteRecord* Find(uint32_t key);
    // The cached quote of key; a new key gets a zeroed quote (with its key) appended. Null when key
    // is new and the cache already holds maxKeys quotes: the key is refused and counted.
    QuoteRecord* FindOrAdd(uint32_t key);

    size_t size() const { return quotes_.size(); }
    size_t maxKeys() const { return maxKeys_; }
    uint64_t refused() const { return refused_; }
    // Quote i in order of first arrival, i below size().
    const QuoteRecord& at(size_t i) const { return quotes_[i]; }

  private:
    size_t Slot(uint32_t key) const;
    void Grow();
    void NoteRefused(uint32_t key);

    std::vector<QuoteRecord> quotes_;  // arrival order
    std::vector<uint32_t> index_;      // open addressing: quote position + 1, 0 free
    size_t mask_ = 0;
    size_t maxKeys_;
    uint64_t refused_ = 0;
    uint64_t refusedAtLastNote_ = 0;
    std::chrono::steady_clock::time_point lastNote_{};
    bool noted_ = false;
};

// Copies the cached quote of key to out; false when there is none.
bool FindQuote(QuoteCache* cache, QuoteRecord* out, uint32_t key);
// Overwrites the cached quote with quote's key, or appends it; false when the key is refused.
bool UpsertQuote(QuoteCache* cache, const QuoteRecord* quote);

#endif  // ZV_UDP_QUOTE_CACHE_H
