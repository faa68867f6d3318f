// A string hash and a CRC-16 over bytes.
#include "support/util/checksum.h"

uint32_t HashTimes33(const char* s) {
    uint32_t h = 0;
    if (s == nullptr) return h;
    // The int8_t cast fixes the sign whatever the platform's char is, so byte 0xFF subtracts 1.
    // For "ab": 97 * 33 + 98 = 3299.
    for (; *s; ++s) h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*s)));
    return h;
}

uint16_t Crc16(const unsigned char* data, int len) {
    if (data == nullptr || len <= 0) return 0;
    uint16_t crc = 0;
    for (int i = 0; i < len; ++i) {
        crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000u) ? static_cast<uint16_t>((crc << 1) ^ 0x1021u) : static_cast<uint16_t>(crc << 1);
        }
    }
    // A CRC of 0x31C3, as for the text 123456789, is returned as 0xC331.
    return static_cast<uint16_t>((crc << 8) | (crc >> 8));
}
