// Market scripts: a small text format that replaces the built-in market.
//
//   # comment
//   day 20260105
//   exchange <server code> <market code> <alternate code> <clock offset s> [listed 1|0] [name]
//   future <id> <market code> <price> [multiple] [tick] [name]
//   second <id> <market code> <price> [multiple] [tick] [name]
//   option <id> <market code> <price> <delivery> [underlying|-] [multiple] [tick] [name]
//
// Prices are decimal texts with at most two decimals. A script that names any
// exchange or instrument replaces the whole table.
// Thread-safety: call before the server starts.
#pragma once

#include <string>

namespace simfront {

class Market;

// Parses script text into market. False with a message naming the line.
bool ParseMarketScript(const std::string& text, Market* market, std::string* error);
// Reads and parses a script file.
bool LoadMarketScript(const std::string& path, Market* market, std::string* error);

}  // namespace simfront
