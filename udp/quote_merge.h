// Merge of the records of one unpacked compact datagram into the quote cache, and the rewrite of
// each record from its merged quote, so the market-data line writer (udp/market_line.h) sees every
// field an instrument has ever carried. Integer prices become doubles (divided by 10^4); 23 slots
// travel inside USSET0 under the SlotMap of the first record (udp/compact_layout.h).
//
// Where the fields go (datagram field -> quote -> rewritten record field):
//   LVOL6 key; SSTATUS1; LVOL2; STIME0; SDATE0; SMARKET_CODE (first character back);
//   LVOL4 -> DAMT20, LCERT_CODE -> DAMT21, LVOL8 -> DAMT22, LSERIAL1 -> DAMT23,
//   LWITHDRAW_FLAG -> DAMT24, LSAFE_LEVEL2 -> DAMT25, LSAFE_LEVEL -> DAMT26, LSERIAL0 -> DAMT27,
//   LVOL1 -> DAMT28, LVOL7 -> DAMT29, LVOL5 -> DAMT30, LBANK_ACC_TYPE2 -> DAMT31,
//   LBANK_ACC_TYPE -> DAMT32, LVOL3 -> DAMT33 (all scaled); LVOL9..LVOL12, DAMT17 as they come;
//   slots 0-7 -> DAMT0-7, slots 8-15 -> LVOL0, LVOL1, LVOL3, LVOL4, LVOL8, LBANK_ACC_TYPE,
//   LBANK_ACC_TYPE2, LSERIAL0; slots 16-18 -> DAMT8-10; slot 21 -> LVOL5; slot 22 -> LVOL7;
//   code rule: status not '0'/empty -> SCUST_LIMIT and SSTATUS0; else SSTOCK_CODE (8 characters),
//   SDATE1, and slots 19 and 20 as decimal texts in SSERIAL0 and SSERIAL1.
// Not thread-safe: the owner of the cache calls these on its own thread.
#ifndef ZV_UDP_QUOTE_MERGE_H
#define ZV_UDP_QUOTE_MERGE_H

#include <cstdint>

#include "udp/pack_layout.h"
#include "udp/quote_cache.h"

constexpr double kPriceScale = 10000.0;

// Merges the count records that unpackmulti decoded (record 0 = pack->record, record k >= 1 =
// array[k - 1]) with the first record's SlotMap, rewrites each from its quote and sets the pack's
// full quote map. count 0 (or a null pack) merges nothing. Returns the number of records merged.
int MergeQuotes(QuoteCache* cache, Pack* pack, PackRecord* array, int count, const uint8_t compactMap[4]);

// Merges one record into the quote of its key (a new key always gets one, see QuoteCache) and
// rewrites the record from that quote; true.
bool MergeQuote(QuoteCache* cache, const uint8_t compactMap[4], const uint8_t slotMap[4], PackRecord* record);

// Sets the whole record to zeros and fills it from quote (the last column above).
void QuoteToRecord(PackRecord* record, const QuoteRecord* quote);

// Replaces head's PresenceMap by the 51 fields that QuoteToRecord can fill.
void SetFullQuoteMap(PackHead* head);

// Reverses count bytes in place.
void ReverseBytes(uint8_t* bytes, uint32_t count);

#endif  // ZV_UDP_QUOTE_MERGE_H
