// Login answers (function 6011) of the simulated front.
//
// The broker-name query logs in with the query account and learns the
// broker's full name from field 23; a real login is answered "Y" with the
// trading day (field 8), the system name (23), the login answer text (43) and
// the login time (44), or "N" with a code (4) and a text (5).
#include <chrono>

#include "tools/simfront/handlers.h"
#include "tools/simfront/market.h"
#include "tools/simfront/server_context.h"
#include "tools/simfront/session.h"

namespace simfront {

namespace {

Answer LoginAnswer(const Request& r) {
    const ServerConfig& cfg = r.ctx.config;
    // Function 61 carries user and password one field later.
    const size_t user_field = r.function == 61 ? 7 : 6;
    const std::string user(r.fields.At(user_field));
    const std::string password(r.fields.At(user_field + 1));
    char now[9];
    int ms = 0;
    TimeOfDay(now, &ms);

    if (user == cfg.query_user && password == cfg.query_password) {
        r.session.SetLoggedIn(user, true);
        Answer a;
        a.head = AnswerBody()
                     .Set(3, "Y")
                     .Set(4, "0")
                     .Set(8, r.ctx.market.TradingDay())
                     .Set(23, cfg.broker_name)
                     .Set(44, now)
                     .Build();
        return a;
    }
    int code = 0;
    std::string text;
    if (r.ctx.faults.TakeLoginRefusal(&code, &text)) return No(code, text);
    if (user.empty()) return No(1002, "用户名不能为空");
    if (!cfg.accounts.empty()) {
        auto it = cfg.accounts.find(user);
        if (it == cfg.accounts.end() || it->second != password) return No(1001, "用户名或密码错误");
    }
    r.session.SetLoggedIn(user, false);
    Answer a;
    a.head = AnswerBody()
                 .Set(3, "Y")
                 .Set(4, "0")
                 .Set(8, r.ctx.market.TradingDay())
                 .Set(23, cfg.system_name)
                 .Set(43, cfg.login_answer_text)
                 .Set(44, now)
                 .Build();
    return a;
}

}  // namespace

void RegisterLoginHandlers(HandlerRegistry& r) {
    r.Set(6011, LoginAnswer);
    r.Set(5501, LoginAnswer);
    r.Set(61, LoginAnswer);
}

}  // namespace simfront
