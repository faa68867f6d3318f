// Market scripts of the simulated front.
#include "tools/simfront/market_script.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "tools/simfront/line.h"
#include "tools/simfront/market.h"

namespace simfront {

namespace {

// "123.4" -> 12340 hundredths; false when it is no price.
bool ParsePrice(const std::string& s, int64_t* out) {
    if (s.empty()) return false;
    int64_t whole = 0, frac = 0;
    int frac_digits = 0;
    bool dot = false;
    size_t i = 0;
    bool neg = s[0] == '-';
    // The sign is kept apart and applied to the final sum, because "-0.5" has a whole part of 0
    // that could not carry it; the result is -50.
    if (neg) i = 1;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '.' && !dot) {
            dot = true;
        } else if (c >= '0' && c <= '9') {
            if (dot) {
                if (++frac_digits > 2) return false;
                frac = frac * 10 + (c - '0');
            } else {
                whole = whole * 10 + (c - '0');
                // Checked after each digit, so neither this loop nor the later multiplication by
                // 100 can overflow 64 bits.
                if (whole > 1000000000000LL) return false;
            }
        } else {
            return false;
        }
    }
    // A single decimal digit means tenths: "7.5" gives frac 5, then 50, so 750; "7.05" has two
    // digits and stays at 5, so 705.
    if (frac_digits == 1) frac *= 10;
    *out = (whole * 100 + frac) * (neg ? -1 : 1);
    return true;
}

// Takes an optional sign and then digits only; an empty text or a lone sign is refused, and out is
// written only on success.
bool ParseInt(const std::string& s, int* out) {
    if (s.empty()) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t j = i; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9' || j > 10) return false;
    *out = static_cast<int>(ParseLong(s));
    return true;
}

// Joins the words from index from on with single spaces, so runs of blanks in a name collapse;
// empty when no word is left.
std::string Rest(const std::vector<std::string>& w, size_t from) {
    std::string r;
    for (size_t i = from; i < w.size(); ++i) {
        if (!r.empty()) r += ' ';
        r += w[i];
    }
    return r;
}

}  // namespace

bool ParseMarketScript(const std::string& text, Market* market, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int lineno = 0;
    bool cleared = false;
    auto fail = [&](const std::string& why) {
        *error = "market script line " + std::to_string(lineno) + ": " + why;
        return false;
    };
    // Clearing waits until the first exchange or instrument has passed its checks, so a script
    // that only sets the day keeps the tables it found.
    auto clear_once = [&] {
        if (!cleared) market->Clear();
        cleared = true;
    };
    while (std::getline(in, line)) {
        ++lineno;
        auto hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream ws(line);
        std::vector<std::string> w;
        for (std::string t; ws >> t;) {
            // The front's lines separate their fields with '|', so one inside a code or name would
            // shift the fields after it. Comments are already cut off here and may contain it.
            if (t.find('|') != std::string::npos) return fail("'|' is not allowed");
            w.push_back(t);
        }
        if (w.empty()) continue;
        const std::string& kind = w[0];
        if (kind == "day") {
            if (w.size() != 2 || w[1].size() != 8) return fail("day needs YYYYMMDD");
            market->SetTradingDay(w[1]);
        } else if (kind == "exchange") {
            Exchange e;
            if (w.size() < 5 || !ParseInt(w[4], &e.clock_offset_s)) return fail("exchange needs 4 fields");
            e.server_code = w[1];
            e.market_code = w[2];
            e.alt_code = w[3];
            size_t next = 5;
            // Only the exact words 0 and 1 count as the flag; any other word already starts the
            // name. A name that itself begins with such a word needs the flag written before it.
            if (w.size() > 5 && (w[5] == "0" || w[5] == "1")) {
                e.listed = w[5] == "1";
                next = 6;
            }
            e.name = Rest(w, next);
            if (e.market_code.size() > 8) return fail("market code longer than 8");
            clear_once();
            market->AddExchange(e);
        } else if (kind == "future" || kind == "second" || kind == "option") {
            Instrument i;
            i.list = kind == "future"   ? InstrumentList::kFutures
                     : kind == "second" ? InstrumentList::kSecond
                                        : InstrumentList::kOptions;
            size_t need = kind == "option" ? 5 : 4;
            if (w.size() < need || !ParsePrice(w[3], &i.base_price))
                return fail(kind + " needs id, market code, price");
            i.id = w[1];
            i.market_code = w[2];
            size_t next = 4;
            if (kind == "option") {
                i.delivery = w[4];
                next = 5;
                // "-" holds the place of a missing underlying so that a multiple can follow: in
                // "option X M 12.5 2603 - 100 0.5" the multiple is 100 and the tick 50 hundredths.
                if (w.size() > next) {
                    if (w[next] != "-") i.underlying = w[next];
                    ++next;
                }
            }
            // The optional fields go by position, so a name can only follow both a multiple and a
            // tick.
            if (w.size() > next && !ParseInt(w[next++], &i.multiple)) return fail("bad multiple");
            if (w.size() > next) {
                int64_t tick = 0;
                if (!ParsePrice(w[next++], &tick) || tick <= 0) return fail("bad tick");
                i.tick = static_cast<int>(tick);
            }
            i.name = Rest(w, next);
            if (i.name.empty()) i.name = i.id;
            if (i.id.size() > 80) return fail("instrument id longer than 80");
            // Entries go into the market as they are read; a later bad line returns false but
            // leaves this one in place.
            clear_once();
            market->AddInstrument(i);
        } else {
            return fail("unknown entry '" + kind + "'");
        }
    }
    return true;
}

bool LoadMarketScript(const std::string& path, Market* market, std::string* error) {
    std::ifstream f(path);
    if (!f) {
        *error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    // An empty file only sets the fail state of ss; str() is still empty, and the parse succeeds
    // without changing the market.
    ss << f.rdbuf();
    return ParseMarketScript(ss.str(), market, error);
}

}  // namespace simfront
