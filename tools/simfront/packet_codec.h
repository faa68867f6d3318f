// Seam between the simulated front and the packet encoding.
//
// The server's protocol logic sees packets only as (type, sequence, text); the
// bytes on the wire are made and read by the shared packet codec of the
// transport (transport/codec, encoding functions only), bound in
// codec_binding.cpp. simfront_lib does not carry the codec: whatever links
// it links the transport objects. Tests may swap the codec for their own.
//
// Thread-safety: the bound functions are reentrant; SetCodec must not race
// with running servers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace simfront {

// Packet types of the encoded protocols.
enum PacketType : uint8_t {
    kPacketConnect = 1,
    kPacketHeartbeat = 2,
    kPacketData = 3,
    kPacketConnectAnswer = 129,
    kPacketHeartbeatAnswer = 130,
    kPacketDataAnswer = 131,
};

constexpr size_t kKeyBytes = 256;          // a connection key
constexpr size_t kKeySeedBytes = 24;       // the seed at the start of a fresh key
constexpr size_t kMaxPacketBytes = 16384;  // encoder output room
constexpr size_t kMaxTextBytes = 8191;     // longest text a client can take
constexpr size_t kMaxPushText = 8186;      // longest push text a client keeps
constexpr uint32_t kProtocolApi = 1256;    // protocol the client library uses

using Key = std::array<uint8_t, kKeyBytes>;

// Codec entry points, shaped like the packet-encoding library's calls.
struct CodecOps {
    // Writes one packet of text_len text bytes (NUL bytes allowed: several
    // pushed lines travel NUL-separated) into out (room out_size); returns its
    // length, 16 for an empty text, or a value below 16 on failure.
    int (*encode)(uint32_t protocol, uint32_t seq, uint8_t type, const uint8_t* key, const char* text,
                  size_t text_len, uint8_t* out, size_t out_size);
    // Decodes one packet from in; *length holds the bytes available and
    // receives the bytes consumed. Returns the text length (text NUL-terminated,
    // room kMaxPacketBytes + 1), -1 or -2 when incomplete, another negative
    // value on a bad packet (a wrong key fails the check value).
    int (*decode)(int* protocol, uint32_t* seq, uint8_t* type, uint8_t* key, char* text, const uint8_t* in,
                  uint32_t* length);
};

// The codec in use (the transport's unless replaced).
const CodecOps& Codec();
// Replaces the codec; nullptr restores the transport's.
void SetCodec(const CodecOps* ops);

// A packet whose text is longer than the codec allows (a client must refuse
// it): the codec's layout with a correct check value. Empty when the text
// does not fit the body-length field.
std::vector<uint8_t> EncodeOversized(uint32_t protocol, uint32_t seq, uint8_t type, const Key& key,
                                     const std::string& text);

// A fresh key: 256 zero bytes with the 24-byte seed at its start (seed may be
// nullptr: all zero).
Key MakeKey(const uint8_t* seed);

// The client's key seed derived from a text: byte i is the XOR of the text's
// tail that begins at position i mod length. An empty text gives zeros.
std::array<uint8_t, kKeySeedBytes> FoldKeySeed(const std::string& text);

}  // namespace simfront
