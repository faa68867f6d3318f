// Files and directories of platform.h.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool FileDeleted(std::FILE* f) {
  struct stat st;
  return f != nullptr && fstat(fileno(f), &st) == 0 && st.st_nlink == 0;
}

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

}  // namespace plat
