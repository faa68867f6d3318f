// A string hash and a CRC-16 over bytes.
//
// Thread-safety: pure functions; any number of threads at once.
#pragma once

#include <cstdint>

// h = 0; for each character (as a signed 8-bit value) h = h * 33 + c, in
// 32-bit unsigned arithmetic. Null gives 0.
uint32_t HashTimes33(const char* s);

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR)
// returned with its two bytes swapped (the CRC's low byte in the result's high
// byte). A null data or len of 0 or below gives 0.
uint16_t Crc16(const unsigned char* data, int len);
