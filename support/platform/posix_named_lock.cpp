// Process-owned named lock of platform.h: an exclusive flock on the lock file "<name>.lock" in
// the folder the caller names (the API log: its flow folder, beside the files the lock guards).
// The kernel drops a flock when the last descriptor of its open file goes away, so a crashed or
// killed owner frees its slot. Lock files are left in place: removing one while another process
// holds or opens it would let two processes lock different files of the same name.
//
// The lock file is created with mode 0600 and never through a symbolic link, so only a user who
// may write the folder (and so its other files) can plant, replace or hold it. Two processes that
// reach one folder by different paths open the same file and so meet on the same lock.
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
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
        clean[n++] = keep ? c : '_';
    }
    clean[n] = '\0';
    int len = std::snprintf(out, size, "%s.lock", clean);
    return len > 0 && static_cast<size_t>(len) < size;
}

}  // namespace

NamedLock* NamedLockOpen(const char* dir, const char* name, char* why, size_t whySize) {
    if (why != nullptr && whySize > 0) why[0] = '\0';
    if (name == nullptr || *name == '\0') return nullptr;
    if (dir == nullptr || *dir == '\0') dir = ".";
    char file[256];
    if (!LockFileName(name, file, sizeof(file))) return nullptr;
    const size_t dirLen = std::strlen(dir);
    const char* sep = dir[dirLen - 1] == '/' ? "" : "/";
    char path[4096];
    const int n = std::snprintf(path, sizeof(path), "%s%s%s", dir, sep, file);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        Why(why, whySize, "the lock file name in %s is too long (%s)", dir, ENAMETOOLONG);
        return nullptr;
    }
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Why(why, whySize, "cannot open the lock file %s: %s", path, errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        Why(why, whySize, "the lock file %s is not a regular file (%s)", path, EINVAL);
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
