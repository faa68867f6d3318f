// NetCardInfo: one network card of the terminal's card list, with its rank (how well it names the
// terminal) and the status word the card log shows for a rank.
//
// Thread-safety: a plain record; the card list that holds it guards it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Ranks, best first.
constexpr int kCardRunningEthernet = 0;
constexpr int kCardStoppedEthernet = 1;
constexpr int kCardOtherKind = 2;
constexpr int kCardSkipped = 3;  // virtual or auxiliary by its description
constexpr int kCardNullMac = 4;  // no usable MAC
constexpr int kCardIpOnly = 5;   // known only from its IP addresses

constexpr int kCardMaxMac = 10;
constexpr int kCardMaxText = 80;

struct NetCardInfo {
    char name[kCardMaxText + 1];  // the adapter's identifier text; key of the list
    char description[kCardMaxText + 1];
    std::int32_t rank;
    std::int32_t macLength;  // 0..10
    std::uint8_t mac[kCardMaxMac];
    char macHex[2 * kCardMaxMac + 1];  // two upper-case hex digits per byte
    std::vector<std::string> ips;      // IPv4 texts, ascending byte-wise, no duplicates
};

// "running", "not run", "other  ", "skipped", "nullmac", and "n/a    " for any other rank.
const char* CardStatusWord(int rank);
