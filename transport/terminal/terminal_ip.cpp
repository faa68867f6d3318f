// The terminal IP: from the host name's addresses, else from the cards.
//
// A host name that resolves only to loopback addresses (Debian maps it to 127.0.1.1) names no
// reachable terminal: those addresses are kept only as the last resort, after the cards' addresses.
#include <cstring>

#include "support/util/safe_string.h"
#include "transport/terminal/host_lookup.h"
#include "transport/terminal/net_card_list.h"
#include "transport/terminal/terminal_id.h"
#include "transport/zvi/zvi_log.h"

namespace {
constexpr int kIpChars = 19;
}  // namespace

bool GetTerminalIp(char* out) {
    if (out == nullptr) return false;
    char best[kIpChars + 1];
    SafeCopy(best, out, kIpChars);
    char loopback[kIpChars + 1] = "";
    bool found = false;

    SHostAnswer answer;
    std::memset(&answer, 0, sizeof answer);
    if (InstalledHostLookup()(&answer)) {
        answer.officialName[sizeof answer.officialName - 1] = '\0';
        answer.firstAlias[sizeof answer.firstAlias - 1] = '\0';
        const int count = answer.count < 0 ? 0 : (answer.count > kHostMaxIps ? kHostMaxIps : answer.count);
        for (int i = 0; i < count; ++i) {
            char text[kIpChars + 1];
            answer.ips[i][sizeof answer.ips[i] - 1] = '\0';
            SafeCopy(text, answer.ips[i], kIpChars);
            WriteTransportLog(1, "NO%d IP Address : %s[%s][%s]", i + 1, text, answer.officialName,
                              answer.firstAlias);
            // Texts, not numbers: 192.168.0.10 wins over 10.1.1.1, and 9.0.0.1 over 192.168.0.10.
            char* slot = IsLoopbackIpText(text) ? loopback : best;
            if (std::strcmp(text, slot) > 0) {
                SafeCopy(slot, text, kIpChars);
                if (slot == best) found = true;
            }
        }
    }
    if (found) {
        SafeCopy(out, best, kIpChars);
        return true;
    }

    char mac[32];
    GetTerminalMac(nullptr, mac);
    if (FindIpByMacText(mac, out)) return true;
    if (out[0] != '\0') return false;  // the caller's earlier best stands
    if (FindAnyCardIpText(out)) return true;
    if (loopback[0] == '\0') return false;
    SafeCopy(out, loopback, kIpChars);
    return true;
}
