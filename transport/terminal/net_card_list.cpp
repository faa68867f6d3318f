// The card list: ranking, MAC choice, card log and the MAC/IP lookups.
#include "transport/terminal/net_card_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/util/safe_string.h"
#include "transport/zvi/zvi_log.h"

namespace {

// Keeps the terminal's network cards in m_cards, keyed by name, and answers which MAC and which IP
// stand for the machine. AddCard and AddIp may come in either order: a card first seen by an
// address gets the worst rank, and a later AddCard fills it in while its addresses stay. The MAC
// choice, the search for any IP and the log go by rank, while the lookups by MAC or IP go through
// the map in name order. Nothing here takes a lock, so callers must guard the list.
constexpr char kZeroMac[] = "000000000000";
constexpr int kIpTextSize = 20;  // the IP outputs hold at most 19 characters

// Descriptions of virtual or auxiliary cards, which never name the terminal while a real one can.
constexpr const char* kSkippedPrefixes[] = {"VMware", "Microsoft", "VirtualBox", "Bluetooth"};

// The match is a case-sensitive prefix test: "VMware Virtual Ethernet" is skipped, while a
// description with the word further in is not.
bool IsSkippedDescription(const char* d) {
    for (const char* p : kSkippedPrefixes)
        if (std::strncmp(d, p, std::strlen(p)) == 0) return true;
    return false;
}

// A card known only by its addresses has an empty hex text and so fails here, as does one whose
// first twelve digits are zero.
bool HasUsableMac(const NetCardInfo& c) {
    return c.macHex[0] != '\0' && std::strncmp(c.macHex, kZeroMac, 12) != 0;
}

// hexOut/macLen/macOut from one card, or the zero MAC for none.
void StoreMac(const NetCardInfo* c, std::uint8_t* macOut, int* macLen, char* hexOut, int hexSize) {
    // hexSize counts the terminator, so 13 is what the twelve digits of a six-byte MAC need.
    if (hexOut != nullptr && hexSize >= 1) SafeCopy(hexOut, c != nullptr ? c->macHex : kZeroMac, hexSize - 1);
    const int len = c != nullptr ? c->macLength : 6;
    if (macLen != nullptr) *macLen = len;
    if (macOut != nullptr) {
        // macOut must have room for ten bytes even when the MAC has six, as the whole width is
        // cleared.
        std::memset(macOut, 0, kCardMaxMac);
        if (c != nullptr) std::memcpy(macOut, c->mac, static_cast<size_t>(len));
    }
}

}  // namespace

const char* CardStatusWord(int rank) {
    switch (rank) {
        case kCardRunningEthernet:
            return "running";
        case kCardStoppedEthernet:
            return "not run";
        case kCardOtherKind:
            return "other  ";
        case kCardSkipped:
            return "skipped";
        case kCardNullMac:
            return "nullmac";
        default:
            return "n/a    ";
    }
}

bool IsLoopbackIpText(const char* ip) { return ip != nullptr && std::strncmp(ip, "127.", 4) == 0; }

// Returns true only when the list changed; a repeated name with no better rank gives false, just
// as bad arguments do.
bool CNetCardList::AddCard(const char* name, const char* description, int rank, const std::uint8_t* mac,
                           int macLength) {
    if (name == nullptr) return false;
    const int len = std::clamp(macLength, 0, kCardMaxMac);
    if (len > 0 && mac == nullptr) return false;
    if (description == nullptr) description = "";

    NetCardInfo card{};
    SafeCopy(card.name, name, kCardMaxText);
    SafeCopy(card.description, description, kCardMaxText);
    card.macLength = len;
    if (len > 0) std::memcpy(card.mac, mac, static_cast<size_t>(len));
    bool nonZero = false;
    for (int i = 0; i < len; ++i) {
        // Each write ends with a NUL that the next one overwrites; the tenth byte fills offsets 18
        // to 20, the end of the 21-byte text.
        std::snprintf(card.macHex + 2 * i, 3, "%02X", card.mac[i]);
        nonZero |= card.mac[i] != 0;
    }
    // An empty or all-zero MAC overrides the rank the caller passed.
    if (!nonZero) {
        card.rank = kCardNullMac;
    } else {
        // The clamp keeps kCardIpOnly for AddIp alone: a passed 5 becomes 4. The description only
        // lowers ranks 0 to 2, so it cannot lift a card from 4 to 3.
        card.rank = std::clamp(rank, kCardRunningEthernet, kCardNullMac);
        if (card.rank <= kCardOtherKind && IsSkippedDescription(card.description)) card.rank = kCardSkipped;
    }

    auto it = m_cards.find(card.name);
    if (it == m_cards.end()) {
        m_cards.emplace(card.name, card);
        return true;
    }
    NetCardInfo& old = it->second;
    // A lower number is better and a tie keeps the first entry. An IP-only card at 5 gives way to
    // each card added here, as those end at 4 or below. The addresses are deliberately not copied
    // over, because the new record has none.
    if (old.rank <= card.rank) return false;
    std::memcpy(old.description, card.description, sizeof old.description);
    old.rank = card.rank;
    old.macLength = card.macLength;
    std::memcpy(old.mac, card.mac, sizeof old.mac);
    std::memcpy(old.macHex, card.macHex, sizeof old.macHex);
    return true;
}

