// The API log's record batch; see apilog_batch.h.
#include "support/log/apilog_batch.h"

CAPILogBatch::CAPILogBatch(CAPILog* log, int level) : log_(log), level_(level) {}

void CAPILogBatch::Add(int conn, std::string_view line) {
    static_assert(kTextBytes >= CAPILog::kLineSize, "any record fits an empty batch");
    // A shaped line takes up to kLineSize bytes with its NUL.
    if (count_ == kMaxLines || kTextBytes - used_ < CAPILog::kLineSize) Flush();
    char* out = text_ + used_;
    const size_t n = CAPILog::ShapeConnLine(conn, line, scratch_, out);
    used_ += n + 1;
    texts_[count_] = out;
    lengths_[count_++] = n;
}

void CAPILogBatch::Flush() {
    if (count_ > 0 && log_ != nullptr) log_->WriteShapedLines(level_, texts_, lengths_, count_);
    count_ = 0;
    used_ = 0;
}
