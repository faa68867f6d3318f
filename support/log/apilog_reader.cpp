// Reading back the API log's current file.
#include "support/log/apilog_reader.h"

#include "support/log/apilog.h"
#include "support/log/zlg_reader.h"

int ReadCurrentApiLogTexts(std::vector<std::string>* texts, CAPILog* log) {
    if (texts == nullptr) return zlg::kReadNoFile;
    // Cleared before the path is looked up, so a failed lookup leaves an empty list and not the
    // texts of an earlier call.
    texts->clear();
    char path[CZVLog::kPathSize];
    if (!(log != nullptr ? log : &g_APILog)->GetFilePath(path, sizeof(path))) return zlg::kReadNoFile;
    return zlg::ReadTexts(path, texts);
}
