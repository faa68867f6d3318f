// CZVLog: file names, directories and the purge of old files.
#include <cstring>

#include "support/log/zvlog.h"

namespace {

// Longest decimal texts of the name parts that vary.
constexpr size_t kDateChars = 8;
constexpr size_t kSequenceChars = 10;

bool EndsWith(const char* text, size_t len, const char* tail, size_t tailLen) {
    return len >= tailLen && std::memcmp(text + len - tailLen, tail, tailLen) == 0;
}

// True when name is prefix + [0-9_]+ + ext: a file of this log and no other
// program's.
bool IsLogFileName(const char* name, const char* prefix, const char* ext) {
    size_t len = std::strlen(name), pl = std::strlen(prefix), el = std::strlen(ext);
    if (len <= pl + el || std::strncmp(name, prefix, pl) != 0 || !EndsWith(name, len, ext, el)) return false;
    for (size_t i = pl; i < len - el; ++i) {
        char c = name[i];
        if (!((c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

}  // namespace

bool CZVLog::NormalizeDir(char* path, size_t size) {
    if (path == nullptr || size == 0) return false;
    size_t len = strnlen(path, size);
    if (len >= size) return false;
    if (len == 0) {
        if (size < 3) return false;
        std::memcpy(path, "./", 3);
        return true;
    }
    // By character: a last character whose trail byte is 0x5C ends in no separator.
    if (plat::PathSeparatorEnd(path, len) == len) return true;
    if (len + 2 > size) return false;
    path[len] = '/';
    path[len + 1] = '\0';
    return true;
}

bool CZVLog::MakeDirs(char* path, size_t size) {
    if (!NormalizeDir(path, size)) return false;
    size_t len = std::strlen(path);
    bool ok = true;
    // Each leading part up to a separator, outermost first, scanned by character (a trail byte
    // 0x5C is no separator); a leading '/' (the root) is not a part to create.
    for (size_t i = 0; i < len; i += plat::PathCharLength(path + i, len - i)) {
        if (i == 0 || (path[i] != '/' && path[i] != '\\')) continue;
        char saved = path[i];
        path[i] = '\0';
        plat::FileInfo info{};
        if (plat::FileStat(path, &info) && !info.exists) ok = plat::MakeDirectory(path, nullptr) >= 0 && ok;
        path[i] = saved;
    }
    return ok;
}

bool CZVLog::SetFileNames(const char* dir, const char* prefix, const char* ext) {
    CPMUTEX hold(&lock_);
    char newDir[kPathSize], newPrefix[kPrefixSize], newExt[kExtSize];
    std::memcpy(newDir, dir_, sizeof(newDir));
    std::memcpy(newPrefix, prefix_, sizeof(newPrefix));
    std::memcpy(newExt, ext_, sizeof(newExt));
    if (dir != nullptr) {
        size_t len = strnlen(dir, kPathSize);
        // Room for the separator NormalizeDir may add.
        if (len + 2 > kPathSize) {
            SetErrorLocked("directory too long (%zu characters or more, at most %zu)", len, kPathSize - 2);
            return false;
        }
        std::memcpy(newDir, dir, len + 1);
        NormalizeDir(newDir, sizeof(newDir));
    }
    if (prefix != nullptr) {
        size_t len = strnlen(prefix, kPrefixSize);
        if (len >= kPrefixSize) {
            SetErrorLocked("file-name prefix too long (at most %zu characters)", kPrefixSize - 1);
            return false;
        }
        std::memcpy(newPrefix, prefix, len + 1);
    }
    if (ext != nullptr) {
        size_t len = strnlen(ext, kExtSize);
        if (len >= kExtSize) {
            SetErrorLocked("file-name extension too long (at most %zu characters)", kExtSize - 1);
            return false;
        }
        std::memcpy(newExt, ext, len + 1);
    }
    // The longest name (any date, any sequence) must fit, so that a later
    // rotation can never cut the path into a different one.
    size_t longest =
        std::strlen(newDir) + std::strlen(newPrefix) + kDateChars + 1 + kSequenceChars + std::strlen(newExt);
    if (longest >= kPathSize) {
        SetErrorLocked("directory too long for the file names: %zu characters of name, at most %zu", longest,
                       kPathSize - 1);
        return false;
    }
    std::memcpy(dir_, newDir, sizeof(dir_));
    std::memcpy(prefix_, newPrefix, sizeof(prefix_));
    std::memcpy(ext_, newExt, sizeof(ext_));
    if (dir != nullptr && !MakeDirs(dir_, sizeof(dir_))) SetErrorLocked("%s: cannot be created", dir_);
    return BuildPathLocked(true);
}

void CZVLog::SetClock(LocalClock clock) {
    CPMUTEX hold(&lock_);
    clock_ = clock != nullptr ? clock : plat::LocalTimeNow;
}

void CZVLog::RefreshTimeLocked() {
    plat::LocalTimeParts t{};
    if (clock_(&t)) now_ = t;
    uint32_t date = static_cast<uint32_t>(now_.year * 10000 + now_.month * 100 + now_.day);
    if (date != date_) sequence_ = 0;
    date_ = date;
}

bool CZVLog::BuildPathLocked(bool refreshTime) {
    if (refreshTime) RefreshTimeLocked();
    int n = std::snprintf(path_, sizeof(path_), "%s%s%u_%u%s", dir_, prefix_, date_, sequence_, ext_);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path_)) {
        path_[0] = '\0';  // never a cut name
        return false;
    }
    return true;
}

int CZVLog::PurgeOldFiles(int days, const char* namePrefix) {
    char dir[kPathSize], prefix[kPathSize], ext[kExtSize], current[kPathSize];
    {
        CPMUTEX hold(&lock_);
        std::memcpy(dir, dir_, sizeof(dir));
        std::memcpy(ext, ext_, sizeof(ext));
        std::memcpy(current, path_, sizeof(current));
        std::snprintf(prefix, sizeof(prefix), "%s", namePrefix != nullptr ? namePrefix : prefix_);
    }
    if (days < 1 || ext[0] == '\0' || std::strncmp(ext, ".*", 2) == 0 || dir[0] == '\0') return 0;
    const int64_t limit = plat::WallSeconds() - static_cast<int64_t>(days) * 86400;
    int removed = 0;
    try {
        plat::ListDirectory(dir, [&](const plat::DirEntry& e) {
            if (!e.isRegular || e.mtime >= limit || !IsLogFileName(e.name, prefix, ext)) return true;
            char full[2 * kPathSize];
            int n = std::snprintf(full, sizeof(full), "%s%s", dir, e.name);
            if (n < 0 || static_cast<size_t>(n) >= sizeof(full) || std::strcmp(full, current) == 0)
                return true;
            if (plat::FileRemove(full)) ++removed;
            return true;
        });
    } catch (...) {
        // Out of memory for the directory walk: the purge is skipped, the caller (a log being
        // opened) must not be left half-open by an exception.
    }
    return removed;
}
