// Table of instruments (key "ExchangeID|InstrumentID") with the fall-back
// lookup by instrument id alone.
//
// FindWithFallback: the exact key first; when that misses, the first row in
// ascending key order whose InstrumentID equals the query's (so among several
// exchanges the one whose key sorts first in byte order wins: "SSEA|x" before
// "SSE|x", since 'A' < '|'). The query needs only InstrumentID and ExchangeID.
// A further index by instrument id makes the fall-back logarithmic too.
// The request thread overwrites rows after each login, and drops the rows a
// successful synchronisation no longer lists (DropStale), while the event thread
// and the subscribe calls read them: readers on other threads use the Copy and
// Read forms.
#ifndef ZV_MDAPI_TABLES_INSTRUMENT_TABLE_H
#define ZV_MDAPI_TABLES_INSTRUMENT_TABLE_H

#include <cstring>
#include <map>
#include <new>
#include <string>

#include "mdapi/data/sync_records.h"
#include "mdapi/tables/indexed_table.h"

struct SInstrumentKey {
    static std::string_view Key(const SZVFInstrInfoField* rec, STableKeyBuf* buf) {
        return JoinKey(buf, {WholeKey(rec->ExchangeID), WholeKey(rec->InstrumentID)});
    }
};

class CInstrumentInfoTable : public CIndexedTable<SZVFInstrInfoField, SInstrumentKey> {
  public:
    explicit CInstrumentInfoTable(int reserve) : CIndexedTable(reserve) {}

    // The row as described above, or null.
    SZVFInstrInfoField* FindWithFallback(const SZVFInstrInfoField* query) {
        CTableLock hold(m_Mutex);
        return FallbackLocked(query);
    }

    // The same, copying the row into *out under the mutex; false (and *out
    // unchanged) when no row matches.
    bool FindWithFallbackCopy(const SZVFInstrInfoField* query, SZVFInstrInfoField* out) {
        CTableLock hold(m_Mutex);
        return CopyRow(FallbackLocked(query), out);
    }

    // The same, calling read(row) under the mutex instead of copying the row; false
    // (read not called) when no row matches.
    template <typename Read>
    bool ReadWithFallback(const SZVFInstrInfoField* query, Read read) {
        CTableLock hold(m_Mutex);
        return ReadRow(FallbackLocked(query), read);
    }

  private:
    // Text of the further index: instrument id, NUL, key. NUL sorts below every other
    // byte, so the entries are ordered by instrument id first and by key within one.
    struct SByIdBuf {
        char Text[sizeof(SZVFInstrInfoField::InstrumentID) + STableKeyBuf::kSize];
    };
    static std::string_view ByIdText(std::string_view id, std::string_view key, SByIdBuf* buf) {
        if (!id.empty()) std::memcpy(buf->Text, id.data(), id.size());
        buf->Text[id.size()] = '\0';
        if (!key.empty()) std::memcpy(buf->Text + id.size() + 1, key.data(), key.size());
        return std::string_view(buf->Text, id.size() + 1 + key.size());
    }

    SZVFInstrInfoField* FallbackLocked(const SZVFInstrInfoField* query) {
        if (SZVFInstrInfoField* row = FindLocked(query)) return row;
        // The first row in key order with this instrument id: the first entry of the
        // further index at or after "id NUL".
        SByIdBuf buf;
        const std::string_view id = WholeKey(query->InstrumentID);
        const std::string_view probe = ByIdText(id, std::string_view(), &buf);
        auto it = m_ById.lower_bound(probe);
        if (it == m_ById.end() || it->first.compare(0, probe.size(), probe) != 0) return nullptr;
        return it->second;
    }

    bool OnRowInserted(SZVFInstrInfoField* row, std::string_view key) override {
        SByIdBuf buf;
        try {
            m_ById.emplace(std::string(ByIdText(WholeKey(row->InstrumentID), key, &buf)), row);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    void OnRowRemoved(SZVFInstrInfoField* row, std::string_view key) override {
        SByIdBuf buf;
        auto it = m_ById.find(ByIdText(WholeKey(row->InstrumentID), key, &buf));
        if (it != m_ById.end()) m_ById.erase(it);
    }
    void OnRowsCleared() override { m_ById.clear(); }

    // Instrument id, NUL, key -> row; one entry per row. Guarded by m_Mutex.
    std::map<std::string, SZVFInstrInfoField*, std::less<>> m_ById;
};

#endif  // ZV_MDAPI_TABLES_INSTRUMENT_TABLE_H
