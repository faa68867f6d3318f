// The reversible string scrambler.
#include "support/util/scramble.h"

#include <cstring>
#include <mutex>

#include "support/platform/platform.h"

namespace {

// Position i encodes the 6-bit value i; 64 distinct characters with codes 1..127.
const char kAlphabet[] = "9EcdJBVbTfsj8KSGuR3HUn6iWwaOlMXZF-kDCv1m57yIN4ztP_QgqArYo02hxLep";
static_assert(sizeof kAlphabet == 65, "the alphabet holds 64 characters");

constexpr int kMaxScrambledText = 255;
constexpr int kMinScrambledChars = 30;

unsigned char g_reverse[128];  // written once under g_reverseOnce, read afterwards
std::once_flag g_reverseOnce;

unsigned char Position(char c) {
    const unsigned char code = static_cast<unsigned char>(c);
    return code < sizeof g_reverse ? g_reverse[code] : 0;
}

}  // namespace

int RandomBelow(int n) {
    if (n <= 0) return 0;
    return static_cast<int>(plat::RandomBelow(static_cast<uint32_t>(n)));
}

void InitScrambleTable() {
    // The library's generator is seeded from the OS already; a seed from the
    // clock would only make it predictable for every other user.
    std::call_once(g_reverseOnce, [] {
        std::memset(g_reverse, 0, sizeof g_reverse);
        for (int i = 0; i < 64; ++i) g_reverse[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    });
}

void ScrambleByte(char* out, unsigned char b) {
    out[0] = kAlphabet[RandomBelow(4) * 16 + (b >> 4)];
    out[1] = kAlphabet[RandomBelow(4) * 16 + (b & 15)];
}

unsigned char UnscrambleByte(char c1, char c2) {
    return static_cast<unsigned char>(((Position(c1) & 15) << 4) | (Position(c2) & 15));
}

void ScrambleString(char* out, const char* in) {
    if (out == nullptr) return;
    const size_t n = in ? strnlen(in, kMaxScrambledText) : 0;
    char* w = out;
    ScrambleByte(w, static_cast<unsigned char>(n));
    w += 2;
    for (size_t i = 0; i < n; ++i, w += 2) ScrambleByte(w, static_cast<unsigned char>(in[i]));
    while (w - out < kMinScrambledChars) *w++ = kAlphabet[RandomBelow(64)];
    *w = '\0';
}

char* UnscrambleString(char* out, const char* in) {
    if (out == nullptr) return nullptr;
    out[0] = '\0';
    if (in == nullptr) return out;
    const size_t len = strnlen(in, 2 + 2 * kMaxScrambledText);
    if (len < 4) return out;
    const int count = UnscrambleByte(in[0], in[1]);
    int i = 0;
    for (; i < count && 3 + 2 * static_cast<size_t>(i) < len; ++i) out[i] = static_cast<char>(UnscrambleByte(in[2 + 2 * i], in[3 + 2 * i]));
    out[i] = '\0';
    return out + i;
}
