// Row types and the constant row tables of the code dictionaries.
//
// Private to mdapi/dict: CZVFApiDictMgr's lookups read these tables. Every
// table is constexpr data (no constructor runs at load), so a lookup is valid
// from the first instruction of the process on, from any thread.
// Each dictionary holds at most one row per key.
#ifndef ZV_MDAPI_DICT_API_DICT_ROWS_H
#define ZV_MDAPI_DICT_API_DICT_ROWS_H

#include <cstddef>

namespace dict_rows {

struct SCharRow {
    char Key;
    char Value;
};
struct STextRow {
    const char* Key;
    const char* Value;
};
struct SCharTextRow {
    char Key;
    const char* Value;
};
struct STextCharRow {
    const char* Key;
    char Value;
};
struct SExchCodeRow {
    const char* Exchange;
    const char* Code;
    char Value;
};

// A dictionary: its rows and their number.
template <typename Row>
struct SDict {
    const Row* Rows;
    int Count;
};

template <typename Row, std::size_t N>
constexpr SDict<Row> MakeDict(const Row (&rows)[N]) {
    return SDict<Row>{rows, static_cast<int>(N)};
}

extern const SDict<SCharRow> kCharDicts[37];
extern const SDict<STextRow> kTextDicts[6];
extern const SDict<SCharTextRow> kCharTextDicts[2];
extern const SDict<STextCharRow> kTextCharDicts[2];
extern const SDict<SExchCodeRow> kExchCodeDict;

}  // namespace dict_rows

#endif  // ZV_MDAPI_DICT_API_DICT_ROWS_H
