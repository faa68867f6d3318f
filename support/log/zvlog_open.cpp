// CZVLog: opening files. For writing, each name of the day's sequence is created afresh,
// continued when it holds an intact log, taken over when it holds no more than the start of a
// header, or skipped when it is anything else (someone's data, a damaged log, a link, a
// directory); a writer that lost its file tries again later.
#include <cstring>

#include "support/log/zvlog.h"

namespace {

// Reads up to n bytes at offset 0; the number read.
size_t ReadStart(std::FILE* f, void* buf, size_t n) {
    if (std::fseek(f, 0, SEEK_SET) != 0) return 0;
    return std::fread(buf, 1, n, f);
}

// Reads and checks the header of an open file of fileSize bytes; *h holds it
// when the result is zlg::kHeaderOk, else the result is the fault.
int ReadHeader(std::FILE* f, uint64_t fileSize, zlg::Header* h) {
    uint8_t raw[zlg::kHeaderSize];
    if (ReadStart(f, raw, sizeof(raw)) != sizeof(raw)) return zlg::kHeaderShort;
    return zlg::UnscrambleHeader(raw, h) ? zlg::CheckHeader(*h, fileSize) : zlg::kHeaderBadVersion;
}

}  // namespace

bool CZVLog::OpenFileLocked() {
    if (path_[0] == '\0') {
        SetErrorLocked("no file name set");
        mode_ = kModeNone;
        return false;
    }
    if (file_ != nullptr) CloseFileLocked();
    bool ok = mode_ == kModeRead ? OpenForReadLocked() : OpenForWriteLocked();
    if (!ok) mode_ = kModeNone;
    return ok;
}

bool CZVLog::OpenForReadLocked() {
    plat::FileInfo info{};
    if (!plat::FileStat(path_, &info) || !info.exists || !info.isRegular) {
        SetErrorLocked("%s: no such regular file", path_);
        return false;
    }
    std::FILE* f = std::fopen(path_, "rb");
    if (f == nullptr) {
        SetErrorLocked("%s: cannot be opened for reading", path_);
        return false;
    }
    zlg::Header h;
    const int fault = ReadHeader(f, info.size, &h);
    if (fault != zlg::kHeaderOk) {
        std::fclose(f);
        SetErrorLocked("%s: %s", path_, zlg::HeaderFaultText(fault));
        return false;
    }
    header_ = h;
    file_ = f;
    return true;
}

bool CZVLog::OpenForWriteLocked() {
    for (int tries = 0; tries < kMaxNameTries; ++tries) {
        if (tries > 0) {
            ++sequence_;
            BuildPathLocked(false);
        }
        const int r = TryNameLocked();
        if (r < 0) return false;
        if (r == 0) continue;
        // Watched from now on; the first record asks the file itself, so a deletion between
        // the open and the watch is seen too.
        watch_ = plat::FileWatchOpen(path_);
        nameCheckDue_ = true;
        return true;
    }
    SetErrorLocked("no usable file name after %d sequence numbers (last %s)", kMaxNameTries, path_);
    return false;
}

// The name path_ for writing: 1 file_ is open on it, 0 it stands for something that is not
// written (the next sequence number is tried), -1 failed in a way the next name would not mend
// (no room, no rights).
int CZVLog::TryNameLocked() {
    bool exists = false;
    std::FILE* f = plat::FileCreateNew(path_, &exists);
    if (f != nullptr) {
        if (StartFreshLocked(f)) return 1;
        // Never left behind: an empty file of ours would stand in the way of every later open.
        std::fclose(f);
        plat::FileRemove(path_);
        SetErrorLocked("%s: the header cannot be written (no room on the disk?)", path_);
        return -1;
    }
    if (!exists) {
        SetErrorLocked("%s: cannot be created", path_);
        return -1;
    }
    // A symbolic link (dangling or not), a directory, a file too big: never written, not even
    // looked into through a link.
    plat::FileInfo info{};
    if (!plat::FileStat(path_, &info) || !info.exists || !info.isRegular || info.size >= zlg::kRotateSize ||
        (f = plat::FileOpenNoFollow(path_)) == nullptr) {
        SetErrorLocked("%s skipped: no regular file that can be written (a link or a directory?)", path_);
        return 0;
    }
    uint8_t raw[zlg::kHeaderSize];
    const size_t got = ReadStart(f, raw, sizeof(raw));
    if (got < sizeof(raw) && zlg::IsHeaderStart(raw, got)) {
        // A header cut short (a create on a full disk, a crash): ours, taken over as empty.
        if (StartFreshLocked(f)) return 1;
        std::fclose(f);
        SetErrorLocked("%s: the header cannot be written (no room on the disk?)", path_);
        return -1;
    }
    zlg::Header h;
    const int fault = got < sizeof(raw) ? static_cast<int>(zlg::kHeaderShort) : ReadHeader(f, info.size, &h);
    if (fault != zlg::kHeaderOk) {
        // Someone's data, or a damaged log: never written over.
        std::fclose(f);
        SetErrorLocked("%s skipped: %s", path_, zlg::HeaderFaultText(fault));
        return 0;
    }
    header_ = h;
    file_ = f;
    return 1;
}

// Writes the header of an empty file (the current key and kinds) into f and makes f the file;
// false, with nothing changed, when the header cannot be written.
bool CZVLog::StartFreshLocked(std::FILE* f) {
    zlg::Header fresh = header_;
    fresh.headerSize = fresh.dataEnd = fresh.highWater = zlg::kHeaderSize;
    fresh.recordCount = fresh.packCount = 0;
    uint8_t raw[zlg::kHeaderSize];
    zlg::ScrambleHeader(fresh, raw);
    if (!writeAt_(f, 0, raw, sizeof(raw))) return false;
    header_ = fresh;
    file_ = f;
    return true;
}

void CZVLog::MarkLostLocked() {
    lost_ = true;
    retryAtMs_ = plat::TickMs() + kRetryMs;
}

bool CZVLog::HaveFileLocked() {
    if (file_ != nullptr) return true;
    if (!lost_) return false;
    const uint64_t now = plat::TickMs();
    if (now < retryAtMs_) return false;
    retryAtMs_ = now + kRetryMs;
    // As a rotation starts its file: today's name, counters of an empty file, key and kinds kept.
    header_.headerSize = header_.dataEnd = header_.highWater = zlg::kHeaderSize;
    header_.recordCount = header_.packCount = 0;
    mode_ = kModeWrite;
    if (!BuildPathLocked(true) || !OpenFileLocked()) return false;
    lost_ = false;
    return true;
}

void CZVLog::SetWriteAt(WriteAt writeAt) {
    CPMUTEX hold(&lock_);
    writeAt_ = writeAt != nullptr ? writeAt : plat::FileWriteAt;
}
