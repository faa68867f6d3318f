// Process-wide code-translation dictionaries.
//
// CZVFApiDictMgr carries 48 fixed dictionaries in five families that map the
// single-character codes and short code texts of one vocabulary to another.
// The rows are compile-time constant tables (no dynamic initialisation, so no
// static-initialisation-order hazard: a lookup from another translation unit's
// static constructor already sees every row). Nothing adds, changes or removes a
// row at run time.
//
// Thread-safety: every lookup is static, takes no lock and only reads constant
// data; call from any thread. Returned texts are string literals and stay valid
// for the life of the process.
//
// The one dictionary the library reads is text dictionary 4 (server exchange
// code such as "sfe" to exchange id such as "SHFE"), used by the front query
// after login. The others are reachable through the same lookups.
#ifndef ZV_MDAPI_DICT_API_DICT_MGR_H
#define ZV_MDAPI_DICT_API_DICT_MGR_H

// Key of the exchange-code dictionary: exchange text of at most 5 characters and
// code text of at most 2 characters, both always terminated (longer input is cut).
struct SExchCodeKey {
    char Exchange[6];
    char Code[3];

    SExchCodeKey(const char* exchange, const char* code);

    // Descending order: a sorts before b when a's exchange compares greater than
    // b's (bytes), or the exchanges are equal and a's code compares greater.
    bool operator<(const SExchCodeKey& other) const;
    bool operator==(const SExchCodeKey& other) const;
};
static_assert(sizeof(SExchCodeKey) == 9, "SExchCodeKey is 9 bytes");

class CZVFApiDictMgr {
  public:
    // Number of dictionaries per family; valid indexes are 0 .. count - 1.
    static constexpr int kCharDictCount = 37;
    static constexpr int kTextDictCount = 6;
    static constexpr int kCharTextDictCount = 2;
    static constexpr int kTextCharDictCount = 2;

    // Index of the text dictionary from server exchange codes to exchange ids.
    static constexpr int kExchangeIdDict = 4;

    virtual ~CZVFApiDictMgr() = default;

    // Value of `code` in char dictionary `index`. Without a row (or for an index
    // outside 0..36): ' ' when code is NUL or a blank, else '@'.
    static char ConvertChar(char code, int index);

    // Value of `code` in text dictionary `index`. Without a row (or for an index
    // outside 0..5): "" when code is empty or null, else "@".
    static const char* ConvertString(const char* code, int index);

    // Value of `code` in char-to-text dictionary `index`. Without a row (or for an
    // index outside 0..1): "" when code is NUL or a blank, else "@".
    static const char* CharToText(char code, int index);

    // Value of `code` in text-to-char dictionary `index`. Without a row (or for an
    // index outside 0..1): ' ' when code is empty or null, else '@'.
    static char StringToChar(const char* code, int index);

    // Exchange-code dictionary: the key is (exchange, code) when exchange is
    // exactly "CZCE" or "DCE", else ("DEF", code); both parts are cut as in
    // SExchCodeKey. '@' when the key has no row (also for an empty code).
    static char ExchangeCodeToChar(const char* code, const char* exchange);

  protected:
    CZVFApiDictMgr() = default;  // nothing creates an instance
};

#endif  // ZV_MDAPI_DICT_API_DICT_MGR_H
