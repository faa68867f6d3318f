// MINIMAL terminal identity, so that the transport links and its CONNECT line carries real values
// before the full card ranking exists. To be REPLACED by the terminal-identity work (card list,
// ranking, card log). Here: the first running Ethernet card with a non-zero MAC (else any card with
// one), and the first non-loopback address of the host name, else of the cards.
#include "transport/terminal_id.h"

#include <cstdio>
#include <cstring>

#include "support/platform/net.h"

namespace {

bool IsLoopback(std::uint32_t ipNet) { return (reinterpret_cast<const std::uint8_t*>(&ipNet)[0]) == 127; }

}  // namespace

void GetTerminalMac(std::uint8_t* macOut, char* hexOut) {
    std::uint8_t best[10] = {};
    int bestLen = 0;
    int bestRank = 99;
    plat::ListNetCards([&](const plat::NetCard& c) {
        bool nonZero = false;
        for (int i = 0; i < c.macLength; ++i) nonZero |= c.mac[i] != 0;
        if (!nonZero || c.kind == plat::kNetCardLoopback) return true;
        const int rank = c.kind == plat::kNetCardEthernet && !c.virtualCard ? (c.running ? 0 : 1) : 2;
        if (rank < bestRank) {
            bestRank = rank;
            bestLen = c.macLength;
            std::memcpy(best, c.mac, sizeof best);
        }
        return true;
    });
    if (bestLen == 0) bestLen = 6;  // six zero bytes: "000000000000"
    if (macOut != nullptr) std::memcpy(macOut, best, sizeof best);
    if (hexOut != nullptr) {
        static const char kHex[] = "0123456789ABCDEF";
        int k = 0;
        for (int i = 0; i < bestLen && k < 30; ++i) {
            hexOut[k++] = kHex[best[i] >> 4];
            hexOut[k++] = kHex[best[i] & 15];
        }
        hexOut[k] = '\0';
    }
}

bool GetTerminalIp(char* out) {
    if (out == nullptr) return false;
    std::uint32_t ips[16];
    char host[256];
    std::uint32_t found = 0;
    if (plat::HostName(host, sizeof host)) {
        const int n = plat::ResolveIPv4All(host, ips, 16);
        for (int i = 0; i < n && found == 0; ++i)
            if (!IsLoopback(ips[i])) found = ips[i];
    }
    if (found == 0) {
        plat::ListNetCards([&](const plat::NetCard& c) {
            for (int i = 0; i < c.ipCount && found == 0; ++i)
                if (!IsLoopback(c.ips[i])) found = c.ips[i];
            return found == 0;
        });
    }
    if (found == 0) return false;
    plat::FormatIPv4(found, out, 20);
    return true;
}

void FreeNetCardList() {}
