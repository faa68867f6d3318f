// The scripted market: tables, moving quotes and market-data lines.
#include "tools/simfront/market.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "support/platform/platform.h"

namespace simfront {

namespace {

// Appends to a bounded buffer; remembers an overflow instead of writing past it.
class Writer {
  public:
    // The buffer stays the caller's and gets no terminating NUL; the text ends where Length()
    // says.
    Writer(char* out, size_t size) : p_(out), begin_(out), end_(out + size) {}
    void Text(std::string_view s) {
        // A piece that does not fit is left out whole and clears ok_, which is not set again, so
        // one overflow spoils the entire line even if later short pieces still fit.
        if (static_cast<size_t>(end_ - p_) < s.size()) {
            ok_ = false;
            return;
        }
        memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    void Bar() { Text("|"); }
    void Field(std::string_view s) {
        Text(s);
        Bar();
    }
    void Int(int64_t v) {
        // p_ moves only on success, so a number that does not fit gets no bar either.
        auto r = std::to_chars(p_, end_, v);
        if (r.ec != std::errc()) {
            ok_ = false;
            return;
        }
        p_ = r.ptr;
        Bar();
    }
    // A price in hundredths as decimal text.
    void Price(int64_t hundredths) {
        // The sign is written separately because the division would lose it for amounts under one
        // unit: -50 gives "-0.50|". Negative prices do occur: when the last price is at its floor
        // of one step, the second bid lies one step below zero.
        if (hundredths < 0) {
            Text("-");
            hundredths = -hundredths;
        }
        auto r = std::to_chars(p_, end_, hundredths / 100);
        if (r.ec != std::errc()) {
            ok_ = false;
            return;
        }
        p_ = r.ptr;
        // For 7215050, the remainder 50 gives the digits 5 and 0, so the field reads "72150.50|".
        char frac[3] = {'.', char('0' + hundredths % 100 / 10), char('0' + hundredths % 10)};
        Text(std::string_view(frac, 3));
        Bar();
    }
    void Empty(int n) {
        for (int i = 0; i < n; ++i) Bar();
    }
    // 0 means that the line did not fit; a cut line is not reported with a usable length.
    size_t Length() const { return ok_ ? static_cast<size_t>(p_ - begin_) : 0; }

  private:
    char* p_;
    char* begin_;
    char* end_;
    bool ok_ = true;
};

}  // namespace

// Reads the clock at once, so a line formatted before the first Tick() already carries a real
// time.
Market::Market() : trading_day_(Today()) { TimeOfDay(now_, &now_ms_); }

// Instruments and quotes are matched by index and have to be emptied together. The trading day,
// the clock and the feed number stay as they are.
void Market::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    exchanges_.clear();
    instruments_.clear();
    quotes_.clear();
}

// The quote is filled before i is moved from. Each call appends one element to both lists, which
// keeps an instrument and its quote at the same index. High and low start at the base price, so
// Tick() can compare against them from the first move.
void Market::AddInstrument(Instrument i) {
    QuoteState q;
    q.last = q.open = q.high = q.low = i.base_price;
    q.open_interest = 10000;
    instruments_.push_back(std::move(i));
    std::lock_guard<std::mutex> lock(mutex_);
    quotes_.push_back(q);
}

// Replaces whatever was loaded. Prices and steps are in hundredths: cu2609 starts at 7215000,
// printed as "72150.00", with a step of 10.00. The order of the calls sets the indexes, from 0 for
// cu2609 to 10 for the last option, and Tick() computes with the index, so reordering can change
// the walks.
void Market::LoadDefault() {
    Clear();
    AddExchange({"sfe", "SF", "SHF", "上海期货交易所", 0, true});
    AddExchange({"dce", "DC", "DCE", "大连商品交易所", 1, true});
    AddExchange({"czce", "ZC", "CZC", "郑州商品交易所", -1, true});
    AddExchange({"cffex", "CF", "CFX", "中国金融期货交易所", 2, true});
    AddExchange({"ine", "IN", "INE", "上海国际能源交易中心", 0, true});
    AddExchange({"gfex", "GF", "GFE", "广州期货交易所", 0, true});
    AddExchange({"sse", "SS", "SSE", "上海证券交易所", 0, true});

    auto fut = [](std::string id, std::string name, std::string mkt, int mult, int64_t price, int tick) {
        Instrument i;
        i.id = std::move(id);
        i.name = std::move(name);
        i.market_code = std::move(mkt);
        i.list = InstrumentList::kFutures;
        i.multiple = mult;
        i.base_price = price;
        i.tick = tick;
        return i;
    };
    AddInstrument(fut("cu2609", "沪铜2609", "SF", 5, 7215000, 1000));
    AddInstrument(fut("au2612", "沪金2612", "SF", 1000, 56012, 2));
    AddInstrument(fut("m2609", "豆粕2609", "DC", 10, 298100, 100));
    AddInstrument(fut("SR609", "白糖609", "ZC", 10, 612300, 100));
    AddInstrument(fut("IF2609", "沪深300指数2609", "CF", 300, 380240, 20));
    AddInstrument(fut("sc2609", "原油2609", "IN", 1000, 54310, 10));
    AddInstrument(fut("si2609", "工业硅2609", "GF", 5, 912500, 500));

    // The helper marks its result as a future, so the list has to be changed before AddInstrument
    // stores the entry.
    Instrument second = fut("IO2609", "沪深300股指期权2609", "CF", 100, 12000, 20);
    second.list = InstrumentList::kSecond;
    AddInstrument(second);

    Instrument opt = fut("m2609-C-3000", "豆粕2609购3000", "DC", 10, 8500, 50);
    opt.list = InstrumentList::kOptions;
    opt.delivery = "2609";
    AddInstrument(opt);
    Instrument czce = fut("SR609C6200", "白糖609购6200", "ZC", 10, 15000, 50);
    czce.list = InstrumentList::kOptions;
    czce.delivery = "2609";
    AddInstrument(czce);
    Instrument etf = fut("10009001", "50ETF购9月2800", "SS", 10000, 1250, 1);
    etf.list = InstrumentList::kOptions;
    etf.delivery = "202609";
    etf.underlying = "510050";
    AddInstrument(etf);
}

// Exact match by linear scan; the first of two equal ids wins. The -1 for an unknown id can be
// passed on: Quote() answers it with a default state and the two line formatters with 0.
int Market::Find(std::string_view id) const {
    for (size_t i = 0; i < instruments_.size(); ++i)
        if (instruments_[i].id == id) return static_cast<int>(i);
    return -1;
}

// The pointer refers to an element of exchanges_, so it must not be used after Clear().
const Exchange* Market::FindExchangeByMarket(std::string_view market_code) const {
    for (const auto& e : exchanges_)
        if (e.market_code == market_code) return &e;
    return nullptr;
}

// Moves every quote one step and stores the time that the lines will show. The clock is read
// before the lock is taken; time and quotes then change under one lock, so a reader holding it
// sees both from the same tick.
void Market::Tick() {
    char now[9];
    int ms = 0;
    TimeOfDay(now, &ms);
    std::lock_guard<std::mutex> lock(mutex_);
    memcpy(now_, now, sizeof now_);
    now_ms_ = ms;
    for (size_t i = 0; i < quotes_.size(); ++i) {
        QuoteState& q = quotes_[i];
        const Instrument& ins = instruments_[i];
        ++q.ticks;
        // A deterministic walk: -2 .. +2 steps, never below one step.
        int64_t step = static_cast<int64_t>((q.ticks * 7919u + i * 31u) % 5) - 2;
        // At index 0, ticks 1 to 5 give steps of +2, +1, 0, -1 and -2, and the pattern repeats, so
        // the price swings around its start instead of drifting unless the floor cuts a move. The
        // first tick takes cu2609 from 7215000 to 7217000.
        q.last += step * ins.tick;
        if (q.last < ins.tick) q.last = ins.tick;
        if (q.last > q.high) q.high = q.last;
        if (q.last < q.low) q.low = q.last;
        // Between 1 and 7 lots, so volume grows on every tick; cu2609 trades 2 on its first.
        int64_t traded = 1 + static_cast<int64_t>((q.ticks + i) % 7);
        q.volume += traded;
        // Uses the price just moved, in hundredths: 2 lots at 7217000 with multiple 5 add
        // 72170000.
        q.turnover += traded * q.last * ins.multiple;
        // Odd ticks add the traded lots and even ticks take off half, rounded toward zero: 3
        // traded lots remove 1.
        q.open_interest += (q.ticks % 2) ? traded : -traded / 2;
    }
}

QuoteState Market::Quote(int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the lock, because the size of quotes_ may change until it is held.
    if (index < 0 || static_cast<size_t>(index) >= quotes_.size()) return {};
    return quotes_[index];
}

// Writes one full quote line and returns its length, or 0 for a bad index or a buffer that is too
// small. Fields are known by position alone, so each Empty(n) must cover exactly the gap between
// its neighbours; a wrong count shifts everything after it.
size_t Market::FormatDepthLine(int index, char* out, size_t size) const {
    if (index < 0 || static_cast<size_t>(index) >= instruments_.size()) return 0;
    const Instrument& ins = instruments_[index];
    QuoteState q;
    char now[9];
    int ms;
    {
        // Quote and time are copied in one locked block so that they belong together, and the
        // slower formatting runs without holding up Tick().
        std::lock_guard<std::mutex> lock(mutex_);
        q = quotes_[index];
        memcpy(now, now_, sizeof now);
        ms = now_ms_;
    }
    const int64_t t = ins.tick;
    Writer w(out, size);
    w.Field("B");
    w.Empty(2);
    w.Field("15001");
    w.Int(feed_number_);                                                      // 4 feed number
    w.Int(0);                                                                 // 5
    w.Empty(2);                                                               // 6, 7
    w.Field(ins.market_code);                                                 // 8
    w.Empty(1);                                                               // 9
    w.Field(ins.id);                                                          // 10
    w.Empty(1);                                                               // 11
    w.Price(q.open);                                                          // 12 Price3: open
    w.Price(q.high);                                                          // 13 Price5: highest
    w.Price(q.low);                                                           // 14 Price6: lowest
    w.Price(ins.base_price);                                                  // 15 Price7: pre-close
    w.Price(q.last);                                                          // 16 Price1: last
    w.Int(q.volume);                                                          // 17 volume
    w.Price(q.turnover);                                                      // 18 turnover
    w.Empty(1);                                                               // 19
    w.Price(q.last - t);                                                      // 20 bid 1
    w.Price(q.last + t);                                                      // 21 ask 1
    w.Int(10 + q.ticks % 10);                                                 // 22 bid volume 1
    w.Int(12 + q.ticks % 8);                                                  // 23 ask volume 1
    // Both limits lie ten percent from the base price, in integer arithmetic that drops fractions
    // of a hundredth: 7215000 gives "79365.00" and "64935.00".
    w.Price(ins.base_price * 11 / 10);                                        // 24 Price10: upper limit
    w.Price(ins.base_price * 9 / 10);                                         // 25 Price11: lower limit
    w.Price(ins.base_price);                                                  // 26 Price2: pre-settlement
    // Dividing by the multiple turns turnover back into a price: 72170000 / (2 * 5) is 7217000.
    // Before the first trade the volume is 0, so the last price is used instead of dividing by
    // zero.
    w.Price(q.volume > 0 ? q.turnover / (q.volume * ins.multiple) : q.last);  // 27 average
    w.Empty(2);                                                               // 28, 29
    w.Int(q.open_interest);                                                   // 30 quantity
    w.Empty(9);                                                               // 31 .. 39
    // Level 1 was written in fields 20 to 23. Here volume and price alternate, with each level one
    // step further from the last price.
    for (int level = 2; level <= 5; ++level) {  // 40 .. 47 bid volume, bid price
        w.Int(level * 3 + static_cast<int64_t>(q.ticks % 5));
        w.Price(q.last - level * t);
    }
    for (int level = 2; level <= 5; ++level) {  // 48 .. 55 ask volume, ask price
        w.Int(level * 4 + static_cast<int64_t>(q.ticks % 3));
        w.Price(q.last + level * t);
    }
    w.Price(q.last);                    // 56 Price8: settlement so far
    w.Price(ins.base_price);            // 57 Price4: pre-open-interest price
    w.Field(trading_day_);              // 58
    w.Field(std::string_view(now, 8));  // 59
    w.Int(ms);                          // 60 milliseconds
    w.Price(q.high);                    // 61 Price13
    w.Price(q.low);                     // 62 Price12
    return w.Length();
}

// Not const, unlike the depth line, because each call uses up a number from the instrument's own
// counter. The number is spent even when the buffer turns out too small and 0 is returned.
size_t Market::FormatForQuoteLine(int index, char* out, size_t size) {
    if (index < 0 || static_cast<size_t>(index) >= instruments_.size()) return 0;
    const Instrument& ins = instruments_[index];
    int64_t number;
    char now[9];
    int ms;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        number = ++quotes_[index].for_quote_no;
        memcpy(now, now_, sizeof now);
        ms = now_ms_;
    }
    Writer w(out, size);
    w.Field("B");
    w.Empty(2);
    w.Field("15001");
    w.Int(feed_number_);
    w.Int(0);
    w.Empty(2);
    w.Field(ins.market_code);  // 8
    w.Empty(1);
    // Text adds no bar, so the dollar sign joins the id in one field: "$cu2609|".
    w.Text("$");
    w.Field(ins.id);                    // 10
    w.Empty(47);                        // 11 .. 57
    w.Field(trading_day_);              // 58
    w.Field(std::string_view(now, 8));  // 59
    w.Int(ms);                          // 60
    w.Empty(2);                         // 61, 62
    char num[24];
    auto r = std::to_chars(num, num + sizeof num, number);
    w.Field(std::string_view(num, static_cast<size_t>(r.ptr - num)));  // 63
    return w.Length();
}

