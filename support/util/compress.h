// LZO1X buffer wrappers: the expansion of compressed datagram bodies and its
// counterpart for producing such bodies.
//
// Thread-safety: DecompressBuffer touches only the caller's buffers and may run
// on any number of threads at once. CompressBuffer serialises its use of the
// shared LZO work memory with an internal mutex.
#pragma once

#include <cstddef>

// Expands `srcLen` bytes of an LZO1X stream at `src` into `dst`.
// On entry *dstLen is the capacity of `dst`; the whole capacity is zeroed
// first. On return *dstLen holds the number of bytes produced.
// Returns true only when the stream expanded completely and fitted; false for
// a failed LZO start-up check, null arguments, srcLen of 0 or below (the input
// comes from the network), corrupt input, input overrun or output overrun.
// After false the contents of `dst` are not to be used.
bool DecompressBuffer(unsigned char* dst, size_t* dstLen, const unsigned char* src, int srcLen);

// Compresses `srcLen` bytes at `src` into `dst` with LZO1X-1 and stores the
// compressed length in *dstLen. `dst` must hold the LZO1X worst case,
// CompressBound(srcLen) bytes. Returns true on success; false for a failed
// LZO start-up check, null arguments, a negative srcLen, or an LZO failure.
bool CompressBuffer(unsigned char* dst, size_t* dstLen, const unsigned char* src, int srcLen);

// The LZO1X worst-case output size for `srcLen` input bytes:
// srcLen + srcLen / 16 + 64 + 3.
constexpr size_t CompressBound(size_t srcLen) { return srcLen + srcLen / 16 + 64 + 3; }
