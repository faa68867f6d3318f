// CZVLog: writer of scrambled ZLG log files (layout in zlg_format.h and
// docs/zlg-format.md), with a read mode that opens and checks a file.
//
// Files are named "%s%s%d_%d%s" of directory, prefix, date (yyyymmdd),
// sequence and extension. A new file starts each day and once a file's data
// reaches 2,000,000,000 bytes; an intact file of today's name is continued
// (its key, kinds and counters adopted); a file of that name that is not an
// intact ZLG file, or is not a regular file (a symbolic link of any kind
// included), is never written: the writer moves on to the next sequence number
// (at most kMaxNameTries names). A file of that name that holds no more than
// the start of a header (a create cut short by a full disk or a crash) is
// taken over as an empty file. A file the writer creates but cannot fill with
// its header is removed again and the open fails. A writer that lost its file
// (a rotation or a reopening after a deletion that failed) tries again at a
// later record, at most once every kRetryMs, so logging resumes by itself once
// the disk has room again.
//
// Thread-safety: every member function may be called from any thread; record
// writing, rotation, header flushes, opening, closing and the name settings
// all run under the object's lock (lock_), so lines of different threads are
// never mixed within one record. The static helpers touch only their
// arguments.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "support/log/zlg_format.h"
#include "support/platform/platform.h"
#include "support/sync/mutex.h"

class CZVLog {
  public:
    enum Mode { kModeNone = 0, kModeWrite = 1, kModeRead = 2 };
    static constexpr size_t kPathSize = 260;
    static constexpr size_t kPrefixSize = 50;
    static constexpr size_t kExtSize = 26;
    static constexpr int kMaxNameTries = 100;  // sequence numbers tried per open
    static constexpr size_t kErrorSize = 512;

    CZVLog();
    virtual ~CZVLog();
    CZVLog(const CZVLog&) = delete;
    CZVLog& operator=(const CZVLog&) = delete;

    // Sets directory, file-name prefix and extension (a null text keeps the
    // stored one), normalises the directory to end in '/', creates it with its
    // parents, and rebuilds the file name for today.
    // Returns false, changing nothing, when a text does not fit its buffer or
    // the longest file name (sequence of 10 digits) would exceed 259
    // characters; GetLastError says which.
    bool SetFileNames(const char* dir, const char* prefix, const char* ext);

    // Null or empty readPath: opens the current file name for writing (see the
    // file comment) and writes the text record "ZLG is opened...".
    // Otherwise opens readPath read-only and checks its header.
    // Returns false when no file could be used; GetLastError says why.
    bool Open(const char* readPath);

    // Writes one text record (kind 0; the kind argument is ignored).
    // false: no file, or the text is empty or longer than 10,218 characters
    // (the record is dropped). true without writing when disabled or in read
    // mode.
    bool WriteText(unsigned short kind, const char* format, ...) __attribute__((format(ZV_PRINTF, 3, 4)));
    // As WriteText with an unformatted text; with flushHeader the header is
    // rewritten under the same lock hold (the API log's one call per line).
    bool WriteString(const char* text, bool flushHeader);
    // Several texts, each one text record as WriteString would write it, under one lock hold:
    // their records go to the file together (one positioned write while they fit the batch
    // buffer) and the header once after them, before the call returns. A text that WriteString
    // would refuse is dropped and the others are written; false when any was not written.
    // lengths (may be null: each text's own length is taken) gives each text's length, which a
    // caller that made the texts knows already.
    bool WriteStrings(const char* const* texts, size_t count, const size_t* lengths = nullptr);
    // A raw data record of the given kind (negative as a signed 16-bit value:
    // false), and its kind-11 form.
    bool WriteData(unsigned short kind, const void* data, int length);
    bool WriteData(const void* data, int length);
    // A kind-15 record: the 50-byte head, then the data (length < 10,189).
    bool WritePack(const void* data, int length, const void* head50);

    // Rewrites the header on disk. false without a file.
    bool Flush();
    // Writes "ZLG is closed!", closes the file and resets the object (new key;
    // the sequence number stays).
    void CloseAndReset();
    // Rewrites the header (write mode) and closes the file, if one is open.
    void CloseFile();

    // Registers a record kind: false for a negative id (as int16), a name of
    // 21 bytes or more, an id registered with another name, or a 21st kind.
    // A known id with the same name is enabled again (true).
    bool AddKind(unsigned short id, const char* name);

    // Deletes regular files of the directory whose last change is older than
    // days days and whose names are namePrefix (null: this writer's prefix),
    // then only digits and '_', then this writer's extension. The file being
    // written is never deleted. days below 1, an empty extension or one that
    // begins with ".*" delete nothing. Returns the number of files deleted.
    int PurgeOldFiles(int days, const char* namePrefix = nullptr);

    void SetEnabled(bool enabled) { enabled_.store(enabled); }

