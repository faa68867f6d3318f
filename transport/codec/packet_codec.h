// Packet codec of the encoded transport protocols (1000-1003, 1256-1259): turns one text into one
// packet (16-byte header + scrambled body, see packet_layout.h and docs/wire-format.md) and one packet
// back into its text. The four SQRX_ calls keep the contract the connection code relies on; the
// *Buffer forms take explicit sizes and are what the SQRX_ calls use underneath.
//
// Thread-safety: every call is reentrant; there is no shared mutable state. Calls for one connection
// are serialised by the caller (send lock for encoding, the receive thread for decoding) only because
// they share that connection's key buffers.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZVIInitParam;

// Results below 0. -1 and -2 mean "incomplete: read more and call again"; every other negative value
// is an error after which the stream cannot be trusted.
enum SqrxResult : int {
    kSqrxIncompleteHeader = -1,  // fewer than 16 bytes available
    kSqrxIncompleteBody = -2,    // header complete and valid, body not yet all there
    kSqrxBadHeader = -3,         // wrong magic, unknown flag bits, key block outside a CONNECT answer
    kSqrxBadCheck = -4,          // check value differs: the peer used another key, or bytes were damaged
    kSqrxTooLong = -5,           // text over 8191 bytes / the text buffer: an over-long packet
    kSqrxBadArgument = -6,       // NULL pointer, protocol above 65535, output buffer too small
};

// Ordinal 1. Called once at transport initialisation with the caller's settings record (may be
// NULL). Nothing to set up; returns 0.
int SQRX_Initialise(const ZVIInitParam* param);

// Ordinal 4. Called once at transport clean-up; returns 0.
int SQRX_Release();

// Ordinal 3. Encodes the NUL-terminated text (NULL counts as empty) as one packet of the given type
// and sequence number with the 256-byte key into out, which must hold 16384 bytes (at most 8207 are
// written). Returns the packet length: exactly 16 for an empty text, 16 + text length otherwise.
// Errors: kSqrxTooLong (text over 8191 bytes, nothing written), kSqrxBadArgument.
int SQRX_Encode(std::uint32_t protocol, std::uint32_t seq, std::uint8_t type, const std::uint8_t* key,
                std::uint8_t* out, const char* text);

// Ordinal 2. Decodes the packet at the start of in. *length holds the bytes available at in and, on
// success, receives the bytes the packet took (left unchanged on every other result). On success the
// text (at most 8191 bytes) goes NUL-terminated to text, which holds 8192 bytes, and the result is the
// text length; protocol, seq and type receive the header's values. A CONNECT answer (type 129) that
// carries a key block writes the new 256-byte key into key, once the check value has passed.
// Results: >= 0 text length; kSqrxIncompleteHeader / kSqrxIncompleteBody; other SqrxResult errors.
// The outputs are not written unless the result is >= 0, except text, which is left empty after
// kSqrxBadCheck.
int SQRX_Decode(int* protocol, std::uint32_t* seq, std::uint8_t* type, std::uint8_t* key, char* text,
                const std::uint8_t* in, std::uint32_t* length);

// Sized encoder. textLen bytes of text (need not be NUL-terminated); newKey, when not NULL, is sent
// as a key block (type 129 only, else kSqrxBadArgument). Writes nothing past out[outSize - 1]: a
// packet that does not fit gives kSqrxBadArgument.
int SQRX_EncodeBuffer(std::uint32_t protocol, std::uint32_t seq, std::uint8_t type, const std::uint8_t* key,
                      const char* text, std::size_t textLen, const std::uint8_t* newKey, std::uint8_t* out,
                      std::size_t outSize);

// Sized decoder: as SQRX_Decode, with a text buffer of textSize bytes (a text that does not fit with
// its NUL gives kSqrxTooLong).
int SQRX_DecodeBuffer(int* protocol, std::uint32_t* seq, std::uint8_t* type, std::uint8_t* key, char* text,
                      std::size_t textSize, const std::uint8_t* in, std::uint32_t* length);

// CRC-32 (IEEE, reflected, initial and final XOR 0xFFFFFFFF) continued from crc over n bytes; start
// with crc = 0. The same function as zlib's crc32.
std::uint32_t SQRX_Crc32(std::uint32_t crc, const void* data, std::size_t n);
