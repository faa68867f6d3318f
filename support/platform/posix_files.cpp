// Files and directories of platform.h.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include <cerrno>
#include <cstring>

#include "support/platform/platform.h"

namespace plat {

bool FileWriteAt(std::FILE* f, uint64_t offset, const void* data, size_t n) {
  if (f == nullptr || (data == nullptr && n != 0)) return false;
  const int fd = fileno(f);
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = pwrite(fd, p, n, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    offset += static_cast<uint64_t>(w);
  }
  return true;
}

namespace {

// The stream of an open descriptor, which it then owns; null (descriptor closed) on failure.
std::FILE* StreamOf(int fd) {
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "r+b");
  if (f == nullptr) close(fd);
  return f;
}

}  // namespace

std::FILE* FileCreateNew(const char* path, bool* exists) {
  if (exists != nullptr) *exists = false;
  if (path == nullptr) return nullptr;
  // O_EXCL fails on any entry of the name, a symbolic link (dangling or not) included.
  const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && exists != nullptr) *exists = errno == EEXIST;
  return StreamOf(fd);
}

std::FILE* FileOpenNoFollow(const char* path) {
  if (path == nullptr) return nullptr;
  // Non-blocking so that a FIFO of the name cannot hold the open; a regular file drops the flag.
  const int fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  return StreamOf(fd);
}

bool FileDeleted(std::FILE* f) {
  struct stat st;
  return f != nullptr && fstat(fileno(f), &st) == 0 && st.st_nlink == 0;
}

#ifdef __linux__
// An inotify instance of its own per watch: a link count change (an unlink), a rename or the
// inode's end each queue an event; asking is one non-blocking read.
int FileWatchOpen(const char* path) {
  if (path == nullptr) return -1;
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return -1;
  if (inotify_add_watch(fd, path, IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool FileWatchFired(int watch) {
  if (watch < 0) return true;
  alignas(struct inotify_event) char events[4096];
  bool fired = false;
  for (;;) {
    const ssize_t n = read(watch, events, sizeof(events));
    if (n > 0) {
      fired = true;  // drained: the next ask reports only what comes after
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Empty (EAGAIN) reports what was read; any other failure may hide an event.
    return fired || !(n < 0 && errno == EAGAIN);
  }
}

void FileWatchClose(int watch) {
  if (watch >= 0) close(watch);
}
#else
int FileWatchOpen(const char*) { return -1; }
bool FileWatchFired(int) { return true; }
void FileWatchClose(int) {}
#endif

bool FileStat(const char* path, FileInfo* out) {
  if (out == nullptr || path == nullptr) return false;
  *out = FileInfo{};
  struct stat st;
  if (stat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  out->exists = true;
  out->isRegular = S_ISREG(st.st_mode);
  out->isDirectory = S_ISDIR(st.st_mode);
  out->mtime = static_cast<int64_t>(st.st_mtime);
  out->size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool FileRemove(const char* path) { return path != nullptr && unlink(path) == 0; }

int MakeDirectory(const char* path, int* err) {
  if (err != nullptr) *err = 0;
  if (path == nullptr || *path == '\0') {
    if (err != nullptr) *err = EINVAL;
    return -1;
  }
  if (mkdir(path, 0777) == 0) return 0;  // the process umask narrows the mode
  int e = errno;
  struct stat st;
  if (e == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return 1;
  if (err != nullptr) *err = e;
  return -1;
}

bool CurrentDirectory(char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  if (getcwd(out, size) != nullptr) return true;
  out[0] = '\0';
  return false;
}

int ListDirectory(const char* dir, const std::function<bool(const DirEntry&)>& visit) {
  if (dir == nullptr) return -1;
  DIR* d = opendir(*dir == '\0' ? "." : dir);
  if (d == nullptr) return -1;
  int visited = 0;
  const int dfd = dirfd(d);
  while (dirent* de = readdir(d)) {
    if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0) continue;
    struct stat st;
    // An entry removed between readdir and stat is skipped.
    if (fstatat(dfd, de->d_name, &st, 0) != 0) continue;
    DirEntry e{de->d_name, S_ISREG(st.st_mode), S_ISDIR(st.st_mode),
               static_cast<int64_t>(st.st_mtime), static_cast<uint64_t>(st.st_size)};
    ++visited;
    if (visit && !visit(e)) break;
  }
  closedir(d);
  return visited;
}

size_t PathCharLength(const char* path, size_t n) {
    (void)path;
    return n == 0 ? 0 : 1;
}

size_t PathSeparatorEnd(const char* path, size_t n) {
    for (size_t i = n; i > 0; --i)
        if (path[i - 1] == '/' || path[i - 1] == '\\') return i;
    return 0;
}

}  // namespace plat
