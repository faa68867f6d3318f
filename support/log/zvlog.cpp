// CZVLog: record writing, rotation and header handling. Opening files (create, continue, take
// over, try again) lives in zvlog_open.cpp; the name settings, directories and the purge in
// zvlog_files.cpp.
#include "support/log/zvlog.h"

#include <cstring>

namespace {

// Kinds registered in every new header.
struct InitialKind {
    uint16_t id;
    const char* name;
};
const InitialKind kInitialKinds[] = {
    {zlg::kKindText, "日志系统日志"},
    {zlg::kKindPack, "VELDO包日志"},
    {zlg::kKindData, "日志系统数据日志"},
};

}  // namespace

CZVLog::CZVLog() : mode_(kModeNone), sequence_(0), date_(0), file_(nullptr), enabled_(true), now_{} {
    error_[0] = '\0';
    CPMUTEX hold(&lock_);
    ResetLocked();
}

CZVLog::~CZVLog() { CloseFile(); }

void CZVLog::ResetLocked() {
    date_ = 0;
    mode_ = kModeNone;
    lost_ = false;
    path_[0] = dir_[0] = prefix_[0] = ext_[0] = '\0';
    char key[zlg::kTextFieldSize] = {};
    // The library's own generator: rand belongs to the host program.
    for (size_t i = 0; i < zlg::kKeyChars; ++i) key[i] = static_cast<char>(plat::RandomBelow(90) + 32);
    zlg::InitHeader(&header_, key);
    for (const InitialKind& k : kInitialKinds) AddKindLocked(k.id, k.name);
}

void CZVLog::SetErrorLocked(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(error_, sizeof(error_), format, ap);
    va_end(ap);
}

bool CZVLog::AddKind(unsigned short id, const char* name) {
    CPMUTEX hold(&lock_);
    return AddKindLocked(id, name);
}

bool CZVLog::AddKindLocked(uint16_t id, const char* name) {
    if (static_cast<int16_t>(id) < 0 || name == nullptr) return false;
    size_t len = strnlen(name, zlg::kKindNameSize);
    if (len >= zlg::kKindNameSize) return false;
    int used = header_.kindCount < zlg::kMaxKinds ? header_.kindCount : zlg::kMaxKinds;
    for (int i = 0; i < used; ++i) {
        zlg::KindEntry& e = header_.kinds[i];
        if (e.id != id) continue;
        if (std::strncmp(e.name, name, zlg::kKindNameSize) != 0) return false;
        e.enabled = 1;
        return true;
    }
    if (used >= zlg::kMaxKinds) return false;
    zlg::KindEntry& e = header_.kinds[used];
    std::memset(&e, 0, sizeof(e));
    e.id = id;
    std::memcpy(e.name, name, len);
    e.enabled = 1;
    header_.kindCount = static_cast<uint16_t>(used + 1);
    if (file_ != nullptr) WriteHeaderLocked();
    return true;
}

bool CZVLog::Open(const char* readPath) {
    CPMUTEX hold(&lock_);
    if (readPath != nullptr && *readPath != '\0') {
        size_t len = strnlen(readPath, kPathSize);
        if (len >= kPathSize) {
            SetErrorLocked("path too long (%zu characters or more, at most %zu)", len, kPathSize - 1);
            mode_ = kModeNone;
            return false;
        }
        std::memcpy(path_, readPath, len + 1);
        mode_ = kModeRead;
        return OpenFileLocked();
    }
    mode_ = kModeWrite;
    if (!OpenFileLocked()) return false;
    static const char kOpened[] = "ZLG is opened...";
    WriteRecordLocked(zlg::kKindText, kOpened, sizeof(kOpened) - 1);
    return true;
}

void CZVLog::CloseFile() {
    CPMUTEX hold(&lock_);
    CloseFileLocked();
}

void CZVLog::CloseFileLocked() {
    if (file_ == nullptr) return;
    FlushBatchLocked();
    WriteHeaderLocked();
    std::fclose(file_);
    file_ = nullptr;
    plat::FileWatchClose(watch_);
    watch_ = -1;
}

void CZVLog::CloseAndReset() {
    static const char kClosed[] = "ZLG is closed!";
    CPMUTEX hold(&lock_);
    // Under the same hold as the close, so that no other thread's record can
    // follow it.
    // A writer that lost its file makes no new one for this record alone.
    if (enabled_.load(std::memory_order_relaxed) && file_ != nullptr)
        WriteTextLocked(kClosed, sizeof(kClosed) - 1);
    CloseFileLocked();
    ResetLocked();
}

bool CZVLog::Flush() {
    CPMUTEX hold(&lock_);
    return WriteHeaderLocked();
}

