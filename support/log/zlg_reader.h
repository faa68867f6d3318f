// Reader of ZLG log files: walks the records of a file in order and says
// clearly when a file is not a ZLG file or is cut short. Used by the zlgdump
// tool and by tests that check what was logged.
//
// Thread-safety: the functions keep no state; any number may run at once
// (also while a writer appends to the same file: the reader stops at the
// dataEnd of the header it read, and reads a header caught in the middle of
// a rewrite again before it calls the file foreign).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/log/zlg_format.h"

namespace zlg {

// One record as read: kind, stamp and data (for a text record the GBK text).
struct Record {
    uint32_t offset;  // where the record begins in the file
    uint16_t kind;
    std::string stamp;  // "%08d %02d:%02d:%02d"
    std::string data;
};

// Outcome of a read.
enum ReadResult {
    kReadOk = 0,
    kReadNoFile = 1,     // the file cannot be opened
    kReadNotZlg = 2,     // the header is missing, does not unscramble or fails the checks
    kReadCutShort = 3,   // the file ends before the header's dataEnd (records up to the cut were read)
    kReadBadRecord = 4,  // a record length runs past dataEnd or is below the minimum
};

// Reads the header of path and calls visit for each record from offset 560
// up to the header's dataEnd, in order, until visit returns false.
// *header (when not null) gets the unscrambled header; *message (when not
// null) a line for people: the fault, or notes such as a record count that
// differs from the header's. Returns a ReadResult.
int ReadFile(const char* path, const std::function<bool(const Record&)>& visit, Header* header,
             std::string* message);

// Every record of path into *records (cleared first). Returns a ReadResult.
int ReadAll(const char* path, std::vector<Record>* records, Header* header = nullptr,
            std::string* message = nullptr);

// The data of every text record (kind 0) of path into *texts, as raw GBK
// bytes (cleared first). Returns a ReadResult.
int ReadTexts(const char* path, std::vector<std::string>* texts);

// Text of a ReadResult.
const char* ReadResultText(int result);

// Converts GBK bytes to UTF-8; a byte sequence that is no GBK character
// becomes '?'. Returns false only when the converter is not available (then
// *out holds the bytes unchanged).
bool GbkToUtf8(const std::string& gbk, std::string* out);

}  // namespace zlg
