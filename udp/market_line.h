// The market-data line of one merged UDP record: the same '|'-separated text ("B|||16001|...",
// fields 0 to 62, each followed by '|') that a front pushes over TCP, so the event thread reads
// both alike. Also the record's status and instrument code, which decide whether a line is sent.
// Texts are cut to their field widths and '|' or control bytes in them become a blank, so no
// datagram can shift the line's fields. Numbers go through std::to_chars ("%d", and "%f" with six
// decimals, independent of the locale); a price of kNoPrice is written as a blank field. No state,
// no allocation; safe on any thread.
#ifndef ZV_UDP_MARKET_LINE_H
#define ZV_UDP_MARKET_LINE_H

#include <cstddef>
#include <limits>

#include "udp/pack_layout.h"

constexpr size_t kMarketLineSize = 2049;   // line buffer of the receiver, NUL included
constexpr size_t kInstrumentCodeMax = 80;  // characters of the code of field 10

// No value: a price field holding it is written as a blank field, which the event thread reads
// as this same largest double, its mark for a missing price. The quote cache gives it to every
// price that no datagram has carried (udp/quote_cache.h).
constexpr double kNoPrice = std::numeric_limits<double>::max();

// The integer value of SSTATUS0 read like atoi within the field's width (0 when not numeric).
// Status 7 marks a record that yields no line.
int RecordStatus(const PackRecord& rec);

// The instrument code of the line's field 10: for status 0 SSTOCK_CODE followed by SDATE1, else
// SCUST_LIMIT; at most 80 characters, sanitised. Writes it terminated to out (outSize >= 1) and
// returns its length.
size_t RecordInstrumentCode(const PackRecord& rec, int status, char* out, size_t outSize);

// Writes the line of rec, terminated, to out. Returns its length, or 0 when it does not fit in
// outSize (kMarketLineSize always suffices).
size_t WriteMarketDataLine(const PackRecord& rec, char* out, size_t outSize);

#endif  // ZV_UDP_MARKET_LINE_H
