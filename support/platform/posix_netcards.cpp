// POSIX implementation of the network-card part of support/platform/net.h (Linux): getifaddrs for
// the cards, their hardware addresses (AF_PACKET entries) and IPv4 addresses; /sys/class/net for the
// wireless and virtual marks.
#include "support/platform/net.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace plat {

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
        Card& c = cardOf(p->ifa_name);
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
        NetCard card;
        card.name = c.name.c_str();
        card.description = "";
        card.kind = (c.flags & IFF_LOOPBACK) || c.hwType == ARPHRD_LOOPBACK ? kNetCardLoopback
                    : c.hwType == ARPHRD_ETHER                              ? kNetCardEthernet
                                                                            : kNetCardOther;
        card.running = (c.flags & IFF_UP) && (c.flags & IFF_RUNNING);
        card.wireless = wireless;
        card.virtualCard = virt;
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