    // The local time the writer takes its file dates and record stamps from,
    // read each time the file name is rebuilt (before every record): the
    // system's local time unless a test sets a clock of its own to cross
    // midnight. A null clock restores the system's.
    using LocalClock = bool (*)(plat::LocalTimeParts* out);
    void SetClock(LocalClock clock);
    // The positioned write every header and record goes through (plat::FileWriteAt) unless a
    // test sets one of its own to stand for a full disk. A null writer restores the system's.
    using WriteAt = bool (*)(std::FILE* f, uint64_t offset, const void* data, size_t n);
    void SetWriteAt(WriteAt writeAt);
    static constexpr uint64_t kRetryMs = 1000;  // a lost file is tried again at most this often

    // An empty path becomes "./"; otherwise '/' is appended unless the path
    // ends in '/' or '\'. false when the result does not fit in size bytes.
    // Paths are scanned by character (plat::PathSeparatorEnd): on Windows a
    // double-byte character's trail byte 0x5C is no separator.
    static bool NormalizeDir(char* path, size_t size);
    // NormalizeDir, then creates every missing leading part of the path up to
    // each '/' or '\', outermost first. false when NormalizeDir fails or a part
    // cannot be created.
    static bool MakeDirs(char* path, size_t size);
    // The scrambling of headers and records: each byte XOR the next character
    // of the key, cycling (zlg::XorScramble, shared with the reader).
    static void XorScramble(uint8_t* buffer, size_t length, const char* key) {
        zlg::XorScramble(buffer, length, key);
    }

    // Observers for tools and tests.
    int GetMode();
    uint32_t GetSequence();
    // Copies the current file name into out (size bytes); false when none.
    bool GetPath(char* out, size_t size);
    // The header as held in memory (clear key).
    void GetHeader(zlg::Header* out);
    // Text of the last failure of SetFileNames, Open or a rotation.
    void GetLastError(char* out, size_t size);

  private:
    void ResetLocked();
    bool AddKindLocked(uint16_t id, const char* name);
    bool BuildPathLocked(bool refreshTime);
    void RefreshTimeLocked();  // now_ from the clock; date_ (a new date: sequence 0)
    bool OpenFileLocked();
    bool OpenForWriteLocked();
    bool OpenForReadLocked();
    int TryNameLocked();  // 1 open, 0 the name is not usable, -1 failed (see zvlog_open.cpp)
    bool StartFreshLocked(std::FILE* f);
    void MarkLostLocked();
    bool HaveFileLocked();  // a file is open, or a lost one could be opened again now
    void CloseFileLocked();
    bool WriteHeaderLocked();
    bool CheckRotateLocked();
    bool WriteRecordLocked(uint16_t kind, const void* data, size_t length);
    size_t EncodeRecordLocked(uint8_t* out, uint16_t kind, const void* data, size_t length);
    bool AppendRecordLocked(uint16_t kind, const void* data, size_t length);
    bool FlushBatchLocked();
    bool WriteTextLocked(const char* text, size_t length);
    void SetErrorLocked(const char* format, ...) __attribute__((format(ZV_PRINTF, 2, 3)));

    int mode_;  // guarded by lock_
    CMUTEX lock_;
    uint32_t sequence_;          // guarded by lock_
    uint32_t date_;              // guarded by lock_
    char path_[kPathSize];       // guarded by lock_
    char dir_[kPathSize];        // guarded by lock_
    char prefix_[kPrefixSize];   // guarded by lock_
    char ext_[kExtSize];         // guarded by lock_
    std::FILE* file_;            // guarded by lock_
    int watch_ = -1;             // guarded by lock_; plat::FileWatchOpen of the written file
    bool nameCheckDue_ = false;  // guarded by lock_; the next record asks FileDeleted in any case
    zlg::Header header_;         // guarded by lock_; clear key
    std::atomic<bool> enabled_;
    plat::LocalTimeParts now_;               // guarded by lock_; refreshed with each file name
    LocalClock clock_ = plat::LocalTimeNow;  // guarded by lock_
    WriteAt writeAt_ = plat::FileWriteAt;    // guarded by lock_
    bool lost_ = false;                      // guarded by lock_; the file was lost, try again
    uint64_t retryAtMs_ = 0;                 // guarded by lock_; plat::TickMs of the next try
    char error_[kErrorSize];                 // guarded by lock_
    // The records of one WriteStrings call not yet written (all guarded by lock_): they start at
    // batchStart_ in the file, and the header's counters before them are kept so that a failed
    // write takes them back. Rotation and closing write them out first.
    static constexpr size_t kBatchSize = 32768;
    bool batching_ = false;
    bool batchWatchAsked_ = false;  // the watch is asked once per batch, before its first record
    size_t batchUsed_ = 0;
    uint32_t batchStart_ = 0, batchHighWater_ = 0, batchRecords_ = 0, batchPacks_ = 0;
    uint8_t batch_[kBatchSize];
};
