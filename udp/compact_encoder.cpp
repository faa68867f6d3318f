/*
 * Builds a compact datagram from pack records. The field map becomes a presence map, by which
 * encodebody chooses the fields of each record. The records are packed into a stack buffer first,
 * then placed after the head in out, plain or compressed.
 */
#include "udp/compact_encoder.h"

#include <cstring>

#include "support/util/compress.h"
#include "udp/compact_decoder.h"
#include "udp/compact_layout.h"
#include "udp/pack_encoder.h"

namespace {

constexpr int kMaxPlainBody = kCompactMaxDatagram - kCompactHeadSize;

bool Compress(const uint8_t* src, int srcLen, uint8_t* dst, int dstRoom, int* dstLen) {
    // Sized for the worst case of the largest body, so the packed length is known before dst is
    // touched.
    unsigned char packed[CompressBound(kMaxPlainBody)];
    size_t n = 0;
    if (!CompressBuffer(packed, &n, src, srcLen) || n > static_cast<size_t>(dstRoom)) return false;
    std::memcpy(dst, packed, n);
    *dstLen = static_cast<int>(n);
    return true;
}

}  // namespace

int EncodeCompactDatagram(const uint8_t fieldMap[4], const PackRecord* records, int count, bool compress,
                          uint8_t* out, int outSize) {
    if (count < 0 || outSize < kCompactHeadSize) return -1;
    PackHead head{};
    MapCompactFields(fieldMap, &head);
    uint8_t body[kMaxPlainBody];
    int bodyLength = 0;
    for (int k = 0; k < count; ++k) {
        int n = 0;
        // Each record gets the room the earlier ones left: 30 full records of 265 bytes take 7950
        // of 8000, and a 31st fails.
        if (!encodebody(&head, &records[k], body + bodyLength, kMaxPlainBody - bodyLength, &n)) return -1;
        bodyLength += n;
    }
    CompactHead ch{};
    ch.recordCount = static_cast<uint32_t>(count);
    ch.marker = kCompactMarker;
    ch.compression = compress ? kCompressedBody : 0;
    std::memcpy(ch.fieldMap, fieldMap, sizeof ch.fieldMap);
    std::memcpy(out, &ch, sizeof ch);
    if (!compress) {
        // The head is already in out here, so a -1 can leave those 10 bytes written.
        if (outSize - kCompactHeadSize < bodyLength) return -1;
        std::memcpy(out + kCompactHeadSize, body, static_cast<size_t>(bodyLength));
        return kCompactHeadSize + bodyLength;
    }
    int packedLength = 0;
    if (!Compress(body, bodyLength, out + kCompactHeadSize, outSize - kCompactHeadSize, &packedLength))
        return -1;
    return kCompactHeadSize + packedLength;
}
