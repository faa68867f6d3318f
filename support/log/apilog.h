// CAPILog: the process-wide API log `g_APILog`. Every subsystem writes its
// lines here; each line becomes one text record of a scrambled ZLG file
// (CZVLog) in the flow directory, and the file's header is flushed before the
// writing call returns, so a crash loses at most the line (or the received
// buffer's lines, WriteConnLines, or a batch's, CAPILogBatch) being written.
//
// Levels (a line is written when its level is not above the configured one):
//   0  failures: transport errors, error replies, front-discovery and datagram failures
//   1  API calls with missing arguments, lost links, every transport message (LogText)
//   3  call and callback traces, request lines and answers ("[%d]%s"), success notes
// No line uses level 2 (a configured 2 behaves as 1). A negative configured
// level means no log at all.
//
// Each line passes through the string list (CSList): an empty field is written
// as one blank, a line ending in '|' gets a final blank, and at most 1,023
// characters are written. Password items of request lines are written as
// "********" (apilog_mask.h). A line that cannot carry a password (no request
// line: every pushed line) is put in that form in one pass, without a split.
//
// Thread-safety: every member may be called from any thread at any time,
// including before Open and after Close (nothing is written then). Open and
// Close are serialised by open_lock_; the level is an atomic; the file writer
// has its own lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

#include "support/log/zvlog.h"
#include "support/sync/mutex.h"
#include "support/sync/named_mutex.h"

class CAPILog {
  public:
    static constexpr int kMaxSlots = 100;
    static constexpr size_t kPrefixSize = 256;
    static constexpr size_t kFormatSize = 10240;  // formatted text, at most 10,239 characters
    static constexpr size_t kLineSize = 1024;     // written line, at most 1,023 characters
    static constexpr size_t kMaxDirChars = 259;

    CAPILog();
    virtual ~CAPILog();
    CAPILog(const CAPILog&) = delete;
    CAPILog& operator=(const CAPILog&) = delete;

    // Opens the log in dir (empty: the current directory; at most 259
    // characters) with files named name + "_NN_" + date + "_" + sequence +
    // ".zlg", NN the first slot 00..99 that no live process holds (a
    // process-owned named lock of that prefix: the file prefix + ".lock" in
    // dir beside the log files, released by the OS when its owner dies; the
    // directory is created first). Sets the level, deletes this log's files older than keepDays
    // days and flushes the header. An open log is closed first.
    // false, with nothing opened: null dir or name, level below 0, a directory
    // or name too long for the file names, no slot free (all 100 held, or
    // the lock of a slot that is not held cannot be created: GetLastError then
    // names that slot and the cause), or the file cannot be created or opened;
    // GetLastError says why.
    bool Open(const char* dir, const char* name, int level, int keepDays);

    // Formats (printf rules, at most 10,239 characters) and writes one line
    // when level is not above the configured level and the log is open.
    void WriteLog(int level, const char* format, ...) __attribute__((format(ZV_PRINTF, 3, 4)));
    // The lines of one received buffer, each written as WriteLog(level, "[%d]%.*s", conn, ...)
    // writes it, kBatchLines at a time with one record write and one header write
    // (CZVLog::WriteStrings): every line is in the file when the call returns.
    static constexpr size_t kBatchLines = 32;
    void WriteConnLines(int level, int conn, const std::string_view* lines, size_t count);
    // The written form of WriteLog(level, "[%d]%.*s", conn, ...) of line into out (kLineSize
    // bytes), text being the caller's scratch for the formatted text (kFormatSize bytes). Returns
    // the length written. Touches only its arguments.
    static size_t ShapeConnLine(int conn, std::string_view line, char* text, char* out);
    // Texts already in their written form (ShapeConnLine) and their lengths, each one record,
    // written together with one header write after them (CZVLog::WriteStrings), when level is
    // not above the configured one and the log is open: every one is in the file when the call
    // returns.
    void WriteShapedLines(int level, const char* const* texts, const size_t* lengths, size_t count);

    // Writes "ZLG is closed!" as the last record, closes the file and releases
    // the slot. Nothing happens when the log is not open.
    void Close();

    void SetLevel(int level);
    // level not above the configured one (signed compare).
    bool IsLevelEnabled(int level);
    int GetLevel();
    bool IsOpen() const { return open_.load(std::memory_order_acquire); }
    // The slot number held (0..99), -1 while closed.
    int GetSlot();

    // Formats "%s_%02d_" of name and slot into out (kPrefixSize bytes).
    // false when it does not fit.
    static bool MakeLogPrefix(char* out, const char* name, int slot);

    // The current file's full name into out; false while closed.
    bool GetFilePath(char* out, size_t size);
    // Why the last Open failed (empty after a successful one).
    void GetLastError(char* out, size_t size);

  private:
    void CloseLocked();
    void WriteLine(const char* text);
    // The line as it is written (string-list form, secrets masked) into line (kLineSize bytes);
    // returns its length.
    static size_t ShapeLine(const char* text, char* line);

    std::atomic<int> level_;
    int keep_days_;    // guarded by open_lock_
    CZVLog file_;      // own lock
    CMUTEX_ex* slot_;  // guarded by open_lock_; owned; null while closed
    int slot_number_;  // guarded by open_lock_
    CMUTEX open_lock_;
    std::atomic<bool> open_;          // set last by Open, cleared first by Close
    char error_[CZVLog::kErrorSize];  // guarded by open_lock_
};

// The one API log of the process.
extern CAPILog g_APILog;

// The transport's log callback and the call log's sink: writes text unchanged
// at level 1 (never read as a format). A null text writes nothing.
void LogText(const char* text);
