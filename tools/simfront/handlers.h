// Registry of the simulated front's answers, keyed by function number.
//
// A handler turns one request line into an answer: a head (the answer's
// fields from field 3 on, such as "Y|2|") and the rows that continuation
// requests fetch one by one. The session frames them ("A|f1|f2|...").
// Adding a function's answer is one Set call.
//
// Thread-safety: the registry is safe from any thread (mutex_ guards
// handlers_); handlers run on the session thread of the request.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/simfront/line.h"

namespace simfront {

class Session;
struct ServerContext;

struct Request {
    std::string_view text;  // the whole line as received
    const LineView& fields;
    int function;
    Session& session;
    ServerContext& ctx;
};

struct Answer {
    std::string head;               // fields 3.. of the head answer; empty: no answer
    std::vector<std::string> rows;  // fields 3.. of each row
    bool close_after = false;       // end the link once the answer is sent
};

// "Y|<rows>|" followed by extra head fields, with the rows.
Answer Yes(std::vector<std::string> rows, const std::string& extra = "");
// "N|<code>|<text>|".
Answer No(int code, const std::string& text);

using Handler = std::function<Answer(const Request&)>;

class HandlerRegistry {
  public:
    void Set(int function, Handler h);
    void Remove(int function);
    // A copy of the handler, or an empty one.
    Handler Get(int function) const;

  private:
    mutable std::mutex mutex_;
    std::map<int, Handler> handlers_;  // guarded by mutex_
};

// Registers the built-in answers: login (6011), the synchronisation queries
// (6250, 9901, 6038, 6030, 6037, 6168, 6105, 6018) and subscriptions (5459).
void RegisterLoginHandlers(HandlerRegistry& r);
void RegisterSyncHandlers(HandlerRegistry& r);
void RegisterSubscribeHandlers(HandlerRegistry& r);

}  // namespace simfront
