// POSIX implementation of the network-card part of support/platform/net.h (Linux): getifaddrs for
// the cards, their hardware addresses (AF_PACKET entries) and IPv4 addresses; /sys/class/net for the
// wireless and virtual marks, the operational state, the index and the description.
#include "support/platform/net.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace plat {
namespace {

// The first line of a small sysfs text file, without its line end; "" when it cannot be read.
std::string ReadSysLine(const std::string& path) {
    char buf[256];
    FILE* f = std::fopen(path.c_str(), "re");
    if (f == nullptr) return std::string();
    const bool ok = std::fgets(buf, sizeof buf, f) != nullptr;
    std::fclose(f);
    if (!ok) return std::string();
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// The alias an administrator gave the card, else the name of its driver, else its device type (as
// "bridge", "vlan", "wlan"); "" when none is known.
std::string CardDescription(const std::string& dir) {
    std::string text = ReadSysLine(dir + "/ifalias");
    if (!text.empty()) return text;
    char target[256];
    const ssize_t n = readlink((dir + "/device/driver").c_str(), target, sizeof target - 1);
    if (n > 0) {
        target[n] = '\0';
        const char* base = std::strrchr(target, '/');
        return base != nullptr ? base + 1 : target;
    }
    FILE* f = std::fopen((dir + "/uevent").c_str(), "re");
    if (f == nullptr) return std::string();
    char buf[256];
    while (std::fgets(buf, sizeof buf, f) != nullptr) {
        if (std::strncmp(buf, "DEVTYPE=", 8) == 0) {
            text = buf + 8;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            break;
        }
    }
    std::fclose(f);
    return text;
}

}  // namespace

int ListNetCards(const std::function<bool(const NetCard&)>& visit) {
    struct Card {
        std::string name;
        unsigned flags = 0;
        unsigned short hwType = 0;
        int macLength = 0;
        uint8_t mac[10] = {};
        std::vector<uint32_t> ips;
    };
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NetSetLastError(kWsaSysCallFailure), -1;
    std::vector<Card> cards;
    auto cardOf = [&cards](const char* name) -> Card& {
        for (Card& c : cards)
            if (c.name == name) return c;
        cards.push_back(Card{});
        cards.back().name = name;
        return cards.back();
    };
    for (ifaddrs* p = list; p != nullptr; p = p->ifa_next) {
        if (p->ifa_name == nullptr) continue;
        // An address label ("eth0:1") names one more address of its card, not a card of its own.
        const char* colon = std::strchr(p->ifa_name, ':');
        const std::string cardName = colon != nullptr
                                         ? std::string(p->ifa_name, static_cast<size_t>(colon - p->ifa_name))
                                         : std::string(p->ifa_name);
        Card& c = cardOf(cardName.c_str());
        c.flags |= p->ifa_flags;
        if (p->ifa_addr == nullptr) continue;
        if (p->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(p->ifa_addr);
            c.hwType = ll->sll_hatype;
            c.macLength = std::min<int>(ll->sll_halen, 10);
            std::memcpy(c.mac, ll->sll_addr, static_cast<size_t>(c.macLength));
        } else if (p->ifa_addr->sa_family == AF_INET) {
            uint32_t ip = reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr;
            if (std::find(c.ips.begin(), c.ips.end(), ip) == c.ips.end()) c.ips.push_back(ip);
        }
    }
    freeifaddrs(list);

    int visited = 0;
    for (const Card& c : cards) {
        struct stat st;
        const bool wireless = stat(("/sys/class/net/" + c.name + "/wireless").c_str(), &st) == 0;
        const bool virt = stat(("/sys/devices/virtual/net/" + c.name).c_str(), &st) == 0;
        const std::string dir = "/sys/class/net/" + c.name;
        const std::string description = CardDescription(dir);
        const std::string operState = ReadSysLine(dir + "/operstate");
        const bool upAndRunning = (c.flags & IFF_UP) && (c.flags & IFF_RUNNING);
        NetCard card;
        card.name = c.name.c_str();
        card.description = description.c_str();
        card.kind = (c.flags & IFF_LOOPBACK) || c.hwType == ARPHRD_LOOPBACK ? kNetCardLoopback
                    : c.hwType == ARPHRD_ETHER                              ? kNetCardEthernet
                                                                            : kNetCardOther;
        card.running = upAndRunning;
        card.wireless = wireless;
        card.virtualCard = virt;
        card.operational =
            operState == "up" || ((operState.empty() || operState == "unknown") && upAndRunning);
        card.ifIndex = static_cast<int>(if_nametoindex(c.name.c_str()));
        card.macLength = c.macLength;
        std::memcpy(card.mac, c.mac, sizeof card.mac);
        card.ips = c.ips.data();
        card.ipCount = static_cast<int>(c.ips.size());
        ++visited;
        if (!visit(card)) break;
    }
    return visited;
}

}  // namespace plat
