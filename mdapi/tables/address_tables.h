// Tables of registered fronts and name servers (key: the registered address
// text, whole). Rows are only added or overwritten while the instance lives;
// walks in registration order hold Mutex() (see indexed_table.h).
#ifndef ZV_MDAPI_TABLES_ADDRESS_TABLES_H
#define ZV_MDAPI_TABLES_ADDRESS_TABLES_H

#include "mdapi/data/address_records.h"
#include "mdapi/tables/indexed_table.h"

struct SFrontAddressKey {
    static std::string_view Key(const SZVFFrontAddressField* rec, STableKeyBuf*) {
        return WholeKey(rec->Address);
    }
};
struct SNsAddressKey {
    static std::string_view Key(const SZVFNsAddressField* rec, STableKeyBuf*) {
        return WholeKey(rec->Address);
    }
};

class CFrontAddressTable : public CIndexedTable<SZVFFrontAddressField, SFrontAddressKey> {
  public:
    explicit CFrontAddressTable(int reserve) : CIndexedTable(reserve) {}
};

// GetCount (no lock) is what front discovery reads.
class CNsAddressTable : public CIndexedTable<SZVFNsAddressField, SNsAddressKey> {
  public:
    explicit CNsAddressTable(int reserve) : CIndexedTable(reserve) {}
};

#endif  // ZV_MDAPI_TABLES_ADDRESS_TABLES_H
