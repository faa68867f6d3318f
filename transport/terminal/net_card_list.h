// CNetCardList: the machine's network cards keyed by name (byte-wise order), ranked so that a
// running physical Ethernet card names the terminal: the MAC choice, the card log and the lookups
// between MAC and IP texts.
//
// Thread-safety: none; the process-wide list (terminal_mac.h) is guarded by its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "transport/terminal/net_card_info.h"

class CNetCardList {
  public:
    // Adds a card or improves one of the same name. The length is clamped to 0..10; no address or
    // an all-zero one ranks kCardNullMac; else rank is clamped to 0..4, and 0..2 become kCardSkipped
    // for a description beginning "VMware", "Microsoft", "VirtualBox" or "Bluetooth". Name and
    // description are cut to 80 characters. A known name takes the new values (keeping its name and
    // IP texts) only when they rank better. True when a card was added or changed. A null name or
    // a null mac with a positive length adds nothing (false).
    bool AddCard(const char* name, const char* description, int rank, const std::uint8_t* mac, int macLength);
    // Adds ip at its sorted place in the card's IP texts unless there already; an unknown name gets
    // a card of rank kCardIpOnly with no MAC. Null or empty texts add nothing.
    void AddIp(const char* name, const char* ip);
    // The card log at level 0 of the transport log, cards in the order of PickMac.
    void LogCards() const;
    // The chosen MAC: the first card (by rank, then name) with a MAC text that is not empty and not
    // twelve zeros and with an IP text, else the first with such a MAC text. Its text into hexOut
    // (cut to hexSize - 1; when hexOut is given and hexSize >= 1), its length into *macLen and its
    // bytes into macOut (10 bytes; each when given); true. None: "000000000000", length 6 and six
    // zero bytes; false.
    bool PickMac(std::uint8_t* macOut, int* macLen, char* hexOut, int hexSize) const;
    // Over every card whose MAC text equals macHex: each IP text greater (byte-wise) than ipOut
    // (20 bytes) replaces it. Loopback texts (127.x.x.x) never do. True when anything replaced it.
    bool FindIpByMac(const char* macHex, char* ipOut) const;
    // The first card in name order whose IP texts hold ip: its MAC text into hexOut (cut to
    // hexSize - 1), bytes and length into macOut (10 bytes) and *macLen; true. None: "000000000000",
    // six zero bytes, length 6; false. Each output may be null.
    bool FindMacByIp(const char* ip, std::uint8_t* macOut, int* macLen, char* hexOut, int hexSize) const;
    // The greatest non-loopback IP text of the first card (in PickMac order) that has one, into
    // ipOut (20 bytes) when greater than what it holds; true when it replaced it.
    bool FindAnyIp(char* ipOut) const;

    int Count() const { return static_cast<int>(m_cards.size()); }
    // The card of that name, or null.
    const NetCardInfo* Find(const char* name) const;

  private:
    std::vector<const NetCardInfo*> RankOrder() const;

    std::map<std::string, NetCardInfo> m_cards;  // key: the name as stored (cut to 80)
};

// True for a dotted IPv4 text of the loopback net (127.0.0.0/8).
bool IsLoopbackIpText(const char* ip);
