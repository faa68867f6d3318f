// Serial-number files.
#include "support/util/serial_no.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Keeps 32-bit integers in numbered slots of small binary files. The public functions build a file
// name from an integer or from two text keys and pass it to WriteSlot or ReadSlot, which open and
// close the file within the call. They return 0 whatever happens, so a caller notices a failed
// read only by *value staying unchanged.
constexpr int kSlotBytes = 4;

// A text key becomes part of a file name in the current directory: it may not
// lead out of it.
bool KeyIsSafe(const char* key) {
    if (key == nullptr) return false;
    return std::strpbrk(key, "/\\") == nullptr && std::strstr(key, "..") == nullptr;
}

bool ConnFileName(char* out, size_t size, const char* key1, const char* key2) {
    if (!KeyIsSafe(key1) || !KeyIsSafe(key2)) return false;
    const int n = std::snprintf(out, size, "SerialNo%s_%s.conn", key1, key2);
    // A cut name could address another pair's file, so truncation counts as refusal.
    return n > 0 && static_cast<size_t>(n) < size;
}

void WriteSlot(const char* file, int index, int value) {
    if (index < 0) return;
    // "r+b" keeps the other slots but needs an existing file; "wb" creates one and would empty it,
    // so it is tried second.
    std::FILE* f = std::fopen(file, "r+b");
    if (f == nullptr) f = std::fopen(file, "wb");
    if (f == nullptr) return;
    // Slot 3 starts at byte 12. Seeking past the end normally succeeds, and on POSIX systems the
    // gap then reads as zeros.
    const long offset = static_cast<long>(index) * kSlotBytes;
    if (std::fseek(f, offset, SEEK_SET) != 0) {
        // Positioning failed: grow the file with zero slots up to the slot.
        std::fseek(f, 0, SEEK_END);
        const int32_t zero = 0;
        long at = std::ftell(f);
        while (at >= 0 && at < offset && std::fwrite(&zero, 1, sizeof zero, f) == sizeof zero) at += kSlotBytes;
    }
    const int32_t slot = value;
    std::fwrite(&slot, 1, sizeof slot, f);
    std::fclose(f);
}

void ReadSlot(const char* file, int index, int* value) {
    if (index < 0 || value == nullptr) return;
    std::FILE* f = std::fopen(file, "rb");
    if (f == nullptr) return;
    // Reading into a local first keeps a short read at the end of the file from touching *value.
    int32_t slot = 0;
    if (std::fseek(f, static_cast<long>(index) * kSlotBytes, SEEK_SET) == 0 &&
        std::fread(&slot, 1, sizeof slot, f) == sizeof slot) {
        *value = slot;
    }
    std::fclose(f);
}

}  // namespace

int WriteSerialNo(int key, int index, int value) {
    char name[64];
    std::snprintf(name, sizeof name, "gateserialno%d.dat", key);
    WriteSlot(name, index, value);
    return 0;
}

int WriteConnSerialNo(const char* key1, const char* key2, int index, int value) {
    char name[512];
    if (ConnFileName(name, sizeof name, key1, key2)) WriteSlot(name, index, value);
    return 0;
}

int ReadSerialNo(int key, int index, int* value) {
    char name[64];
    std::snprintf(name, sizeof name, "gateserialno%d.dat", key);
    ReadSlot(name, index, value);
    return 0;
}

int ReadConnSerialNo(const char* key1, const char* key2, int index, int* value) {
    char name[512];
    if (ConnFileName(name, sizeof name, key1, key2)) ReadSlot(name, index, value);
    return 0;
}
