// The scripted market of udpsend: ticks read from a script text, or generated as a deterministic
// random walk. Plain functions over values; safe on any thread.
//
// Script: one tick a line, '#' starts a comment, fields separated by blanks:
//   key market code month price volume [time [status]]
// e.g. "1001 1 IF 2401 3500.2 12 09:30:00". market is one character; time is HH:MM:SS
// (default 09:30:00); status is 0 for futures (the default) or another digit for options, whose
// code is then the full code (month ignored).
#ifndef ZV_TOOLS_UDPSEND_MARKET_SCRIPT_H
#define ZV_TOOLS_UDPSEND_MARKET_SCRIPT_H

#include <cstdint>
#include <string>
#include <vector>

struct Tick {
    uint32_t key = 0;
    char market = '1';
    std::string code;   // at most 8 characters for status 0, 32 otherwise
    std::string month;  // at most 8 characters
    double price = 0;   // 0 to 214748
    int volume = 0;
    std::string time = "09:30:00";
    int status = 0;
};

// Parses script into ticks (appended). False with *error naming the line on a malformed line.
bool ParseMarketScript(const std::string& script, std::vector<Tick>* ticks, std::string* error);

// rounds x instruments ticks: instrument i has key 1000 + i, code "IF"/"IC"/"IH"/"IM" by i, month
// "2401" + i / 4, a price walking from 3500 in steps of 0.2, growing volume and a clock from 09:30:00.
std::vector<Tick> GenerateMarket(int instruments, int rounds, uint32_t seed);

#endif  // ZV_TOOLS_UDPSEND_MARKET_SCRIPT_H
