// Protocol line readers and writers (see line_reader.h).
#include "mdapi/protocol/line_reader.h"

#include <cstring>

#include "mdapi/data/text_fields.h"
#include "support/log/apilog.h"
#include "support/strings/slist.h"
#include "support/util/safe_string.h"

namespace mdproto {

namespace {
constexpr int kMaxCountChars = 24;  // of an announced count in the log line
}  // namespace

// A flag that is blank or any other text is neither accepted nor refused, so a false result here
// does not imply IsRefused.
bool IsAccepted(CSList& answer) { return std::strcmp(answer.GetAt(kFieldAnswerFlag), kAnswerYes) == 0; }

bool IsRefused(CSList& answer) { return std::strcmp(answer.GetAt(kFieldAnswerFlag), kAnswerNo) == 0; }

// Field 4 holds a row count after "Y" and an error number after "N", so test the flag before
// calling this.
int RefusalCode(CSList& answer) { return ParseInt(answer.GetAt(kFieldErrorCode)); }

void RefusalText(CSList& answer, char* out, int size) {
    if (out == nullptr || size < 1) return;
    out[0] = '\0';
    // Leaves room for the terminator: size 10 gives 9 characters, size 1024 gives 255.
    const int chars = size - 1 < kMaxErrorTextChars ? size - 1 : kMaxErrorTextChars;
    SafeCopy(out, answer.GetAt(kFieldErrorText), static_cast<size_t>(chars));
}

bool HasRowCount(CSList& answer) {
    const char* count = answer.GetAt(kFieldRowCount);
    // An empty field reads as one blank, which the digit loop would reject.
    if (IsBlank(count)) return true;
    for (const char* c = count; *c != '\0'; ++c) {
        // "-5" fails at its sign and "12a" at its letter, whereas BoundedRowCount would quietly
        // read "-5" as no rows.
        if (*c < '0' || *c > '9') return false;
    }
    return true;
}

int BoundedRowCount(CSList& answer, int cap, int conn, int function) {
    if (cap < 0) cap = 0;
    const int n = ParseInt(answer.GetAt(kFieldRowCount));
    if (n <= 0) return 0;
    if (n > cap) {
        // The count as the front sent it: a count beyond int reads as INT_MAX.
        g_APILog.WriteLog(0, "[%d]function %d announced %.*s rows; %d kept, the rest not fetched", conn,
                          function, kMaxCountChars, answer.GetAt(kFieldRowCount), cap);
        return cap;
    }
    return n;
}

int FunctionOf(CSList& line) { return ParseInt(line.GetAt(kFieldFunction)); }

int FormatQueryLine(char* out, int size, int function, const char* credential, const char* tail) {
    const int n = SafeSnprintf(out, size, "R||0|%d|%s|%s", function, credential != nullptr ? credential : "",
                               tail != nullptr ? tail : "");
    // A length equal to size also fails, because the terminator needs one byte.
    return n >= 0 && n < size ? n : -1;
}

int FormatContinuationLine(char* out, int size, int requestId, const char* credential) {
    const int n = SafeSnprintf(out, size, "R||%d|%d|%s|", requestId, static_cast<int>(kFuncContinuation),
                               credential != nullptr ? credential : "");
    return n >= 0 && n < size ? n : -1;
}

}  // namespace mdproto
