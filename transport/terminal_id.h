// The terminal's identity for the CONNECT and login lines: its MAC address (hex text) and IPv4
// address (dotted text).
//
// Thread-safety: called by transport initialisation and the ZVI_ address queries; the card list is
// built on first use and freed by FreeNetCardList at clean-up (which overlaps no other call).
#pragma once

#include <cstdint>

// The chosen MAC: its bytes into macOut (when not NULL, 10 bytes) and its text (12 upper-case hex
// digits for a six-byte address; "000000000000" when no card has one) into hexOut (32 bytes).
void GetTerminalMac(std::uint8_t* macOut, char* hexOut);
// The terminal's IPv4 address into out (32 bytes; at most 19 characters). out holds the best address
// found so far on entry (callers clear it). False when none was found (out unchanged).
bool GetTerminalIp(char* out);
// Frees the card list; the next MAC query builds it again.
void FreeNetCardList();