bool CZVLog::WriteHeaderLocked() {
    if (file_ == nullptr) return false;
    if (mode_ != kModeWrite) return true;
    if (header_.highWater < header_.dataEnd) header_.highWater = header_.dataEnd;
    uint8_t raw[zlg::kHeaderSize];
    zlg::ScrambleHeader(header_, raw);
    // A positioned write of the OS: nothing is buffered in the stream, so there is nothing
    // left to flush.
    return writeAt_(file_, 0, raw, sizeof(raw));
}

// Before every record: a new day, a full file or a file deleted under us
// (by another process's purge) moves writing to a fresh file. The open file
// itself is asked whether it still has a name, not the path, and only when
// its watch saw a change (or there is no watch).
bool CZVLog::CheckRotateLocked() {
    // The name is made of the stored texts, the date and the sequence: it changes exactly when
    // one of the last two does.
    const uint32_t oldDate = date_;
    const uint32_t oldSequence = sequence_;
    if (header_.dataEnd >= zlg::kRotateSize) ++sequence_;
    RefreshTimeLocked();
    const bool changed = date_ != oldDate || sequence_ != oldSequence;
    if (changed) {
        BuildPathLocked(false);
    } else {
        // The open file is asked only when its watch saw a change (or there is no watch): the
        // stat costs more than the record's own write.
        // Within a batch the watch is asked before its first record only: the records are
        // written together at its end.
        bool ask = nameCheckDue_;
        if (!batching_ || !batchWatchAsked_) ask = plat::FileWatchFired(watch_) || ask;
        batchWatchAsked_ = batching_;
        nameCheckDue_ = false;
        if (!ask || !plat::FileDeleted(file_)) return true;
    }
    CloseFileLocked();
    header_.headerSize = header_.dataEnd = header_.highWater = zlg::kHeaderSize;
    header_.recordCount = header_.packCount = 0;
    if (OpenFileLocked()) return true;
    MarkLostLocked();
    return false;
}

size_t CZVLog::EncodeRecordLocked(uint8_t* out, uint16_t kind, const void* data, size_t length) {
    char stamp[zlg::kStampSize];
    zlg::FormatStamp(stamp, plat::TickMs(), now_.hour, now_.minute, now_.second);
    return zlg::EncodeRecord(out, kind, stamp, data, length, header_.key);
}

bool CZVLog::WriteRecordLocked(uint16_t kind, const void* data, size_t length) {
    if (file_ == nullptr || data == nullptr || length < 1 || length > zlg::kMaxDataSize) return false;
    if (mode_ != kModeWrite) return true;
    if (batching_) return AppendRecordLocked(kind, data, length);
    uint8_t rec[zlg::kMaxRecordSize];
    const size_t size = EncodeRecordLocked(rec, kind, data, length);
    // One positioned write per record, at dataEnd.
    if (size == 0 || !writeAt_(file_, header_.dataEnd, rec, size)) return false;
    ++header_.recordCount;
    header_.dataEnd += static_cast<uint32_t>(size);
    header_.highWater = header_.dataEnd;
    if (kind == zlg::kKindPack) ++header_.packCount;
    return true;
}

// A record of a batch: encoded behind the ones before it and counted in the header at once;
// the file gets them all with FlushBatchLocked.
bool CZVLog::AppendRecordLocked(uint16_t kind, const void* data, size_t length) {
    static_assert(kBatchSize >= zlg::kMaxRecordSize, "any record fits an empty batch");
    if (kBatchSize - batchUsed_ < length + zlg::kRecordOverhead && !FlushBatchLocked()) return false;
    if (batchUsed_ == 0) {
        batchStart_ = header_.dataEnd;
        batchHighWater_ = header_.highWater;
        batchRecords_ = header_.recordCount;
        batchPacks_ = header_.packCount;
    }
    const size_t size = EncodeRecordLocked(batch_ + batchUsed_, kind, data, length);
    if (size == 0) return false;
    batchUsed_ += size;
    ++header_.recordCount;
    header_.dataEnd += static_cast<uint32_t>(size);
    header_.highWater = header_.dataEnd;
    if (kind == zlg::kKindPack) ++header_.packCount;
    return true;
}

// Writes the batch's records with one positioned write; a failed write takes their counts
// back out of the header, as if they had never been written.
bool CZVLog::FlushBatchLocked() {
    if (batchUsed_ == 0) return true;
    const bool ok = file_ != nullptr && writeAt_(file_, batchStart_, batch_, batchUsed_);
    if (!ok) {
        header_.dataEnd = batchStart_;
        header_.highWater = batchHighWater_;
        header_.recordCount = batchRecords_;
        header_.packCount = batchPacks_;
    }
    batchUsed_ = 0;
    return ok;
}

