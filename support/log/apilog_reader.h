// Test and tool helper: the texts of the API log's current file, read back
// through the ZLG reader (the same code as the zlgdump tool).
//
// Thread-safety: may run while other threads write the log; it sees the
// lines whose header flush has completed.
#pragma once

#include <string>
#include <vector>

class CAPILog;

// The data of every text record of log's current file (default g_APILog), as
// raw GBK bytes, in order, into *texts (cleared first). Returns a
// zlg::ReadResult: kReadNoFile while the log is closed.
int ReadCurrentApiLogTexts(std::vector<std::string>* texts, CAPILog* log = nullptr);
