// CAPILog: slot claim, level filter, line shaping and masking.
#include "support/log/apilog.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "support/log/apilog_mask.h"
#include "support/strings/slist.h"

// Claims one of 100 numbered slots through a named lock, then filters, formats, shapes and writes
// lines to the file opened under that slot. Open publishes the open flag last and CloseLocked
// clears it first, so writers test the flag without taking open_lock_. Single lines and batches
// both pass through ShapeLine, which masks passwords before the text reaches the file writer.
CAPILog g_APILog;

namespace {
constexpr char kLogExt[] = ".zlg";
}

CAPILog::CAPILog() : level_(0), keep_days_(0), slot_(nullptr), slot_number_(-1), open_(false) {
    error_[0] = '\0';
}

CAPILog::~CAPILog() { Close(); }

bool CAPILog::MakeLogPrefix(char* out, const char* name, int slot) {
    if (out == nullptr || name == nullptr) return false;
    int n = std::snprintf(out, kPrefixSize, "%s_%02d_", name, slot);
    // snprintf returns the length it wanted, so a result equal to kPrefixSize already means a cut
    // prefix.
    return n > 0 && static_cast<size_t>(n) < kPrefixSize;
}

namespace {

// Undoes a log open that holds its slot: the file closed and reset, the slot unlocked and freed.
struct SlotRelease {
    CZVLog* file;
    CMUTEX_ex* slot;  // null once the log keeps it (or never held it)
    ~SlotRelease() {
        if (slot == nullptr) return;
        file->CloseAndReset();
        slot->Unlock();
        delete slot;
    }
};

}  // namespace

bool CAPILog::Open(const char* dir, const char* name, int level, int keepDays) {
    CPMUTEX hold(&open_lock_);
    CloseLocked();
    error_[0] = '\0';
    if (dir == nullptr || name == nullptr || level < 0) {
        std::snprintf(error_, sizeof(error_), "no log: %s",
                      level < 0 ? "negative level" : "no directory or name");
        return false;
    }
    size_t dirLen = strnlen(dir, kMaxDirChars + 1);
    if (dirLen > kMaxDirChars) {
        std::snprintf(error_, sizeof(error_), "flow directory too long (more than %zu characters)",
                      kMaxDirChars);
        return false;
    }
    char prefix[kPrefixSize];
    char purgePrefix[kPrefixSize];
    int pn = std::snprintf(purgePrefix, sizeof(purgePrefix), "%s_", name);
    if (pn < 0 || static_cast<size_t>(pn) >= sizeof(purgePrefix) || !MakeLogPrefix(prefix, name, 0) ||
        std::strlen(prefix) >= CZVLog::kPrefixSize) {
        std::snprintf(error_, sizeof(error_), "log name too long (at most %zu characters)",
                      CZVLog::kPrefixSize - 5);
        return false;
    }
    // The slot locks live in the flow folder beside the files they guard, so the folder must
    // exist first; one that cannot be made shows as the slot locks' failure below.
    char folder[CZVLog::kPathSize + 2];
    std::memcpy(folder, dir, dirLen + 1);
    CZVLog::MakeDirs(folder, sizeof(folder));
    // The first slot whose lock could not be made or tried, and why: when no
    // slot is free that is the cause to report, not "all slots taken".
    int failedSlot = -1;
    char failure[CZVLog::kErrorSize] = "";
    for (int n = 0; n < kMaxSlots; ++n) {
        MakeLogPrefix(prefix, name, n);
        char why[CZVLog::kErrorSize];
        CMUTEX_ex* slot = new (std::nothrow) CMUTEX_ex(folder, prefix, why, sizeof(why));
        if (slot == nullptr) {
            std::snprintf(error_, sizeof(error_), "no memory for the log slot lock");
            return false;
        }
        const int rc = slot->TryLock();
        if (rc != 1) {
            delete slot;  // held by a live process (or this one), or failed
            if (rc < 0 && failedSlot < 0) {
                failedSlot = n;
                std::snprintf(failure, sizeof(failure), "%s", why[0] != '\0' ? why : "the lock failed");
            }
            continue;
        }
        // From here until the log keeps it, every way out (an exception included) gives the slot
        // back and undoes what the file's open did.
        SlotRelease release{&file_, slot};
        if (!file_.SetFileNames(dir, prefix, kLogExt) || !file_.Open(nullptr)) {
            file_.GetLastError(error_, sizeof(error_));
            return false;
        }
        SetLevel(level);
        keep_days_ = keepDays;
        file_.PurgeOldFiles(keepDays, purgePrefix);
        file_.Flush();
        release.slot = nullptr;
        slot_ = slot;
        slot_number_ = n;
        open_.store(true, std::memory_order_release);
        return true;
    }
    if (failedSlot >= 0) {
        // A reason too long for the error text is cut; the slot and the log name come first.
        const int n = std::snprintf(error_, sizeof(error_), "cannot lock log slot %02d of \"%s\": %s",
                                    failedSlot, name, failure);
        if (n < 0) error_[0] = '\0';
    } else {
        std::snprintf(error_, sizeof(error_), "all %d log slots of \"%s\" are taken", kMaxSlots, name);
    }
    return false;
}

