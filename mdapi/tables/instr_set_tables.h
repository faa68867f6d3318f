// Instrument sets of the subscription bookkeeping: CSpecificInstrTable (key
// InstrumentID, whole) for the groups without exchange, CZVSpecificInstrTable
// (key "ExchangeID|InstrumentID") for the groups with exchange. The data
// manager holds eight of each; its group locks serialise walks over a group's
// sets (group lock first, then the table mutex). CSpecificInstrTable also counts its removals and all its changes.
#ifndef ZV_MDAPI_TABLES_INSTR_SET_TABLES_H
#define ZV_MDAPI_TABLES_INSTR_SET_TABLES_H

#include <atomic>
#include <cstdint>

#include "zvmdapi/mdapi.h"
#include "mdapi/tables/indexed_table.h"

struct SSpecificInstrKey {
    static std::string_view Key(const ZorvantaAPI::CMdSpecificInstrumentField* rec, STableKeyBuf*) {
        return WholeKey(rec->InstrumentID);
    }
};
struct SZVSpecificInstrKey {
    static std::string_view Key(const ZorvantaAPI::CZVSpecificInstrumentField* rec, STableKeyBuf* buf) {
        return JoinKey(buf, {WholeKey(rec->ExchangeID), WholeKey(rec->InstrumentID)});
    }
};

class CSpecificInstrTable : public CIndexedTable<ZorvantaAPI::CMdSpecificInstrumentField, SSpecificInstrKey> {
  public:
    explicit CSpecificInstrTable(int reserve) : CIndexedTable(reserve) {}

    // Grows with every Remove of a row and every Clear; never goes back. Read without the
    // mutex, so a reader on another thread (the UDP receive thread) learns cheaply that rows
    // may have gone since it last looked.
    uint64_t Removals() const { return m_Removals.load(std::memory_order_acquire); }
    // The same for every change of the set: grows with every row added as well. A reader that
    // remembers answers of the set keeps them while this reads the same.
    uint64_t Changes() const { return m_Changes.load(std::memory_order_acquire); }

  protected:
    bool OnRowInserted(ZorvantaAPI::CMdSpecificInstrumentField*, std::string_view) override {
        m_Changes.fetch_add(1, std::memory_order_acq_rel);
        return true;
    }
    void OnRowRemoved(ZorvantaAPI::CMdSpecificInstrumentField*, std::string_view) override { Count(); }
    void OnRowsCleared() override { Count(); }

  private:
    void Count() {
        m_Removals.fetch_add(1, std::memory_order_acq_rel);
        m_Changes.fetch_add(1, std::memory_order_acq_rel);
    }

    std::atomic<uint64_t> m_Removals{0};  // written under m_Mutex
    std::atomic<uint64_t> m_Changes{0};   // written under m_Mutex
};

class CZVSpecificInstrTable
    : public CIndexedTable<ZorvantaAPI::CZVSpecificInstrumentField, SZVSpecificInstrKey> {
  public:
    explicit CZVSpecificInstrTable(int reserve) : CIndexedTable(reserve) {}
};

#endif  // ZV_MDAPI_TABLES_INSTR_SET_TABLES_H
