// Server hash and clock shift (see sync_text.h).
#include "mdapi/data/sync_text.h"

#include <cstring>

#include "mdapi/data/text_fields.h"
#include "support/util/safe_string.h"

namespace {

constexpr int kClockLength = 8;  // "hh:mm:ss"
constexpr int64_t kSecondsPerDay = 86400;
constexpr uint32_t kHashFactor = 131;
constexpr uint32_t kHashMask = 0x7fffffffu;

// The number of the two characters at pos of a text of len characters.
int TwoDigits(const char* time, size_t len, size_t pos) {
    // Three zeroed characters keep the part terminated even when the text ends after one digit or
    // before pos.
    char part[3] = {0, 0, 0};
    for (size_t i = 0; i < 2 && pos + i < len; ++i) part[i] = time[pos + i];
    return ParseInt(part);
}

}  // namespace

// For "ab" h goes from 97 to 97 * 131 + 98 = 12805.
int32_t HashText(const char* text) {
    if (text == nullptr) return 0;
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        // The explicit signed cast makes byte 0x80 count as -128 whether or not the platform's
        // char is signed.
        const int8_t b = static_cast<int8_t>(*p);
        h = h * kHashFactor + static_cast<uint32_t>(static_cast<int32_t>(b));
    }
    return static_cast<int32_t>(h & kHashMask);
}

void ShiftClock(const char* time, int length, int offsetSeconds, char* out, int outSize) {
    if (time == nullptr || length != kClockLength || out == nullptr || outSize < kClockLength + 1) return;
    const size_t len = strnlen(time, kClockLength);
    // Parts are summed unchecked: "10:75:00" gives 36000 + 4500 = 40500 seconds, written as
    // 11:15:00.
    const int64_t clock = static_cast<int64_t>(TwoDigits(time, len, 0)) * 3600 +
                          static_cast<int64_t>(TwoDigits(time, len, 3)) * 60 + TwoDigits(time, len, 6);
    int64_t t = (clock + static_cast<int64_t>(offsetSeconds) % kSecondsPerDay) % kSecondsPerDay;
    // The remainder keeps the sign of a negative sum: 00:00:10 shifted by -20 gives -10, and
    // adding a day makes 86390, or 23:59:50.
    if (t < 0) t += kSecondsPerDay;
    const int h = static_cast<int>(t / 3600);
    const int m = static_cast<int>(t % 3600 / 60);
    const int s = static_cast<int>(t % 60);
    SafeSnprintf(out, outSize, "%02d:%02d:%02d", h, m, s);
}
