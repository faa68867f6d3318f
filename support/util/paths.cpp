// Directories and path texts.
#include "support/util/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/platform/platform.h"

namespace {

// Position just behind the last separator (0 when there is none). Paths are scanned by character
// (plat::PathSeparatorEnd): the trail byte 0x5C of a double-byte character is no separator.
size_t DirPartLength(const char* path) { return plat::PathSeparatorEnd(path, std::strlen(path)); }

// True when the first len bytes of path end in a separator.
bool EndsInSep(const char* path, size_t len) { return len > 0 && plat::PathSeparatorEnd(path, len) == len; }

int ReportCreateFailure(const char* path, int err) {
    std::printf("Cannot create direct <%s> - error:%d <%s>!\n", path, err, std::strerror(err));
    return -1;
}

}  // namespace

int EnsureDirectory(char* path, size_t pathSize, const char* name) {
    if (path == nullptr || pathSize == 0) return -1;
    char full[1024];
    // An unterminated buffer must be refused before anything reads path as a string, so the
    // message carries an empty name.
    if (strnlen(path, pathSize) >= pathSize) return ReportCreateFailure("", ENAMETOOLONG);
    if (path[0] == '\0') {
        char cwd[256];
        if (!plat::CurrentDirectory(cwd, sizeof cwd)) return ReportCreateFailure("", ENAMETOOLONG);
        const int n = std::snprintf(full, sizeof full, "%s/%s", cwd, name ? name : "");
        if (n < 0 || static_cast<size_t>(n) >= sizeof full) return ReportCreateFailure(cwd, ENAMETOOLONG);
    } else {
        const int n = std::snprintf(full, sizeof full, "%s", path);
        if (n < 0 || static_cast<size_t>(n) >= sizeof full) return ReportCreateFailure("", ENAMETOOLONG);
    }
    size_t len = std::strlen(full);
    // The room needed is the text, the added slash and the NUL: "logs" needs a pathSize of at
    // least 6.
    const bool addSlash = len == 0 || full[len - 1] != '/';
    // Check the room first: a refused path creates nothing.
    if (len + (addSlash ? 1 : 0) + 1 > pathSize || len + 1 >= sizeof full) {
        return ReportCreateFailure(full, ENAMETOOLONG);
    }
    if (!DirectoryExists(full)) {
        int err = 0;
        if (plat::MakeDirectory(full, &err) < 0) return ReportCreateFailure(full, err);
    }
    if (addSlash) {
        full[len++] = '/';
        full[len] = '\0';
    }
    // path is written only here, behind every failure exit, so a refused call leaves the caller's
    // text as it was.
    std::memcpy(path, full, len + 1);
    return 0;
}

bool MakeDirs(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    const size_t given = strnlen(path, kMakeDirsMaxPath + 1);
    if (given > static_cast<size_t>(kMakeDirsMaxPath)) return false;
    char work[kMakeDirsMaxPath + 1];
    std::memcpy(work, path, given + 1);
    size_t len = given;
    if (EndsInSep(work, len)) work[--len] = '\0';

    // Walk up to the nearest ancestor that exists (or counts as existing), then
    // create the missing levels on the way back down. The cut points are kept
    // as the separator positions that were overwritten with NUL.
    size_t cuts[kMakeDirsMaxPath + 1];
    int depth = 0;
    for (;;) {
        if (len < 3 || DirectoryExists(work)) break;
        const size_t parent = DirPartLength(work);
        if (parent == 0) return false;  // a relative component with no parent
        size_t plen = parent;
        // The parent without its one trailing separator.
        if (EndsInSep(work, plen)) --plen;
        cuts[depth++] = plen;
        work[plen] = '\0';
        len = plen;
    }
    while (depth > 0) {
        const size_t at = cuts[--depth];
        work[at] = path[at];  // the separator that was cut
        if (plat::MakeDirectory(work, nullptr) < 0) return false;
    }
    return true;
}

bool DirectoryExists(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    plat::FileInfo info{};
    return plat::FileStat(path, &info) && info.exists && info.isDirectory;
}

bool FileExists(const char* path) {
    // Directories are ruled out first because on POSIX systems fopen with "r" can succeed on one.
    if (path == nullptr || *path == '\0' || DirectoryExists(path)) return false;
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

char* GetDirPart(char* out, const char* path) {
    if (out == nullptr) return out;
    if (path == nullptr) {
        out[0] = '\0';
        return out;
    }
    const size_t len = DirPartLength(path);
    std::memmove(out, path, len);
    out[len] = '\0';
    return out;
}

char* GetFilePart(char* out, const char* path) {
    if (out == nullptr) return out;
    if (path == nullptr) {
        out[0] = '\0';
        return out;
    }
    const char* name = path + DirPartLength(path);
    // memmove is needed because out may be path itself, where source and target overlap; the + 1
    // brings the terminator along.
    std::memmove(out, name, std::strlen(name) + 1);
    return out;
}

char* AppendBackslash(char* path) {
    if (path == nullptr) return path;
    const size_t len = std::strlen(path);
    if (!EndsInSep(path, len)) {
        path[len] = '\\';
        path[len + 1] = '\0';
    }
    return path;
}

char* StripTrailingSeparator(char* path) {
    if (path == nullptr) return path;
    const size_t len = std::strlen(path);
    if (EndsInSep(path, len)) path[len - 1] = '\0';
    return path;
}

char* ReplaceExtension(char* path, const char* ext) {
    if (path == nullptr) return path;
    const size_t nameStart = DirPartLength(path);
    // Only the last dot of the name counts: "x.tar.gz" with ".zip" becomes "x.tar.zip", and
    // "a.d/file" with ".txt" becomes "a.d/file.txt". A null ext just removes the extension.
    if (char* dot = std::strrchr(path + nameStart, '.')) *dot = '\0';
    if (ext != nullptr) std::strcat(path, ext);
    return path;
}
