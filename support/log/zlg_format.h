// ZLG log file layout: the one description of the byte format shared by the
// writer (CZVLog) and the reader (zlg_reader.h, the zlgdump tool).
//
// A ZLG file is a 560-byte header followed by length-prefixed records, all
// little-endian, both scrambled with the file's own key (docs/zlg-format.md):
//
//   offset  bytes  header field
//        0      2  version      u16, 100
//        2      2  kindCount    u16, kind entries in use (at most 20)
//        4     12  magic        "Zorvanta", NUL-padded
//       16     12  title        "Log file", NUL-padded
//       28     12  key          11 characters + NUL, XOR the fixed key constant
//       40      4  headerSize   u32, 560
//       44      4  dataEnd      u32, where the next record goes
//       48      4  highWater    u32, never below dataEnd
//       52      4  recordCount  u32
//       56      4  packCount    u32, records of kind 15
//       60    500  kinds        20 entries of 25 bytes: u16 id, char[21] name, u16 enabled
//
//   record: u16 length (= data length + 20, clear) | u16 kind | char[18] stamp | data
//           bytes 2.. are XORed with the key, key[0] at record byte 2.
//
// Everything here is a pure function over caller buffers: thread-safe, no
// allocation, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zlg {

constexpr uint16_t kVersion = 100;
constexpr uint32_t kHeaderSize = 560;
constexpr int kMaxKinds = 20;
constexpr size_t kKindEntrySize = 25;
constexpr size_t kKindNameSize = 21;   // GBK name with its NUL
constexpr size_t kTextFieldSize = 12;  // magic, title, key
constexpr size_t kKeyChars = 11;       // key characters before its NUL
constexpr size_t kFixedKeyChars = 9;   // the constant that hides the key field

// Header field offsets.
constexpr size_t kOffVersion = 0;
constexpr size_t kOffKindCount = 2;
constexpr size_t kOffMagic = 4;
constexpr size_t kOffTitle = 16;
constexpr size_t kOffKey = 28;
constexpr size_t kOffHeaderSize = 40;
constexpr size_t kOffDataEnd = 44;
constexpr size_t kOffHighWater = 48;
constexpr size_t kOffRecordCount = 52;
constexpr size_t kOffPackCount = 56;
constexpr size_t kOffKinds = 60;
// Kind entry field offsets.
constexpr size_t kKindOffId = 0;
constexpr size_t kKindOffName = 2;
constexpr size_t kKindOffEnabled = 23;

static_assert(kOffKinds + kMaxKinds * kKindEntrySize == kHeaderSize, "header is 560 bytes");
static_assert(kKindOffEnabled + 2 == kKindEntrySize, "kind entry is 25 bytes");
static_assert(kOffKey + kTextFieldSize == kOffHeaderSize, "key field is 12 bytes");

// Record layout.
constexpr size_t kRecOffLength = 0;
constexpr size_t kRecOffKind = 2;
constexpr size_t kRecOffStamp = 4;
constexpr size_t kStampSize = 18;  // "%08d %02d:%02d:%02d" + NUL
constexpr size_t kRecOffData = 22;
constexpr size_t kRecordOverhead = kRecOffData;        // bytes besides the data
constexpr size_t kLengthExcess = kRecordOverhead - 2;  // length field = data length + 20
constexpr size_t kMaxRecordSize = 10240;
constexpr size_t kMaxDataSize = kMaxRecordSize - kRecordOverhead;  // 10,218
constexpr size_t kPackHeadSize = 50;
static_assert(kRecOffStamp + kStampSize == kRecOffData, "stamp ends where data begins");
static_assert(kMaxDataSize == 10218, "longest record data");

// A new file starts once dataEnd (or an existing file's size) reaches this.
constexpr uint32_t kRotateSize = 2000000000u;

// Kinds registered in every new header.
constexpr uint16_t kKindText = 0;
constexpr uint16_t kKindPack = 15;
constexpr uint16_t kKindData = 11;

constexpr char kMagic[] = "Zorvanta";
constexpr char kTitle[] = "Log file";

struct KindEntry {
    uint16_t id;
    char name[kKindNameSize];
    uint16_t enabled;
};

// The header as held in memory: host byte order, key field in clear.
struct Header {
    uint16_t version;
    uint16_t kindCount;
    char magic[kTextFieldSize];
    char title[kTextFieldSize];
    char key[kTextFieldSize];
    uint32_t headerSize;
    uint32_t dataEnd;
    uint32_t highWater;
    uint32_t recordCount;
    uint32_t packCount;
    KindEntry kinds[kMaxKinds];
};

// Why a header was not accepted (HeaderFaultText gives the words).
enum HeaderFault {
    kHeaderOk = 0,
    kHeaderShort,       // fewer than 560 bytes in the file
    kHeaderBadVersion,  // does not unscramble to version 100
    kHeaderBadMagic,
    kHeaderBadTitle,
    kHeaderBadSize,       // headerSize is not 560
    kHeaderBadKindCount,  // more than 20 kinds
    kHeaderBadDataEnd,    // dataEnd below 560, above highWater or beyond the file
};
const char* HeaderFaultText(int fault);

// XORs len bytes with the NUL-terminated key (at most kKeyChars characters
// are used), cycling through its characters; an empty key changes nothing.
void XorScramble(uint8_t* buf, size_t len, const char* key);

// The plain little-endian image of h (no scrambling).
void EncodeHeader(const Header& h, uint8_t out[kHeaderSize]);
void DecodeHeader(const uint8_t in[kHeaderSize], Header* h);

// The on-disk image: the plain image XOR the key, then the key field replaced
// by the clear key XOR the fixed constant.
void ScrambleHeader(const Header& h, uint8_t out[kHeaderSize]);
// Recovers the key from the key field, unscrambles and decodes into *h.
// Returns false (and leaves *h unchanged) unless the version comes out 100.
bool UnscrambleHeader(const uint8_t in[kHeaderSize], Header* h);

// True when the n bytes (n below kHeaderSize) can be the start of a scrambled
// header: every byte whose clear value is fixed (version, the high byte of
// kindCount, magic, title and, once present, the key field's NUL) unscrambles
// with one key of key characters (32..121), consistent with the key field as
// far as that is present. An empty start (n 0) is true. A header write cut
// short passes; other data fails all but by rare chance.
bool IsHeaderStart(const uint8_t* raw, size_t n);

// The accept checks of an unscrambled header for a file of fileSize bytes:
// version, magic, title, headerSize 560, kindCount <= 20,
// 560 <= dataEnd <= highWater and dataEnd <= fileSize.
int CheckHeader(const Header& h, uint64_t fileSize);

// A fresh header: version, magic, title, the given clear key, counters at an
// empty file, no kinds.
void InitHeader(Header* h, const char key[kTextFieldSize]);

// Builds one scrambled record into out (room for len + 22 bytes) and returns
// its size; 0 when len is 0 or above kMaxDataSize. stamp holds 17 characters.
size_t EncodeRecord(uint8_t* out, uint16_t kind, const char* stamp, const void* data, size_t len,
                    const char* key);

// Formats the stamp "%08d %02d:%02d:%02d" into out[kStampSize].
void FormatStamp(char out[kStampSize], uint64_t tickMs, int hour, int minute, int second);

// Reads the u16 at p (little-endian).
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace zlg
