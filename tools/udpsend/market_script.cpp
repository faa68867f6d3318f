/*
 * Builds lists of Tick values, either by parsing script text or by running a seeded random walk.
 * The parser strips comments, splits a line into words, checks them through the small helpers and
 * appends a tick only once its whole line has passed. It stops at the first bad line, leaving
 * ticks from earlier lines in the caller's vector. The generator goes round by round, so the ticks
 * of one round share a clock value.
 */
#include "tools/udpsend/market_script.h"

#include <charconv>
#include <random>
#include <sstream>

namespace {

// from_chars stops at the first character it cannot use, so ptr must also have reached the end:
// "12x" yields 12 but is refused.
bool ParseNumber(const std::string& s, double* out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

template <class T>
bool ParseInt(const std::string& s, T* out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ValidTime(const std::string& t) { return t.size() == 8 && t[2] == ':' && t[5] == ':'; }

}  // namespace

bool ParseMarketScript(const std::string& script, std::vector<Tick>* ticks, std::string* error) {
    std::istringstream in(script);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        Tick t;
        // The two price comparisons also refuse nan and inf, which from_chars accepts as numbers.
        bool ok = w.size() >= 6 && w.size() <= 8 && ParseInt(w[0], &t.key) && w[1].size() == 1 &&
                  ParseNumber(w[4], &t.price) && t.price >= 0 && t.price <= 214748 &&
                  ParseInt(w[5], &t.volume);
        if (ok) {
            t.market = w[1][0];
            t.code = w[2];
            t.month = w[3];
            if (w.size() >= 7) t.time = w[6];
            if (w.size() == 8) ok = ParseInt(w[7], &t.status) && t.status >= 0 && t.status <= 9;
            // Comes after the status is read because the status sets the code limit: a
            // 12-character code passes with status 1 but fails with 0.
            ok =
                ok && ValidTime(t.time) && t.month.size() <= 8 && t.code.size() <= (t.status == 0 ? 8u : 32u);
        }
        if (!ok) {
            *error = "line " + std::to_string(number) +
                     ": expected 'key market code month price volume [time [status]]'";
            return false;
        }
        ticks->push_back(t);
    }
    return true;
}

std::vector<Tick> GenerateMarket(int instruments, int rounds, uint32_t seed) {
    static const char* kCodes[] = {"IF", "IC", "IH", "IM"};
    std::mt19937 rng(seed);
    std::vector<double> price(instruments, 3500.0);
    std::vector<int> volume(instruments, 0);
    std::vector<Tick> ticks;
    for (int r = 0; r < rounds; ++r) {
        const int secs = 9 * 3600 + 30 * 60 + r;
        char clock[9];
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", secs / 3600 % 24, secs / 60 % 60, secs % 60);
        for (int i = 0; i < instruments; ++i) {
            // The cast precedes the subtraction because rng() is unsigned and 0 - 2 would wrap;
            // one step is thus -0.4 to 0.4.
            price[i] += 0.2 * (static_cast<int>(rng() % 5) - 2);
            if (price[i] < 1) price[i] = 1;
            volume[i] += 1 + static_cast<int>(rng() % 10);
            Tick t;
            t.key = 1000 + static_cast<uint32_t>(i);
            t.code = kCodes[i % 4];
            // Four neighbouring instruments share a month: i = 5 gives IC 2402, and i = 48 is back
            // at 2401.
            t.month = std::to_string(2401 + i / 4 % 12);
            t.price = price[i];
            t.volume = volume[i];
            t.time = clock;
            ticks.push_back(t);
        }
    }
    return ticks;
}
