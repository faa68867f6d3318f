// Files and directories of platform.h: the system's file-attribute, directory and search calls
// (their ANSI forms: paths are the library's byte texts, '/' and '\\' both separate, scanned by
// character of the ANSI code page so that the trail byte of a double-byte character is no
// separator), and positioned writes and deletion marks through a stream's system handle.
// Nothing here allocates: paths are built in buffers of the ANSI functions' own limit (MAX_PATH).
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "support/platform/platform.h"
#include "support/platform/win32_handle.h"

namespace plat {

namespace {

int64_t FileTimeSeconds(const FILETIME& ft) {
    const uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<int64_t>((t - 116444736000000000ull) / 10000000ull);  // from 1601 to 1970
}

uint64_t Size(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

bool IsDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsRegular(DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// The errno-style code of a failed directory creation.
int ErrnoOf(DWORD e) {
    switch (e) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return EINVAL;
        case ERROR_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

// Owns a directory search.
class FindHandle {
  public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    ~FindHandle() {
        if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE Get() const { return h_; }

  private:
    HANDLE h_;
};

}  // namespace

size_t PathCharLength(const char* path, size_t n) {
    if (n == 0) return 0;
    return n >= 2 && IsDBCSLeadByte(static_cast<BYTE>(path[0])) ? 2 : 1;
}

size_t PathSeparatorEnd(const char* path, size_t n) {
    size_t end = 0;
    for (size_t i = 0; i < n;) {
        const size_t len = PathCharLength(path + i, n - i);
        if (len == 1 && (path[i] == '/' || path[i] == '\\')) end = i + 1;
        i += len;
    }
    return end;
}

bool FileStat(const char* path, FileInfo* out) {
    if (out == nullptr || path == nullptr) return false;
    *out = FileInfo{};
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &a) == 0) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME;
    }
    out->exists = true;
    out->isRegular = IsRegular(a.dwFileAttributes);
    out->isDirectory = IsDirectory(a.dwFileAttributes);
    out->mtime = FileTimeSeconds(a.ftLastWriteTime);
    out->size = Size(a.nFileSizeHigh, a.nFileSizeLow);
    return true;
}

bool FileRemove(const char* path) { return path != nullptr && DeleteFileA(path) != 0; }

int MakeDirectory(const char* path, int* err) {
    if (err != nullptr) *err = 0;
    if (path == nullptr || *path == '\0') {
        if (err != nullptr) *err = EINVAL;
        return -1;
    }
    if (CreateDirectoryA(path, nullptr) != 0) return 0;
    const DWORD e = GetLastError();
    const DWORD a = GetFileAttributesA(path);
    if (e == ERROR_ALREADY_EXISTS && a != INVALID_FILE_ATTRIBUTES && IsDirectory(a)) return 1;
    if (err != nullptr) *err = ErrnoOf(e);
    return -1;
}

bool CurrentDirectory(char* out, size_t size) {
    if (out == nullptr || size == 0) return false;
    const DWORD cap = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
    const DWORD n = GetCurrentDirectoryA(cap, out);
    if (n > 0 && n < cap) return true;  // n >= cap: the length it would need
    out[0] = '\0';
    return false;
}

int ListDirectory(const char* dir, const std::function<bool(const DirEntry&)>& visit) {
    if (dir == nullptr) return -1;
    if (*dir == '\0') dir = ".";
    // "<dir>\\*", or "<dir>*" when dir ends in a separator.
    char pattern[MAX_PATH];
    const size_t len = std::strlen(dir);
    const bool endsInSeparator = PathSeparatorEnd(dir, len) == len;
    if (len + (endsInSeparator ? 1 : 2) >= sizeof pattern) return -1;
    std::memcpy(pattern, dir, len);
    size_t at = len;
    if (!endsInSeparator) pattern[at++] = '\\';
    pattern[at++] = '*';
    pattern[at] = '\0';
    WIN32_FIND_DATAA fd;
    FindHandle find(FindFirstFileA(pattern, &fd));
    if (find.Get() == INVALID_HANDLE_VALUE) {
        // Only an empty root directory (which lists no ".") has nothing to find.
        return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
    }
    int visited = 0;
    do {
        if (std::strcmp(fd.cFileName, ".") == 0 || std::strcmp(fd.cFileName, "..") == 0) continue;
        DirEntry e{fd.cFileName, IsRegular(fd.dwFileAttributes), IsDirectory(fd.dwFileAttributes),
                   FileTimeSeconds(fd.ftLastWriteTime), Size(fd.nFileSizeHigh, fd.nFileSizeLow)};
        ++visited;
        if (visit && !visit(e)) break;
    } while (FindNextFileA(find.Get(), &fd) != 0);
    return visited;
}

namespace {

// The "r+b" stream of a file handle, which it then owns; null (handle closed) on failure.
std::FILE* StreamOf(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* f = _fdopen(fd, "r+b");
    if (f == nullptr) _close(fd);
    return f;
}

// The sharing of the run-time library's own opens, so that readers and writers meet as before.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

}  // namespace

std::FILE* FileCreateNew(const char* path, bool* exists) {
    if (exists != nullptr) *exists = false;
    if (path == nullptr) return nullptr;
    // CREATE_NEW fails on any entry of the name, a link included, and never follows one.
    const HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, kShare, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && exists != nullptr) {
        const DWORD e = GetLastError();
        *exists = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
    }
    return StreamOf(h);
}

std::FILE* FileOpenNoFollow(const char* path) {
    if (path == nullptr) return nullptr;
    // The entry itself, not what a link names; a link or a directory is refused after the open.
    const HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    FILE_ATTRIBUTE_TAG_INFO tag;
    const bool known = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) != 0;
    const bool link =
        known && (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
    if (link || (known && !IsRegular(tag.FileAttributes))) {
        CloseHandle(h);
        return nullptr;
    }
    return StreamOf(h);
}

// A positioned write through the stream's system handle. A write at an offset moves the system's
// file position of a synchronous handle, so the position is read first and put back after.
bool FileWriteAt(std::FILE* f, uint64_t offset, const void* data, size_t n) {
    if (f == nullptr || (data == nullptr && n != 0)) return false;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER zero, position;
    zero.QuadPart = 0;
    if (SetFilePointerEx(h, zero, &position, FILE_CURRENT) == 0) return false;
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (ok && n > 0) {
        OVERLAPPED at;
        std::memset(&at, 0, sizeof at);
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
        DWORD written = 0;
        ok = WriteFile(h, p, chunk, &written, &at) != 0 && written > 0;
        p += written;
        n -= written;
        offset += written;
    }
    SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
    return ok;
}

// A file that was deleted while open is only marked for deletion until its last handle closes
// (files opened by the run-time library cannot be deleted at all while open).
bool FileDeleted(std::FILE* f) {
    if (f == nullptr) return false;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    FILE_STANDARD_INFO info;
    if (h == INVALID_HANDLE_VALUE ||
        GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) == 0)
        return false;
    return info.DeletePending != 0 || info.NumberOfLinks == 0;
}