// Writes local time as "HH:MM:SS" with its NUL, which fills all nine bytes. Seconds and
// milliseconds come from a single clock reading, so they cannot disagree when a second rolls over.
void TimeOfDay(char out[9], int* millis) {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    plat::LocalTimeParts t{};
    plat::LocalTime(static_cast<int64_t>(ms / 1000), &t);
    out[0] = char('0' + t.hour / 10);
    out[1] = char('0' + t.hour % 10);
    out[2] = ':';
    out[3] = char('0' + t.minute / 10);
    out[4] = char('0' + t.minute % 10);
    out[5] = ':';
    out[6] = char('0' + t.second / 10);
    out[7] = char('0' + t.second % 10);
    out[8] = '\0';
    *millis = static_cast<int>(ms % 1000);
}

// Local calendar day as YYYYMMDD, zero-padded so that month and day take two digits each.
std::string Today() {
    plat::LocalTimeParts t{};
    plat::LocalTime(plat::WallSeconds(), &t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year, t.month, t.day);
    return buf;
}

std::string ShiftTime(const std::string& hhmmss, int offset_s) {
    // Despite the parameter name, the text must be laid out as "HH:MM:SS", with digits at 0, 1, 3,
    // 4, 6 and 7. Only the length is checked; shorter text comes back unchanged.
    if (hhmmss.size() < 8) return hhmmss;
    int secs = ((hhmmss[0] - '0') * 10 + (hhmmss[1] - '0')) * 3600 +
               ((hhmmss[3] - '0') * 10 + (hhmmss[4] - '0')) * 60 + (hhmmss[6] - '0') * 10 + (hhmmss[7] - '0');
    // The remainder of a negative number is negative in C++, hence the added day and second
    // modulo: "00:00:05" shifted by -10 gives -5, then 86395, which is "23:59:55".
    secs = ((secs + offset_s) % 86400 + 86400) % 86400;
    char buf[9];
    buf[0] = char('0' + secs / 36000);
    buf[1] = char('0' + secs / 3600 % 10);
    buf[2] = ':';
    buf[3] = char('0' + secs % 3600 / 600);
    buf[4] = char('0' + secs % 3600 / 60 % 10);
    buf[5] = ':';
    buf[6] = char('0' + secs % 60 / 10);
    buf[7] = char('0' + secs % 10);
    buf[8] = '\0';
    return buf;
}

}  // namespace simfront
