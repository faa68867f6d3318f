// Tables of the last accepted depth record per "ExchangeID|InstrumentID" and
// the last accepted for-quote record per "ExchangeID|InstrumentID|ForQuoteNumber".
//
// Looked up, overwritten and cleared on the event thread only, so rows reached
// through Find need no further lock there. A stream of records for a known key
// overwrites its row in place: no allocation per record.
#ifndef ZV_MDAPI_TABLES_MARKET_TABLES_H
#define ZV_MDAPI_TABLES_MARKET_TABLES_H

#include "zvmdapi/mdapi.h"
#include "mdapi/tables/indexed_table.h"

struct SDepthKey {
    static std::string_view Key(const SZVFMarketDataField* rec, STableKeyBuf* buf) {
        return JoinKey(buf, {WholeKey(rec->ExchangeID), WholeKey(rec->InstrumentID)});
    }
};
struct SQuoteKey {
    static std::string_view Key(const SZVFQuoteDataField* rec, STableKeyBuf* buf) {
        return JoinKey(
            buf, {WholeKey(rec->ExchangeID), WholeKey(rec->InstrumentID), WholeKey(rec->ForQuoteNumber)});
    }
};

class CDepthMarketDataTable : public CIndexedTable<SZVFMarketDataField, SDepthKey> {
  public:
    explicit CDepthMarketDataTable(int reserve) : CIndexedTable(reserve) {}
};

class CQuoteDataTable : public CIndexedTable<SZVFQuoteDataField, SQuoteKey> {
  public:
    explicit CQuoteDataTable(int reserve) : CIndexedTable(reserve) {}
};

#endif  // ZV_MDAPI_TABLES_MARKET_TABLES_H
