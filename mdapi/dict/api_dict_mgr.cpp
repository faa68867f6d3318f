// Lookups of the code dictionaries over the constant rows of api_dict_rows.cpp.
//
// Each dictionary has at most 28 rows, so a linear scan is as fast as a tree
// and needs no built structure at all.
#include "mdapi/dict/api_dict_mgr.h"

#include <cstring>

#include "mdapi/dict/api_dict_rows.h"
#include "support/util/safe_string.h"

using namespace dict_rows;

namespace {

// Translates one code per call by scanning a constant table: the index picks the dictionary,
// FindRow returns the row whose key equals the code, and that row's value is the answer. If the
// index is out of range or no row matches, the four indexed lookups give a blank or empty result
// for an absent code and '@' for an unknown one. The exchange-code lookup takes no index and
// builds a two-part key before scanning its own table. Nothing is kept between calls.
bool IsNulOrBlank(char c) { return c == '\0' || c == ' '; }
bool IsEmptyText(const char* s) { return s == nullptr || s[0] == '\0'; }

// Row of `key` in `dict`, or null.
template <typename Row, typename Key, typename Eq>
const Row* FindRow(const SDict<Row>& dict, Key key, Eq eq) {
    for (int i = 0; i < dict.Count; ++i) {
        if (eq(dict.Rows[i].Key, key)) return &dict.Rows[i];
    }
    return nullptr;
}

bool CharEq(char a, char b) { return a == b; }
bool TextEq(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace

SExchCodeKey::SExchCodeKey(const char* exchange, const char* code) {
    Exchange[0] = '\0';
    Code[0] = '\0';
    SafeCopy(Exchange, exchange, sizeof(Exchange) - 1);
    SafeCopy(Code, code, sizeof(Code) - 1);
}

bool SExchCodeKey::operator<(const SExchCodeKey& other) const {
    int c = std::strcmp(Exchange, other.Exchange);
    // The reversed sign makes the order descending: "DEF" comes before "DCE", and "DCE" before
    // "CZCE".
    if (c != 0) return c > 0;
    return std::strcmp(Code, other.Code) > 0;
}

bool SExchCodeKey::operator==(const SExchCodeKey& other) const {
    return std::strcmp(Exchange, other.Exchange) == 0 && std::strcmp(Code, other.Code) == 0;
}

char CZVFApiDictMgr::ConvertChar(char code, int index) {
    if (index >= 0 && index < kCharDictCount) {
        // The scan runs before the blank test because a blank can have its own row: ' ' in
        // dictionary 2 gives '1'.
        if (const SCharRow* row = FindRow(kCharDicts[index], code, CharEq)) return row->Value;
    }
    return IsNulOrBlank(code) ? ' ' : '@';
}

const char* CZVFApiDictMgr::ConvertString(const char* code, int index) {
    // Null becomes "" here, since strcmp and the code[0] test below need a real string.
    if (IsEmptyText(code)) code = "";
    if (index >= 0 && index < kTextDictCount) {
        if (const STextRow* row = FindRow(kTextDicts[index], code, TextEq)) return row->Value;
    }
    return code[0] == '\0' ? "" : "@";
}

const char* CZVFApiDictMgr::CharToText(char code, int index) {
    if (index >= 0 && index < kCharTextDictCount) {
        if (const SCharTextRow* row = FindRow(kCharTextDicts[index], code, CharEq)) return row->Value;
    }
    return IsNulOrBlank(code) ? "" : "@";
}

char CZVFApiDictMgr::StringToChar(const char* code, int index) {
    if (IsEmptyText(code)) code = "";
    if (index >= 0 && index < kTextCharDictCount) {
        if (const STextCharRow* row = FindRow(kTextCharDicts[index], code, TextEq)) return row->Value;
    }
    return code[0] == '\0' ? ' ' : '@';
}

char CZVFApiDictMgr::ExchangeCodeToChar(const char* code, const char* exchange) {
    if (exchange == nullptr) exchange = "";
    const bool own = std::strcmp(exchange, "CZCE") == 0 || std::strcmp(exchange, "DCE") == 0;
    // The exchange decides the meaning: code "11" gives '0' for DCE, '1' for CZCE and '@' for
    // "SHFE", which falls under DEF.
    const SExchCodeKey key(own ? exchange : "DEF", code);
    for (int i = 0; i < kExchCodeDict.Count; ++i) {
        const SExchCodeRow& row = kExchCodeDict.Rows[i];
        if (std::strcmp(row.Exchange, key.Exchange) == 0 && std::strcmp(row.Code, key.Code) == 0) {
            return row.Value;
        }
    }
    return '@';
}
