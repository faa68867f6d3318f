// The "kind x count, ..." text of testos::ThreadsText and HandlesText, shared by both systems.
#pragma once

#include <map>
#include <string>

namespace testos {

inline std::string KindsText(const std::map<std::string, int>& kinds) {
    std::string out;
    for (const auto& [kind, n] : kinds) out += kind + " x" + std::to_string(n) + ", ";
    return out;
}

}  // namespace testos
