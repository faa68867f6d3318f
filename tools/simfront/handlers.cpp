// Registry of answers by function number.
#include "tools/simfront/handlers.h"

namespace simfront {

// The row count goes into the head before the rows are moved away: two rows and no extra give
// "Y|2|".
Answer Yes(std::vector<std::string> rows, const std::string& extra) {
    Answer a;
    a.head = "Y|" + std::to_string(rows.size()) + "|" + extra;
    a.rows = std::move(rows);
    return a;
}

Answer No(int code, const std::string& text) {
    Answer a;
    a.head = "N|" + std::to_string(code) + "|" + text + "|";
    return a;
}

// Replaces an earlier handler for the same function number.
void HandlerRegistry::Set(int function, Handler h) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[function] = std::move(h);
}

void HandlerRegistry::Remove(int function) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_.erase(function);
}

// The copy is made under the lock, so the caller runs it unlocked and a later Set or Remove cannot
// disturb it.
Handler HandlerRegistry::Get(int function) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handlers_.find(function);
    return it == handlers_.end() ? Handler() : it->second;
}

}  // namespace simfront