void CAPILog::Close() {
    CPMUTEX hold(&open_lock_);
    CloseLocked();
}

void CAPILog::CloseLocked() {
    // slot_ is the mark of an open log, so a second Close, or the destructor after Close, does
    // nothing.
    if (slot_ == nullptr) return;
    open_.store(false, std::memory_order_release);
    // The file is closed while the slot is still locked, so another process cannot claim the slot
    // with this file still open. A writer that passed the open check earlier may still reach
    // file_, which then drops its record.
    file_.CloseAndReset();
    slot_->Unlock();
    delete slot_;
    slot_ = nullptr;
    slot_number_ = -1;
}

void CAPILog::SetLevel(int level) { level_.store(level, std::memory_order_relaxed); }

bool CAPILog::IsLevelEnabled(int level) { return level <= level_.load(std::memory_order_relaxed); }

int CAPILog::GetLevel() { return level_.load(std::memory_order_relaxed); }

int CAPILog::GetSlot() {
    CPMUTEX hold(&open_lock_);
    return slot_number_;
}

bool CAPILog::GetFilePath(char* out, size_t size) {
    if (!IsOpen()) {
        if (out != nullptr && size > 0) out[0] = '\0';
        return false;
    }
    return file_.GetPath(out, size);
}

void CAPILog::GetLastError(char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    CPMUTEX hold(&open_lock_);
    std::snprintf(out, size, "%s", error_);
}

void CAPILog::WriteLog(int level, const char* format, ...) {
    if (format == nullptr || !IsOpen() || !IsLevelEnabled(level)) return;
    char text[kFormatSize];
    va_list ap;
    va_start(ap, format);
    // Text over 10,239 characters is cut, not refused; n is then larger than the buffer and only a
    // negative value stops the line.
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0) return;  // a format the C library refuses
    WriteLine(text);
}

size_t CAPILog::ShapeLine(const char* text, char* line) {
    if (!MayCarrySecrets(text)) {
        // Nothing to mask: the list's form of the line made in one pass, without storing items.
        // Its result counts the final '|' that a line which fitted has dropped again.
        const size_t used =
            static_cast<size_t>(CSList::JoinAsSplit(text, '|', line, static_cast<int>(kLineSize)));
        return used > 0 && line[used - 1] == '\0' ? used - 1 : used;
    }
    CSList items;
    items.Split(text, '|');
    MaskRequestSecrets(&items);
    items.GetBuff(line, kLineSize, false);
    return strnlen(line, kLineSize);
}

void CAPILog::WriteLine(const char* text) {
    char line[kLineSize];
    ShapeLine(text, line);
    // A record the writer refuses (no file, too long) is dropped quietly.
    file_.WriteString(line, true);
}

size_t CAPILog::ShapeConnLine(int conn, std::string_view line, char* text, char* out) {
    // "[conn]" as %d writes it, then as much of the line as the formatted text can hold.
    text[0] = '[';
    const std::to_chars_result r = std::to_chars(text + 1, text + 16, conn);
    *r.ptr = ']';
    const size_t head = static_cast<size_t>(r.ptr + 1 - text);
    const size_t take = line.size() < kFormatSize - 1 - head ? line.size() : kFormatSize - 1 - head;
    std::memcpy(text + head, line.data(), take);
    text[head + take] = '\0';
    return ShapeLine(text, out);
}

void CAPILog::WriteConnLines(int level, int conn, const std::string_view* lines, size_t count) {
    if (lines == nullptr || !IsOpen() || !IsLevelEnabled(level)) return;
    char text[kFormatSize];
    char shaped[kBatchLines][kLineSize];
    const char* texts[kBatchLines];
    size_t lengths[kBatchLines];
    while (count > 0) {
        const size_t n = count < kBatchLines ? count : kBatchLines;
        for (size_t i = 0; i < n; ++i) {
            lengths[i] = ShapeConnLine(conn, lines[i], text, shaped[i]);
            texts[i] = shaped[i];
        }
        file_.WriteStrings(texts, n, lengths);
        lines += n;
        count -= n;
    }
}

void CAPILog::WriteShapedLines(int level, const char* const* texts, const size_t* lengths, size_t count) {
    if (texts == nullptr || count == 0 || !IsOpen() || !IsLevelEnabled(level)) return;
    file_.WriteStrings(texts, count, lengths);
}

void LogText(const char* text) {
    if (text != nullptr) g_APILog.WriteLog(1, "%s", text);
}
