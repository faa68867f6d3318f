// CAPILogBatch: "[conn]line" records of several received buffers, of one connection or of
// several, gathered in their order and written to the API log together (Flush): the records one
// after another, then the file's header once. A thread that passes lines on only after their
// records are in the file writes a whole run of buffers for one header write instead of one per
// buffer.
//
// Thread-safety: one thread uses a batch (Add and Flush); the log it writes to is shared as
// always. Ownership: the batch keeps its shaped texts in its own fixed buffers (no allocation);
// it does not own the log, which must outlive it. Records kept by Add are not in the file until
// Flush (or the Add that finds the batch full) returns.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/log/apilog.h"

class CAPILogBatch {
  public:
    static constexpr size_t kTextBytes = 65536;  // shaped texts held before a write
    static constexpr size_t kMaxLines = 512;

    // Records go to log at level (not owned; outlives the batch).
    CAPILogBatch(CAPILog* log, int level);
    CAPILogBatch(const CAPILogBatch&) = delete;
    CAPILogBatch& operator=(const CAPILogBatch&) = delete;

    // Keeps line's record as WriteConnLines writes it, behind the ones kept before; a batch
    // without room for it is written first (Flush).
    void Add(int conn, std::string_view line);
    // Writes the kept records (CAPILog::WriteShapedLines: one header write) and empties the
    // batch; they are all in the file when it returns. Nothing kept: nothing is written.
    void Flush();
    size_t Count() const { return count_; }

  private:
    CAPILog* const log_;
    const int level_;
    size_t used_ = 0;   // bytes of text_ in use
    size_t count_ = 0;  // records kept
    const char* texts_[kMaxLines];
    size_t lengths_[kMaxLines];
    char scratch_[CAPILog::kFormatSize];  // the formatted text of the line being shaped
    char text_[kTextBytes];
};
