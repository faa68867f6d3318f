/*
 * Turns a received UDP datagram into a pack message inside the buffer it arrived in.
 * DecodeDatagram classifies it, copies a compact one into a stack frame, expands the body there if
 * needed, and has CompactToPack write a rebuilt head and the body back over the buffer. The frame
 * copy must come first, because the longer pack head overwrites the start of the old body.
 */
#include "udp/compact_decoder.h"

#include <cstring>

#include "support/util/compress.h"
#include "udp/pack_presence.h"

PackMode ClassifyDatagram(const uint8_t* buffer, uint32_t length) {
    // The length test comes before byte 4 is read; it also guarantees DecodeDatagram a body length
    // of at least zero.
    if (buffer == nullptr || length < static_cast<uint32_t>(kCompactHeadSize)) return kPackModeInvalid;
    if (buffer[4] < 2) return kPackModeWhole;
    if (buffer[4] != kCompactMarker) return kPackModeInvalid;
    return kPackModeCompact;
}

bool TestCompactBit(const uint8_t* map, uint32_t mapBytes, uint16_t id) {
    // The high byte of id picks the map byte and the low byte is the mask: 0x0240 tests 0x40 in
    // byte 2.
    const uint32_t byte = id >> 8;
    if (map == nullptr || byte >= mapBytes) return false;
    return (map[byte] & (id & 0xFF)) != 0;
}

void MapCompactFields(const uint8_t* compactMap, PackHead* head) {
    std::memset(&head->presence, 0, sizeof head->presence);
    for (const CompactBit& b : kCompactBits) {
        if (TestCompactBit(compactMap, kCompactMapBytes, b.compactId)) setfieldbit(head, b.field);
    }
}

bool FillCompactHead(const uint8_t* compactMap, PackHead* head, const char* hostName) {
    if (compactMap == nullptr || head == nullptr) return false;
    head->FIRSTFLAG = 1;
    head->NEXTFLAG = 0;
    head->RETCODE = 0;
    head->RECCOUNT = 1;
    std::memset(head->HOSTNAME, 0, sizeof head->HOSTNAME);
    // At most size - 1 bytes are copied, so the zeroed last byte still ends the text.
    if (hostName != nullptr)
        std::memcpy(head->HOSTNAME, hostName, strnlen(hostName, sizeof head->HOSTNAME - 1));
    std::memset(head->QUEUENAME, 0, sizeof head->QUEUENAME);
    static_assert(sizeof("6.8.2008.520") <= sizeof(PackHead::QUEUENAME), "queue name fits");
    std::memcpy(head->QUEUENAME, kCompactQueueName, std::strlen(kCompactQueueName));
    MapCompactFields(compactMap, head);
    return true;
}

void MakeCompactHead(uint32_t requestType, PackHead* head, const CompactFrame* frame, const char* hostName) {
    std::memset(head, 0, sizeof *head);
    CompactHead ch;
    std::memcpy(&ch, frame->bytes, sizeof ch);
    FillCompactHead(ch.fieldMap, head, hostName);
    // Must follow FillCompactHead, which sets RECCOUNT to 1.
    head->RECCOUNT = static_cast<int32_t>(ch.recordCount);
    head->REQUESTTYPE = requestType;
}

bool CompactToPack(uint32_t requestType, uint8_t* buffer, int* capacity, const CompactFrame* frame,
                   const char* hostName) {
    // Both checks precede the first write, so a refusal leaves buffer as it was. A 265-byte body
    // needs 395 bytes.
    if (frame->bodyLength < 0 || *capacity < frame->bodyLength + kPackHeadSize) return false;
    PackHead head;
    MakeCompactHead(requestType, &head, frame, hostName);
    std::memcpy(buffer, &head, kPackHeadSize);
    std::memcpy(buffer + kPackHeadSize, frame->bytes + kCompactHeadSize,
                static_cast<size_t>(frame->bodyLength));
    *capacity = frame->bodyLength + kPackHeadSize;
    return true;
}

bool DecodeDatagram(uint32_t requestType, int* packMode, uint8_t compactMap[4], uint8_t* buffer,
                    uint32_t length, int* capacity, void* /*unused*/, const char* hostName) {
    const PackMode mode = ClassifyDatagram(buffer, length);
    *packMode = mode;
    if (mode == kPackModeInvalid) return false;
    if (mode == kPackModeWhole) {
        *capacity = static_cast<int>(length);
        return true;
    }
    // Bounds the copy into frame.bytes; whole packs have returned already and are not held to this
    // limit.
    if (length > static_cast<uint32_t>(kCompactMaxDatagram)) return false;
    CompactFrame frame;
    std::memcpy(frame.bytes, buffer, length);
    // Filled before the body is expanded, so compactMap may have changed even when the call
    // returns false.
    std::memcpy(compactMap, buffer + 6, kCompactMapBytes);
    frame.bodyLength = static_cast<int>(length) - kCompactHeadSize;
    if (frame.bytes[5] == kCompressedBody) {
        unsigned char expanded[kCompactMaxExpanded];
        std::memset(expanded, 0, sizeof expanded);
        size_t produced = sizeof expanded;
        if (!DecompressBuffer(expanded, &produced, frame.bytes + kCompactHeadSize, frame.bodyLength) ||
            produced > sizeof expanded) {
            return false;
        }
        std::memcpy(frame.bytes + kCompactHeadSize, expanded, produced);
        frame.bodyLength = static_cast<int>(produced);
    }
    return CompactToPack(requestType, buffer, capacity, &frame, hostName);
}