// A change notification on the file's directory for names and attributes: it fires for any file
// of the directory (true at other times is allowed), and asking is a wait of no time. Kernel
// handles fit in 32 bits by the system's own rule, so the handle is the watch; the invalid handle
// is -1.
int FileWatchOpen(const char* path) {
    if (path == nullptr) return -1;
    // The directory part with its last separator, or "." for a bare name.
    char dir[MAX_PATH];
    const size_t cut = PathSeparatorEnd(path, std::strlen(path));
    if (cut == 0) {
        dir[0] = '.';
        dir[1] = '\0';
    } else {
        if (cut >= sizeof dir) return -1;
        std::memcpy(dir, path, cut);
        dir[cut] = '\0';
    }
    const HANDLE h = FindFirstChangeNotificationA(
        dir, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES);
    return h == INVALID_HANDLE_VALUE ? -1 : static_cast<int>(reinterpret_cast<intptr_t>(h));
}

bool FileWatchFired(int watch) {
    if (watch < 0) return true;
    const HANDLE h = reinterpret_cast<HANDLE>(static_cast<intptr_t>(watch));
    const DWORD r = WaitForSingleObject(h, 0);
    if (r == WAIT_TIMEOUT) return false;
    FindNextChangeNotification(h);  // armed again for the next change
    return true;
}

void FileWatchClose(int watch) {
    if (watch >= 0) FindCloseChangeNotification(reinterpret_cast<HANDLE>(static_cast<intptr_t>(watch)));
}

}  // namespace plat
