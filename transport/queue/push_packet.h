// ZVIPushPacket: one element of the push queue, a byte layout shared by the receive thread (writer),
// the loop-back of ZVI_SendToServer_MDV3N (writer), ZVI_ReceivePushData_MDV3N and the push thread
// (readers):
//
//   text (n bytes, n <= 8186; records separated by NUL) | NUL | connection number (i32, little-endian)
//
// element length = n + 5.
//
// Thread-safety: pure functions over the caller's buffers.
#pragma once

#include <cstdint>
#include <cstring>

namespace push_packet {

constexpr std::uint32_t kMaxText = 8186;
constexpr std::uint32_t kTrailer = 5;  // the NUL and the i32
constexpr std::uint32_t kMaxElement = kMaxText + kTrailer;
static_assert(kMaxElement == 8191, "a push packet fills a queue element exactly");

// Builds the element from text (cut to kMaxText) into out (kMaxElement bytes); returns its length.
inline std::uint32_t Build(char* out, const char* text, std::uint32_t textLen, std::int32_t conn) {
    const std::uint32_t n = textLen < kMaxText ? textLen : kMaxText;
    if (n != 0) std::memmove(out, text, n);
    out[n] = '\0';
    const std::uint32_t u = static_cast<std::uint32_t>(conn);
    for (int i = 0; i < 4; ++i) out[n + 1 + i] = static_cast<char>((u >> (8 * i)) & 0xFFu);
    return n + kTrailer;
}

// Reads an element of elementLen bytes: the text length and the connection number. An element
// shorter than the trailer gives an empty text and connection 0.
inline void Parse(const char* element, std::uint32_t elementLen, std::uint32_t* textLen, std::int32_t* conn) {
    if (elementLen < kTrailer) {
        *textLen = 0;
        *conn = 0;
        return;
    }
    const std::uint32_t n = elementLen - kTrailer;
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(element[n + 1 + i])) << (8 * i);
    *textLen = n;
    *conn = static_cast<std::int32_t>(u);
}

}  // namespace push_packet
