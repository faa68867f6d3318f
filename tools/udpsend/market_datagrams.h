// Turns ticks into compact market-data datagrams, and reads datagrams back through the library's
// own receive path (decode, unpack, merge, line) to show what a receiver makes of them.
// Plain functions; safe on any thread.
#ifndef ZV_TOOLS_UDPSEND_MARKET_DATAGRAMS_H
#define ZV_TOOLS_UDPSEND_MARKET_DATAGRAMS_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/udpsend/market_script.h"
#include "udp/pack_layout.h"

using Datagram = std::vector<uint8_t>;

// The CompactFieldMap of a tick: key, market, code, month, trading day, time, status, option code,
// last price (LVOL4), volume (LVOL11), turnover (DAMT17), bid and ask price (LCERT_CODE, LVOL8)
// and their volumes (LVOL9, LVOL10).
extern const uint8_t kTickFieldMap[4];

// The pack record of one tick on tradingDay (8 characters); prices are scaled by 10^4.
PackRecord TickToRecord(const Tick& tick, const std::string& tradingDay);

// Datagrams of at most perDatagram ticks each (further capped at 41 records, and for LZO at what
// expands to 2048 bytes). Returns no datagram for perDatagram below 1.
std::vector<Datagram> BuildDatagrams(const std::vector<Tick>& ticks, int perDatagram, bool lzo,
                                     const std::string& tradingDay);

// Feeds datagrams through the receive path and writes each resulting market-data line to out.
// Returns the number of datagrams that a receiver refused.
int PrintReceivedLines(const std::vector<Datagram>& datagrams, std::ostream& out);

#endif  // ZV_TOOLS_UDPSEND_MARKET_DATAGRAMS_H
