// Process-owned named lock of platform.h: an exclusive flock on a lock file
// in the user's private lock directory "/tmp/zvlock-<euid>/". The kernel drops
// a flock when the last descriptor of its open file goes away, so a crashed or
// killed owner frees its slot. Lock files are left in place: removing one
// while another process holds or opens it would let two processes lock
// different files of the same name.
//
// The directory is created with mode 0700 and used only when it is a real
// directory (no symbolic link) of the effective user; a directory of that name
// that another user made first is refused, with the reason, instead of being
// trusted. Inside it nobody else can create, replace or hold a lock file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "support/platform/platform.h"

namespace plat {

struct NamedLock {
  int fd = -1;
};

namespace {

void Why(char* why, size_t size, const char* fmt, const char* path, int err) {
  if (why == nullptr || size == 0) return;
  char text[128];
  const char* reason = strerror_r(err, text, sizeof(text));  // GNU form: returns the text
  std::snprintf(why, size, fmt, path, reason);
}

// The file name of the lock: characters other than letters, digits, '.', '-'
// and '_' become '_'.
bool LockFileName(const char* name, char* out, size_t size) {
  char clean[200];
  size_t n = 0;
  for (const char* p = name; *p != '\0' && n + 1 < sizeof(clean); ++p) {
    char c = *p;
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '-' || c == '_';
    clean[n++] = keep ? c : '_';
  }
  clean[n] = '\0';
  int len = std::snprintf(out, size, "%s.lock", clean);
  return len > 0 && static_cast<size_t>(len) < size;
}

// Opens the private lock directory dir (creating it), checked through the
// descriptor so that nothing can be swapped in between check and use.
// -1 with *why filled when it cannot be made or is not the user's own.
int OpenLockDir(const char* dir, char* why, size_t whySize) {
  if (mkdir(dir, 0700) != 0 && errno != EEXIST) {
    Why(why, whySize, "cannot create the lock directory %s: %s", dir, errno);
    return -1;
  }
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
    Why(why, whySize, "the lock directory %s is a symbolic link or no directory (%s)", dir, errno);
    return -1;
  }
  if (fd < 0) {
    Why(why, whySize, "cannot open the lock directory %s: %s", dir, errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    if (why != nullptr && whySize > 0)
      std::snprintf(why, whySize, "the lock directory %s belongs to another user (uid %u)", dir,
                    static_cast<unsigned>(st.st_uid));
    close(fd);
    return -1;
  }
  // Ours: narrow a wider mode (a directory made under another umask) to 0700,
  // and widen a narrower one so that the lock files can be created.
  if ((st.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0) {
    Why(why, whySize, "cannot set mode 0700 on the lock directory %s: %s", dir, errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

NamedLock* NamedLockOpen(const char* name, char* why, size_t whySize) {
  if (why != nullptr && whySize > 0) why[0] = '\0';
  if (name == nullptr || *name == '\0') return nullptr;
  char dir[64];
  std::snprintf(dir, sizeof(dir), "/tmp/zvlock-%u", static_cast<unsigned>(geteuid()));
  char file[256];
  if (!LockFileName(name, file, sizeof(file))) return nullptr;
  int dirFd = OpenLockDir(dir, why, whySize);
  if (dirFd < 0) return nullptr;
  int fd = openat(dirFd, file, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  int err = errno;
  close(dirFd);
  if (fd < 0) {
    char path[sizeof(dir) + sizeof(file)];
    std::snprintf(path, sizeof(path), "%s/%s", dir, file);
    Why(why, whySize, "cannot open the lock file %s: %s", path, err);
    return nullptr;
  }
  NamedLock* l = new (std::nothrow) NamedLock;
  if (l == nullptr) {
    close(fd);
    if (why != nullptr && whySize > 0) std::snprintf(why, whySize, "no memory for a lock");
    return nullptr;
  }
  l->fd = fd;
  return l;
}

void NamedLockClose(NamedLock* l) {
  if (l == nullptr) return;
  close(l->fd);  // drops the claim with the descriptor
  delete l;
}

int NamedLockTry(NamedLock* l) {
  if (l == nullptr) return -1;
  int rc;
  do {
    rc = flock(l->fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return 1;
  return errno == EWOULDBLOCK ? 0 : -1;
}

int NamedLockLock(NamedLock* l) {
  if (l == nullptr) return -1;
  int rc;
  do {
    rc = flock(l->fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 1 : -1;
}

bool NamedLockUnlock(NamedLock* l) { return l != nullptr && flock(l->fd, LOCK_UN) == 0; }

}  // namespace plat
