// Answers of the synchronisation queries a client runs after its login:
// 6250 front query, 9901 server parameters, 6038 exchanges, 6030 trading day
// and clock, 6037 exchange clocks, 6168 / 6105 / 6018 instrument lists.
// Field numbers below are those of the whole answer line; rows carry their
// data from field 3 on.
#include "tools/simfront/handlers.h"
#include "tools/simfront/market.h"
#include "tools/simfront/server_context.h"
#include "tools/simfront/session.h"

namespace simfront {

namespace {

std::string NowText() {
    char now[9];
    int ms = 0;
    TimeOfDay(now, &ms);
    return now;
}

std::string ParamsText(const ServerConfig& cfg) {
    std::string p = cfg.pa5457 ? "PA5457=YES" : "PA5457=NO";
    if (!cfg.extra_params.empty()) p += "," + cfg.extra_params;
    return p;
}

// 6250: head field 4 row count, field 7 "PA5457=YES" when announced; rows
// f3 server exchange code, f4 market code, f5 alternate code, f6 clock offset.
Answer FrontQuery(const Request& r) {
    const ServerConfig& cfg = r.ctx.config;
    if (!cfg.front_query_ok) return No(1, "前置机不支持此查询");
    std::vector<std::string> rows;
    for (const Exchange& e : ListedExchanges(r.ctx, r.session.LoginNumber())) {
        rows.push_back(AnswerBody()
                           .Set(3, e.server_code)
                           .Set(4, e.market_code)
                           .Set(5, e.alt_code)
                           .Set(6, static_cast<long>(e.clock_offset_s))
                           .Build());
    }
    Answer a;
    a.head = AnswerBody()
                 .Set(3, "Y")
                 .Set(4, static_cast<long>(rows.size()))
                 .Set(7, cfg.pa5457 ? "PA5457=YES" : "")
                 .Build();
    a.rows = std::move(rows);
    return a;
}

// 9901: no rows; field 8 the text the client hashes, field 9 KEY=VALUE items,
// field 11 the broker's full name.
Answer ServerParams(const Request& r) {
    const ServerConfig& cfg = r.ctx.config;
    Answer a;
    a.head = AnswerBody()
                 .Set(3, "Y")
                 .Set(4, "0")
                 .Set(8, cfg.server_hash_text)
                 .Set(9, ParamsText(cfg))
                 .Set(11, cfg.broker_name)
                 .Build();
    return a;
}

// 6038: rows f3 market code, f4 name, f5 server exchange code, f6 alternate
// code, f7 1 for a listed exchange.
Answer ExchangeList(const Request& r) {
    std::vector<std::string> rows;
    for (const Exchange& e : ListedExchanges(r.ctx, r.session.LoginNumber())) {
        rows.push_back(AnswerBody()
                           .Set(3, e.market_code)
                           .Set(4, e.name)
                           .Set(5, e.server_code)
                           .Set(6, e.alt_code)
                           .Set(7, e.listed ? "1" : "0")
                           .Build());
    }
    return Yes(std::move(rows));
}

// 6030: no rows; field 4 the trading day, field 9 the login time.
Answer TradingTimes(const Request& r) {
    Answer a;
    a.head = AnswerBody().Set(3, "Y").Set(4, r.ctx.market.TradingDay()).Set(9, NowText()).Build();
    return a;
}

// 6037: rows f3 alternate code, f4 server exchange code, f5 clock offset.
Answer ExchangeClocks(const Request& r) {
    std::vector<std::string> rows;
    for (const Exchange& e : ListedExchanges(r.ctx, r.session.LoginNumber())) {
        rows.push_back(AnswerBody()
                           .Set(3, e.alt_code)
                           .Set(4, e.server_code)
                           .Set(5, static_cast<long>(e.clock_offset_s))
                           .Build());
    }
    return Yes(std::move(rows));
}

std::string FuturesRow(const Instrument& i) {
    return AnswerBody()
        .Set(3, i.market_code)
        .Set(5, i.id)
        .Set(6, i.name)
        .Set(7, static_cast<long>(i.multiple))
        .Set(20, PriceText(i.tick))
        .Build();
}

std::string SecondRow(const Instrument& i) {
    return AnswerBody().Set(3, i.market_code).Set(6, i.id).Set(7, i.name).Set(14, PriceText(i.tick)).Build();
}

std::string OptionRow(const Instrument& i, const std::string& day) {
    return AnswerBody()
        .Set(3, i.market_code)
        .Set(5, i.id)
        .Set(6, i.name)
        .Set(7, static_cast<long>(i.multiple))
        .Set(10, i.delivery)
        .Set(11, 1L)
        .Set(13, i.underlying)
        .Set(15, PriceText(i.tick))
        .Set(21, "1")
        .Set(22, i.option ? "1" : "0")
        .Set(25, PriceText(i.base_price))
        .Set(26, PriceText(i.base_price / 2))
        .Set(27, day)
        .Set(28, day)
        .Set(29, i.underlying.empty() ? i.id : i.underlying)
        .Set(32, 1L)
        .Set(33, 1L)
        .Set(34, 1L)
        .Set(35, day)
        .Set(36, day)
        .Set(46, PriceText(i.base_price))
        .Build();
}

Answer ListAnswer(const Request& r, InstrumentList list) {
    std::vector<std::string> rows;
    const Market& m = r.ctx.market;
    for (const Instrument& i : m.Instruments()) {
        if (i.list != list) continue;
        switch (list) {
            case InstrumentList::kFutures:
                rows.push_back(FuturesRow(i));
                break;
            case InstrumentList::kSecond:
                rows.push_back(SecondRow(i));
                break;
            case InstrumentList::kOptions:
                rows.push_back(OptionRow(i, m.TradingDay()));
                break;
        }
    }
    return Yes(std::move(rows));
}

}  // namespace

void RegisterSyncHandlers(HandlerRegistry& r) {
    r.Set(6250, FrontQuery);
    r.Set(9901, ServerParams);
    r.Set(6038, ExchangeList);
    r.Set(6030, TradingTimes);
    r.Set(6037, ExchangeClocks);
    r.Set(6168, [](const Request& q) { return ListAnswer(q, InstrumentList::kFutures); });
    r.Set(6105, [](const Request& q) { return ListAnswer(q, InstrumentList::kSecond); });
    r.Set(6018, [](const Request& q) { return ListAnswer(q, InstrumentList::kOptions); });
}

}  // namespace simfront
