// The parts of testos::RunChild that both systems share: a child's output cut into lines as it
// arrives, and a whole file read back.
#pragma once

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/os/test_os.h"

namespace testos {

// Moves the finished lines of *pending into r (a "\r" before the "\n" dropped), calling onLine
// after each; an unfinished last line stays in *pending.
inline void TakeLines(std::string* pending, ChildResult* r, const std::function<void(size_t)>& onLine) {
    for (size_t end = pending->find('\n'); end != std::string::npos; end = pending->find('\n')) {
        std::string line = pending->substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pending->erase(0, end + 1);
        r->lines.push_back(line);
        if (onLine) onLine(r->lines.size());
    }
}

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testos
