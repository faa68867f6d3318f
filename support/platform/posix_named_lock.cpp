// Process-owned named lock of platform.h: an exclusive flock on a lock file
// in /tmp. The kernel drops a flock when the last descriptor of its open file
// goes away, so a crashed or killed owner frees its slot. Lock files are left
// in place: removing one while another process holds or opens it would let
// two processes lock different files of the same name.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "support/platform/platform.h"

namespace plat {

struct NamedLock {
  int fd = -1;
};

namespace {

bool LockPath(const char* name, char* out, size_t size) {
  char clean[200];
  size_t n = 0;
  for (const char* p = name; *p != '\0' && n + 1 < sizeof(clean); ++p) {
    char c = *p;
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '-' || c == '_';
    clean[n++] = keep ? c : '_';
  }
  clean[n] = '\0';
  int len = std::snprintf(out, size, "/tmp/zvlock-%u-%s.lock", static_cast<unsigned>(getuid()),
                          clean);
  return len > 0 && static_cast<size_t>(len) < size;
}

}  // namespace

NamedLock* NamedLockOpen(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  char path[256];
  if (!LockPath(name, path, sizeof(path))) return nullptr;
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  NamedLock* l = new (std::nothrow) NamedLock;
  if (l == nullptr) {
    close(fd);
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
