// Subscription requests (function 5459) of the simulated front.
//
// A request line carries in field 8 items "<market code>,<id>;#;" (for-quote
// items "<market code>,$<id>;#;"), in field 9 -2 (subscribe) or -3
// (unsubscribe) and in field 13 1 on the last line of a request. Lines before
// the last are answered "Y|0|" and their items kept; the last line's answer
// lists, as rows in the item form:
// - subscribe: the request's instruments that the market knows (all of them
//   when unknown instruments are accepted), now subscribed;
// - unsubscribe: the instruments of that kind that stay subscribed, so the
//   client reports the ones no longer listed as unsubscribed.
#include <string>

#include "tools/simfront/handlers.h"
#include "tools/simfront/server_context.h"
#include "tools/simfront/session.h"

namespace simfront {

namespace {

void ParseItems(std::string_view field, std::vector<Session::PendingItem>* out) {
    size_t start = 0;
    while (start < field.size()) {
        size_t semi = field.find(';', start);
        std::string_view tok =
            Trim(field.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
        start = semi == std::string_view::npos ? field.size() : semi + 1;
        if (tok.empty() || tok == "#") continue;
        Session::PendingItem item;
        size_t comma = tok.find(',');
        std::string_view id = tok;
        if (comma != std::string_view::npos) {
            item.market_code = std::string(Trim(tok.substr(0, comma)));
            id = tok.substr(comma + 1);
        }
        if (!id.empty() && id[0] == '$') {
            item.for_quote = true;
            id.remove_prefix(1);
        }
        item.id = std::string(Trim(id));
        if (!item.id.empty()) out->push_back(std::move(item));
    }
}

std::string ItemText(const std::string& market_code, const std::string& id, bool for_quote) {
    return market_code + (for_quote ? ",$" : ",") + id + ";#;|";
}

Answer Subscription(const Request& r) {
    auto& pending = r.session.PendingSubscription();
    ParseItems(r.fields.Raw(8), &pending);
    if (r.fields.Int(13) != 1) return Yes({});  // more lines of this request follow

    std::vector<Session::PendingItem> items;
    items.swap(pending);
    const bool subscribe = r.fields.Int(9) != -3;
    const Market& m = r.ctx.market;
    const bool for_quote = !items.empty() && items.front().for_quote;
    const SubKind kind = for_quote ? SubKind::kForQuote : SubKind::kMarketData;
    std::vector<std::string> rows;
    if (subscribe) {
        for (const auto& it : items) {
            int idx = m.Find(it.id);
            if (idx < 0 && !r.ctx.config.accept_unknown_instruments) continue;
            const std::string& code =
                idx >= 0 ? m.Instruments()[static_cast<size_t>(idx)].market_code : it.market_code;
            if (idx >= 0) r.session.Subscribe(it.for_quote ? SubKind::kForQuote : SubKind::kMarketData, idx);
            rows.push_back(ItemText(code, it.id, it.for_quote));
        }
    } else {
        for (const auto& it : items) {
            int idx = m.Find(it.id);
            if (idx >= 0)
                r.session.Unsubscribe(it.for_quote ? SubKind::kForQuote : SubKind::kMarketData, idx);
        }
        for (int idx : r.session.Subscribed(kind)) {
            const Instrument& ins = m.Instruments()[static_cast<size_t>(idx)];
            rows.push_back(ItemText(ins.market_code, ins.id, for_quote));
        }
    }
    return Yes(std::move(rows));
}

}  // namespace

void RegisterSubscribeHandlers(HandlerRegistry& r) { r.Set(5459, Subscription); }

}  // namespace simfront