void CNetCardList::AddIp(const char* name, const char* ip) {
    // The adapter list reports "0.0.0.0" for a card without an address: that names no terminal.
    if (name == nullptr || ip == nullptr || ip[0] == '\0' || std::strcmp(ip, "0.0.0.0") == 0) return;
    char key[kCardMaxText + 1];
    // The name is cut just as in AddCard, so that a long name leads to the same entry.
    SafeCopy(key, name, kCardMaxText);
    auto it = m_cards.find(key);
    if (it == m_cards.end()) {
        NetCardInfo card{};
        std::memcpy(card.name, key, sizeof card.name);
        card.rank = kCardIpOnly;
        it = m_cards.emplace(key, card).first;
    }
    std::vector<std::string>& ips = it->second.ips;
    const std::string text(ip);
    auto at = std::lower_bound(ips.begin(), ips.end(), text);
    if (at == ips.end() || *at != text) ips.insert(at, text);
}

// The pointers lead into m_cards and own nothing, so they must not outlive the entries.
std::vector<const NetCardInfo*> CNetCardList::RankOrder() const {
    std::vector<const NetCardInfo*> order;
    order.reserve(m_cards.size());
    for (const auto& kv : m_cards) order.push_back(&kv.second);  // already in name order
    // The sort has to be stable, or cards of equal rank would lose their name order and the chosen
    // MAC could vary.
    std::stable_sort(order.begin(), order.end(),
                     [](const NetCardInfo* a, const NetCardInfo* b) { return a->rank < b->rank; });
    return order;
}

void CNetCardList::LogCards() const {
    int number = 0;
    for (const NetCardInfo* c : RankOrder()) {
        char line[1024];
        int n = SafeSnprintf(line, sizeof line, "[%d][%s][%s][%d-%s][%s]", ++number, c->name, c->description,
                             c->rank, CardStatusWord(c->rank), c->macHex);
        // A negative result is taken as a cut text, whose real length is measured so that the
        // addresses are appended at its end.
        n = n < 0 ? static_cast<int>(std::strlen(line)) : std::min<int>(n, sizeof line - 1);
        int ipNumber = 0;
        for (const std::string& ip : c->ips) {
            const int m = SafeSnprintf(line + n, static_cast<int>(sizeof line) - n, "\tip%d=%s", ++ipNumber,
                                       ip.c_str());
            // The first address that does not fit ends the list, and the line is still logged.
            if (m < 0) break;
            n += m;
        }
        WriteTransportLog(0, "%s", line);
    }
}

// A card with an address is preferred over a better rank without one: a running Ethernet card
// without an IP loses to a stopped one that has an IP. Only if no usable card has an address does
// the second pass take the best rank alone.
bool CNetCardList::PickMac(std::uint8_t* macOut, int* macLen, char* hexOut, int hexSize) const {
    const std::vector<const NetCardInfo*> order = RankOrder();
    const NetCardInfo* chosen = nullptr;
    for (const NetCardInfo* c : order) {
        if (HasUsableMac(*c) && !c->ips.empty()) {
            chosen = c;
            break;
        }
    }
    for (auto it = order.begin(); chosen == nullptr && it != order.end(); ++it)
        if (HasUsableMac(**it)) chosen = *it;
    StoreMac(chosen, macOut, macLen, hexOut, hexSize);
    return chosen != nullptr;
}

bool CNetCardList::FindIpByMac(const char* macHex, char* ipOut) const {
    if (macHex == nullptr || ipOut == nullptr) return false;
    bool replaced = false;
    for (const auto& kv : m_cards) {
        const NetCardInfo& c = kv.second;
        if (std::strcmp(c.macHex, macHex) != 0) continue;
        for (const std::string& ip : c.ips) {
            if (IsLoopbackIpText(ip.c_str()) || std::strcmp(ip.c_str(), ipOut) <= 0) continue;
            SafeCopy(ipOut, ip.c_str(), kIpTextSize - 1);
            replaced = true;
        }
    }
    return replaced;
}

bool CNetCardList::FindMacByIp(const char* ip, std::uint8_t* macOut, int* macLen, char* hexOut,
                               int hexSize) const {
    const NetCardInfo* found = nullptr;
    for (const auto& kv : m_cards) {
        // The address must match as exact text, and if two cards share it the first by name is
        // taken. A null ip matches no card, which still stores the zero MAC.
        if (ip != nullptr &&
            std::binary_search(kv.second.ips.begin(), kv.second.ips.end(), std::string(ip))) {
            found = &kv.second;
            break;
        }
    }
    StoreMac(found, macOut, macLen, hexOut, hexSize);
    return found != nullptr;
}

bool CNetCardList::FindAnyIp(char* ipOut) const {
    if (ipOut == nullptr) return false;
    for (const NetCardInfo* c : RankOrder()) {
        const char* best = nullptr;
        for (const std::string& ip : c->ips)
            if (!IsLoopbackIpText(ip.c_str())) best = ip.c_str();  // ascending: the last is the greatest
        if (best == nullptr) continue;
        // Only the best-ranked card with a non-loopback address is weighed; if its address is not
        // greater than the text already in ipOut, the search ends without trying lower ranks.
        if (std::strcmp(best, ipOut) <= 0) return false;
        SafeCopy(ipOut, best, kIpTextSize - 1);
        return true;
    }
    return false;
}

// The result points into the map, and its rank and addresses may change with later AddCard and
// AddIp calls.
const NetCardInfo* CNetCardList::Find(const char* name) const {
    if (name == nullptr) return nullptr;
    char key[kCardMaxText + 1];
    SafeCopy(key, name, kCardMaxText);
    auto it = m_cards.find(key);
    return it != m_cards.end() ? &it->second : nullptr;
}
