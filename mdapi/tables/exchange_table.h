// Table of the exchanges the front serves (key: MarketCode, whole), with the
// lookups by alternate code and by exchange id, which walk the rows in
// ascending market-code order and return the first match.
//
// The request thread overwrites rows after each login, and drops the rows a
// successful synchronisation no longer lists (DropStale), while the event thread
// and the extension calls read them: readers on other threads use the Copy and
// Read forms, which copy or read the row under the table mutex.
#ifndef ZV_MDAPI_TABLES_EXCHANGE_TABLE_H
#define ZV_MDAPI_TABLES_EXCHANGE_TABLE_H

#include <cstring>

#include "mdapi/data/sync_records.h"
#include "mdapi/tables/indexed_table.h"

struct SExchangeKey {
    static std::string_view Key(const SZVFExchangeInfoField* rec, STableKeyBuf*) {
        return WholeKey(rec->MarketCode);
    }
};

class CExchangeInfoTable : public CIndexedTable<SZVFExchangeInfoField, SExchangeKey> {
  public:
    explicit CExchangeInfoTable(int reserve) : CIndexedTable(reserve) {}

    // First row in market-code order whose AltCode equals query->AltCode, or null.
    SZVFExchangeInfoField* FindByAltCode(const SZVFExchangeInfoField* query) {
        CTableLock hold(m_Mutex);
        return ByAltCodeLocked(query);
    }
    // First row in market-code order whose ExchangeID equals query->ExchangeID, or null.
    SZVFExchangeInfoField* FindByExchangeId(const SZVFExchangeInfoField* query) {
        CTableLock hold(m_Mutex);
        return ByExchangeIdLocked(query);
    }

    // The same two, copying the row into *out under the mutex; false (and *out
    // unchanged) when no row matches.
    bool FindByAltCodeCopy(const SZVFExchangeInfoField* query, SZVFExchangeInfoField* out) {
        CTableLock hold(m_Mutex);
        return CopyRow(ByAltCodeLocked(query), out);
    }
    bool FindByExchangeIdCopy(const SZVFExchangeInfoField* query, SZVFExchangeInfoField* out) {
        CTableLock hold(m_Mutex);
        return CopyRow(ByExchangeIdLocked(query), out);
    }
    // FindByAltCodeCopy among the rows stored since the last BeginRefresh (indexed_table.h).
    bool FindRefreshedByAltCodeCopy(const SZVFExchangeInfoField* query, SZVFExchangeInfoField* out) {
        CTableLock hold(m_Mutex);
        return CopyRow(ByAltCodeLocked(query, true), out);
    }

  private:
    SZVFExchangeInfoField* ByAltCodeLocked(const SZVFExchangeInfoField* query, bool refreshedOnly = false) {
        return FirstInKeyOrderLocked(
            [query](const SZVFExchangeInfoField& row) {
                return std::strncmp(row.AltCode, query->AltCode, sizeof(row.AltCode)) == 0;
            },
            refreshedOnly);
    }
    SZVFExchangeInfoField* ByExchangeIdLocked(const SZVFExchangeInfoField* query) {
        return FirstInKeyOrderLocked([query](const SZVFExchangeInfoField& row) {
            return std::strncmp(row.ExchangeID, query->ExchangeID, sizeof(row.ExchangeID)) == 0;
        });
    }
};

#endif  // ZV_MDAPI_TABLES_EXCHANGE_TABLE_H
