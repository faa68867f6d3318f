// Byte layout of one transport packet (encoded protocols): a 16-byte header and a scrambled body.
// This header is the single description of the format; the encoder, the decoder and any peer written
// from docs/wire-format.md follow it. All integers are little-endian.
//
//   0       2       3       4               8       10      12              16
//   +-------+-------+-------+---------------+-------+-------+---------------+----------------------+
//   | magic | flags | type  | sequence      | proto | blen  | check         | body (blen bytes)    |
//   | "ZV"  | u8    | u8    | u32           | u16   | u16   | u32 (CRC-32)  | scrambled            |
//   +-------+-------+-------+---------------+-------+-------+---------------+----------------------+
//
// check = CRC-32 (IEEE 802.3, reflected, the zlib crc32) over the 256-byte key, then header bytes
//         0..11, then the plain (unscrambled) body. A peer with another key computes another value, so
//         a wrong key is detected instead of yielding garbage text.
// body  = plain body XOR key[(sequence + i) mod 256] for byte i.
// plain body = [new key, 256 bytes, only when flags bit 0 is set] followed by the text (no NUL).
//
// Thread-safety: constants only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace packet_layout {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kKeySize = 256;

// Offsets of the header fields.
constexpr std::size_t kOffMagic = 0;                    // u8[2] 'Z' 'V'
constexpr std::size_t kOffFlags = 2;                    // u8
constexpr std::size_t kOffType = 3;                     // u8
constexpr std::size_t kOffSeq = 4;                      // u32
constexpr std::size_t kOffProtocol = 8;                 // u16
constexpr std::size_t kOffBodyLen = 10;                 // u16
constexpr std::size_t kOffCheck = 12;                   // u32
constexpr std::size_t kCheckedHeaderBytes = kOffCheck;  // header bytes covered by the check value

constexpr std::uint8_t kMagic0 = 'Z';
constexpr std::uint8_t kMagic1 = 'V';

// Flags bit 0: the plain body starts with a new 256-byte key (only on a CONNECT answer, type 129).
constexpr std::uint8_t kFlagKeyBlock = 0x01;
constexpr std::uint8_t kKnownFlags = kFlagKeyBlock;

// Packet types.
constexpr std::uint8_t kTypeConnect = 1;
constexpr std::uint8_t kTypeHeartbeat = 2;
constexpr std::uint8_t kTypeData = 3;
constexpr std::uint8_t kTypeConnectAnswer = 129;
constexpr std::uint8_t kTypeHeartbeatAnswer = 130;
constexpr std::uint8_t kTypeDataAnswer = 131;

// Limits. A text must fit, with its NUL, in the caller's 8192-byte text buffer.
constexpr std::size_t kTextBufferSize = 8192;
constexpr std::size_t kMaxTextLen = kTextBufferSize - 1;
constexpr std::size_t kMaxBodyLen = kKeySize + kMaxTextLen;
constexpr std::size_t kMaxPacketLen = kHeaderSize + kMaxTextLen;  // what the encoder can write
constexpr std::size_t kOutBufferSize = 16384;                     // the callers' packet buffers

static_assert(kOffFlags == kOffMagic + 2, "magic is two bytes");
static_assert(kOffType == kOffFlags + 1, "flags is one byte");
static_assert(kOffSeq == kOffType + 1, "type is one byte");
static_assert(kOffProtocol == kOffSeq + 4, "sequence is four bytes");
static_assert(kOffBodyLen == kOffProtocol + 2, "protocol is two bytes");
static_assert(kOffCheck == kOffBodyLen + 2, "body length is two bytes");
static_assert(kHeaderSize == kOffCheck + 4, "check is four bytes and closes the header");
static_assert(kMaxBodyLen <= 0xFFFF, "body length fits its u16 field");
static_assert(kMaxPacketLen <= kOutBufferSize, "an encoded packet fits the callers' buffer");

}  // namespace packet_layout
