// The scripted market of the simulated front: exchanges, instruments of each
// kind, exchange clocks, and quotes that move on every tick.
//
// Set up the market first (AddExchange, AddInstrument), then serve it: the
// tables do not change while sessions read them. Quote state changes on Tick
// and is read by the line formatters; mutex_ guards quotes_.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace simfront {

struct Exchange {
    std::string server_code;  // the front's code: sfe, dce, czce, cffex, ine, gfex, sse ...
    std::string market_code;  // the market code in subscribe and market-data lines
    std::string alt_code;     // the code by which the clock answer names it
    std::string name;
    int clock_offset_s = 0;  // exchange clock minus login time, seconds
    bool listed = true;      // flag of the exchange list (only listed ones count)
};

// Which instrument list an instrument belongs to.
enum class InstrumentList { kFutures, kSecond, kOptions };

struct Instrument {
    std::string id;
    std::string name;
    std::string market_code;
    InstrumentList list = InstrumentList::kFutures;
    int multiple = 10;
    int64_t base_price = 100000;  // in hundredths
    int tick = 100;               // price step in hundredths
    // Options only.
    std::string delivery;    // YYMM, or YYYYMM for SSE/SZSE
    std::string underlying;  // underlying code (SSE/SZSE rows)
    bool option = true;      // class flag of the option list: true = an option
};

// Moving quote of one instrument.
struct QuoteState {
    int64_t last = 0;
    int64_t open = 0, high = 0, low = 0;
    int64_t volume = 0;
    int64_t turnover = 0;  // in hundredths
    int64_t open_interest = 0;
    uint64_t ticks = 0;
    int64_t for_quote_no = 0;
};

class Market {
  public:
    Market();
    Market(const Market&) = delete;
    Market& operator=(const Market&) = delete;
    // Replaces the tables by a market with six futures exchanges and a stock
    // exchange, futures, a second list and options.
    void LoadDefault();
    void Clear();

    void AddExchange(Exchange e) { exchanges_.push_back(std::move(e)); }
    void AddInstrument(Instrument i);
    void SetTradingDay(std::string day) { trading_day_ = std::move(day); }
    void SetFeedNumber(int n) { feed_number_ = n; }

    const std::vector<Exchange>& Exchanges() const { return exchanges_; }
    const std::vector<Instrument>& Instruments() const { return instruments_; }
    const std::string& TradingDay() const { return trading_day_; }
    // Index of the instrument, or -1.
    int Find(std::string_view id) const;
    const Exchange* FindExchangeByMarket(std::string_view market_code) const;

    // Moves every quote one step and takes the clock for the lines that follow.
    void Tick();
    // Writes the market-data line (function 15001) of instrument index into
    // out, without a terminating NUL; returns its length, 0 when it does not fit.
    size_t FormatDepthLine(int index, char* out, size_t size) const;
    // The same for a for-quote line ('$' before the id, a new for-quote number).
    size_t FormatForQuoteLine(int index, char* out, size_t size);
    QuoteState Quote(int index) const;

  private:
    std::vector<Exchange> exchanges_;
    std::vector<Instrument> instruments_;
    std::string trading_day_;
    int feed_number_ = 1;
    mutable std::mutex mutex_;
    std::vector<QuoteState> quotes_;  // guarded by mutex_
    char now_[9] = "00:00:00";        // time of the last tick; guarded by mutex_
    int now_ms_ = 0;                  // guarded by mutex_
};

// The current wall-clock time of day as hh:mm:ss and its milliseconds.
void TimeOfDay(char out[9], int* millis);
// Today's date as YYYYMMDD.
std::string Today();
// time hh:mm:ss shifted by offset seconds (wrapping at midnight).
std::string ShiftTime(const std::string& hhmmss, int offset_s);

}  // namespace simfront
