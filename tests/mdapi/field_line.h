// Builds test lines of '|'-separated fields, as the front and the transport write them.
//
// Thread-safety: plain functions over their arguments.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testlines {

// A line of n fields "B|||function|..." whose field i is values[i] (empty when not given).
inline std::string FieldLine(const char* function, const std::vector<std::pair<int, std::string>>& values,
                             int n = 63) {
    std::vector<std::string> fields(n);
    fields[0] = "B";
    fields[3] = function;
    for (const auto& [index, text] : values) fields.at(index) = text;
    std::string line;
    for (const auto& f : fields) line += f + "|";
    return line;
}

}  // namespace testlines
