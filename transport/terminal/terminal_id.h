// The terminal's identity for the CONNECT and login lines: its MAC address (hex text) and IPv4
// address (dotted text), chosen from the process-wide card list (transport/terminal/).
//
// The card list is read from the adapter library (transport/terminal/adapter_library.h) on the first
// MAC query, kept unchanged until FreeNetCardList (transport clean-up), and read again by the next
// query, so every query in between gives the same MAC.
//
// Thread-safety: every function may run on any thread; the card list and g_NetCardList are guarded
// by one lock inside terminal_mac.cpp (the adapter library and the transport log are called under
// it, so neither may call back into these functions).
#pragma once

#include <cstdint>

class CNetCardList;

// The process-wide card list: null until the first MAC query and after FreeNetCardList. Read it
// only inside the functions below (they hold its lock).
extern CNetCardList* g_NetCardList;

// BuildNetCardList, then the chosen MAC's bytes into macOut (when not NULL, 10 bytes) and its text
// (12 upper-case hex digits for a six-byte address; "000000000000" when no card has one) into hexOut
// (32 bytes; nothing written when NULL).
void GetTerminalMac(std::uint8_t* macOut, char* hexOut);
// Builds the card list when there is none (adapter library, card log), then picks the MAC as
// CNetCardList::PickMac does into macOut (10 bytes), *macLen and hexOut (hexSize bytes); each may be
// NULL. True when a card with a usable MAC was chosen.
bool BuildNetCardList(std::uint8_t* macOut, int* macLen, char* hexOut, int hexSize);
// The terminal's IPv4 address into out (at least 20 bytes; at most 19 characters); out holds the
// best address found so far on entry (callers clear it). In order: the greatest (as text) address of
// the host name that is not a loopback address; else the greatest address of the cards that carry
// the terminal MAC; else the greatest of the best-ranked card that has one; else the host name's
// loopback address. True when out was set; false leaves out as it was (empty when nothing found).
bool GetTerminalIp(char* out);
// Frees the card list; the next MAC query builds it again.
void FreeNetCardList();
// CNetCardList::FindIpByMac on the card list (ipOut 20 bytes); false when there is no list.
bool FindIpByMacText(const char* macHex, char* ipOut);
// CNetCardList::FindAnyIp on the card list; false when there is no list.
bool FindAnyCardIpText(char* ipOut);

// Two older ways of reading a MAC that nothing in the library calls; both leave the outputs as they
// were when they find nothing. macOut gets 6 bytes, hexOut "%02X" x 6 (13 bytes at least).
// The Ethernet adapters of the adapter library, as a LAN adapter-status query reports them (type
// 0xFE, a non-zero address); the last one wins; each logged at level 0.
void GetNetBiosMac(std::uint8_t* macOut, char* hexOut);
// The adapters whose interface is operational (status 5); the last one wins; each logged at level 0.
void GetOperationalAdapterMac(std::uint8_t* macOut, char* hexOut);
