// Exchange and instrument records that the synchronisation queries after a
// login fill, and the trading times.
//
// SZVFExchangeInfoField: one exchange as the front names it (rows of the
// exchange table, key: MarketCode). SZVFInstrInfoField: one instrument (rows of
// the instrument table, key "ExchangeID|InstrumentID"). Fields that a query does
// not fill stay zero. SMdTradingTimesField: trading day, login time and the
// clocks of six exchanges ("hh:mm:ss").
//
// Texts are terminated and hold at most their size minus one characters.
// Plain data; no locking of its own.
#pragma once

#include <cstdint>

struct SZVFExchangeInfoField {
    char ExchangeID[9];       // code for callers, e.g. SHFE, CZCE
    char ExchangeName[61];    // name (exchange list answers only)
    char MarketCode[9];       // the front's market code; the table key
    char ServerExchCode[61];  // the front's own code, e.g. sfe, czce
    char AltCode[21];         // further code by which the time answers name the exchange
};

struct SZVFInstrInfoField {
    char InstrumentID[81];
    char ExchangeID[9];
    char InstrumentName[61];
    char ExchInstrCode[31];  // the exchange's instrument code (market-data records carry it)
    char Text29[81];         // text of answer field 29
    char InstrClass;         // instrument class
    int32_t DeliveryYear;
    int32_t DeliveryMonth;
    int32_t Numbers[4];  // answer fields 33, 34, 11, 32, in this order
    int32_t Number7;     // number of answer field 7
    double PriceValue;
    char Dates[2][9];      // answer fields 27, 28
    char MoreDates[2][9];  // answer fields 35, 36
    char Flags[3];
    char Flag21;  // first character of answer field 21
    char UnderlyingCode[81];
    double Values[2];    // answer fields 25, 46
    double Value26;      // answer field 26
    char MarketCode[9];  // the front's market code of the instrument
};

struct SMdTradingTimesField {
    char TradingDay[9];  // 8 characters
    char LoginTime[9];
    char ShfeTime[9];
    char DceTime[9];
    char CzceTime[9];
    char CffexTime[9];
    char IneTime[9];
    char GfexTime[9];
};
static_assert(sizeof(SMdTradingTimesField) == 72, "eight char[9] texts");