bool CZVLog::WriteTextLocked(const char* text, size_t length) {
    if (!HaveFileLocked()) return false;
    if (mode_ != kModeWrite) return true;
    if (length < 1 || length > zlg::kMaxDataSize) return false;
    if (!CheckRotateLocked()) return false;
    return WriteRecordLocked(zlg::kKindText, text, length);
}

bool CZVLog::WriteText(unsigned short /*kind*/, const char* format, ...) {
    if (!enabled_.load(std::memory_order_relaxed)) return true;
    if (format == nullptr) return false;
    char buf[zlg::kMaxRecordSize];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    CPMUTEX hold(&lock_);
    if (n < 0 || static_cast<size_t>(n) > zlg::kMaxDataSize) return file_ != nullptr && mode_ != kModeWrite;
    return WriteTextLocked(buf, static_cast<size_t>(n));
}

bool CZVLog::WriteString(const char* text, bool flushHeader) {
    if (!enabled_.load(std::memory_order_relaxed)) return true;
    if (text == nullptr) return false;
    size_t n = strnlen(text, zlg::kMaxDataSize + 1);
    CPMUTEX hold(&lock_);
    bool ok = WriteTextLocked(text, n);
    if (ok && flushHeader) ok = WriteHeaderLocked();
    return ok;
}

bool CZVLog::WriteStrings(const char* const* texts, size_t count, const size_t* lengths) {
    if (!enabled_.load(std::memory_order_relaxed)) return true;
    if (texts == nullptr) return false;
    CPMUTEX hold(&lock_);
    if (!HaveFileLocked()) return false;
    if (mode_ != kModeWrite) return true;
    batching_ = true;
    batchWatchAsked_ = false;
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
        const char* text = texts[i];
        const size_t n = text == nullptr      ? 0
                         : lengths != nullptr ? lengths[i]
                                              : strnlen(text, zlg::kMaxDataSize + 1);
        ok = text != nullptr && WriteTextLocked(text, n) && ok;
    }
    batching_ = false;
    ok = FlushBatchLocked() && ok;
    // The header even after a failed record: it tells what the file holds.
    return WriteHeaderLocked() && ok;
}

bool CZVLog::WriteData(unsigned short kind, const void* data, int length) {
    if (!enabled_.load(std::memory_order_relaxed)) return true;
    CPMUTEX hold(&lock_);
    if (static_cast<int16_t>(kind) < 0 || !HaveFileLocked()) return false;
    if (mode_ != kModeWrite) return true;
    if (data == nullptr || length < 1 || static_cast<size_t>(length) > zlg::kMaxDataSize) return false;
    if (!CheckRotateLocked()) return false;
    return WriteRecordLocked(kind, data, static_cast<size_t>(length));
}

bool CZVLog::WriteData(const void* data, int length) { return WriteData(zlg::kKindData, data, length); }

bool CZVLog::WritePack(const void* data, int length, const void* head50) {
    if (!enabled_.load(std::memory_order_relaxed)) return true;
    CPMUTEX hold(&lock_);
    if (!HaveFileLocked()) return false;
    if (mode_ != kModeWrite) return true;
    if (data == nullptr || head50 == nullptr || length < 0 || length >= 10189) return false;
    size_t total = zlg::kPackHeadSize + static_cast<size_t>(length);
    if (total > zlg::kMaxDataSize) return false;
    uint8_t buf[zlg::kMaxRecordSize];
    std::memcpy(buf, head50, zlg::kPackHeadSize);
    std::memcpy(buf + zlg::kPackHeadSize, data, static_cast<size_t>(length));
    if (!CheckRotateLocked()) return false;
    return WriteRecordLocked(zlg::kKindPack, buf, total);
}

int CZVLog::GetMode() {
    CPMUTEX hold(&lock_);
    return mode_;
}

uint32_t CZVLog::GetSequence() {
    CPMUTEX hold(&lock_);
    return sequence_;
}

bool CZVLog::GetPath(char* out, size_t size) {
    if (out == nullptr || size == 0) return false;
    CPMUTEX hold(&lock_);
    size_t len = strnlen(path_, sizeof(path_));
    if (len == 0 || len >= size) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, path_, len + 1);
    return true;
}

void CZVLog::GetHeader(zlg::Header* out) {
    if (out == nullptr) return;
    CPMUTEX hold(&lock_);
    *out = header_;
}

void CZVLog::GetLastError(char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    CPMUTEX hold(&lock_);
    std::snprintf(out, size, "%s", error_);
}
