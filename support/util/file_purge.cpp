// Deletion of old files of one kind in a directory.
#include "support/util/file_purge.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "support/platform/platform.h"
#include "support/util/text_parse.h"

namespace {

// Wildcard match of a whole name: '*' any run, '?' any one byte.
bool MatchPattern(const char* pat, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pat == '*') {
            // The '*' first matches nothing; star and resume record where to come back to if the
            // rest fails.
            star = pat++;
            resume = name;
        } else if (*pat == '?' || *pat == *name) {
            ++pat;
            ++name;
        } else if (star) {
            // Let the last '*' swallow one more byte and retry what follows it. With "*.log"
            // against "a.b.log", the '.' matches at index 1, 'l' fails on 'b', and matching
            // restarts at index 2.
            pat = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pat == '*') ++pat;
    return *pat == '\0';
}

}  // namespace

int PurgeOldFiles(const char* dir, const char* suffix, int seconds) {
    if (seconds < 1 || dir == nullptr || suffix == nullptr) return 0;
    if (*suffix == '\0' || std::strncmp(suffix, ".*", 2) == 0) return 0;
    const int64_t limit = plat::WallSeconds() - seconds;

    // The search pattern: the name part of "<dir>*<suffix>".
    char pattern[kPurgePathSize];
    const int n = std::snprintf(pattern, sizeof pattern, "%s*%s", dir, suffix);
    if (n < 0 || n >= static_cast<int>(sizeof pattern)) return 0;
    // Skipping dir here means a '*' or '?' in the directory's own name is not taken as a wildcard.
    const char* namePattern = pattern + std::strlen(dir);

    int count = 0;
    const int listed = plat::ListDirectory(*dir ? dir : ".", [&](const plat::DirEntry& e) {
        if (!e.isRegular || !MatchPattern(namePattern, e.name)) return true;
        // With a limit of 913600, a file written at 913600 stays and one written at 913599 goes.
        if (e.mtime >= limit || FindString(e.name, suffix) == nullptr) return true;
        char path[kPurgePathSize];
        const int len = std::snprintf(path, sizeof path, "%s%s", dir, e.name);
        if (len < 0 || len >= static_cast<int>(sizeof path)) return true;
        plat::FileRemove(path);
        if (count < INT_MAX) ++count;
        return true;
    });
    return listed < 0 ? 0 : count;
}

// INT_MAX / 86400 is 24855, so 24855 days become 2147472000 seconds, while 24856 days and more
// become INT_MAX.
void PurgeOldFilesDays(const char* dir, const char* suffix, int days) {
    if (days < 1) return;
    // Large day counts stay within int seconds instead of wrapping.
    const int seconds = days > INT_MAX / 86400 ? INT_MAX : days * 86400;
    PurgeOldFiles(dir, suffix, seconds);
}
