// Instrument sets of the subscription bookkeeping: CSpecificInstrTable (key
// InstrumentID, whole) for the groups without exchange, CZVSpecificInstrTable
// (key "ExchangeID|InstrumentID") for the groups with exchange. The data
// manager holds eight of each; its group locks serialise walks over a group's
// sets (group lock first, then the table mutex).
#ifndef ZV_MDAPI_TABLES_INSTR_SET_TABLES_H
#define ZV_MDAPI_TABLES_INSTR_SET_TABLES_H

#include "mdapi/mdapi.h"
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
};

class CZVSpecificInstrTable
    : public CIndexedTable<ZorvantaAPI::CZVSpecificInstrumentField, SZVSpecificInstrKey> {
  public:
    explicit CZVSpecificInstrTable(int reserve) : CIndexedTable(reserve) {}
};

#endif  // ZV_MDAPI_TABLES_INSTR_SET_TABLES_H
