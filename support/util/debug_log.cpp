// The debug log file and raw appends.
#include "support/util/debug_log.h"

#include <cstdio>
#include <cstring>

#include "support/util/time_text.h"

// Each call opens, appends to and closes the file by itself, so no handle or state survives
// between calls. DebugLogPrint writes the log line through DebugLog first, then echoes the message
// to standard output whether or not the file could be written.
void DebugLog(const char* file, const char* message, const char* sourceFile, int line) {
    if (file == nullptr || *file == '\0') return;
    std::FILE* f = std::fopen(file, "a");
    if (f == nullptr) return;
    char when[kTimeTextSize];
    GetTimeString(nullptr, kTimeMonthDayHms, when);
    std::fprintf(f, "%s FILE:%s LINENO:%d -- [%s]\n", when, sourceFile ? sourceFile : "", line,
                 message ? message : "");
    std::fclose(f);
}

void DebugLogPrint(const char* file, const char* message, const char* sourceFile, int line) {
    DebugLog(file, message, sourceFile, line);
    const char* text = message ? message : "";
    const size_t len = std::strlen(text);
    std::fputs(text, stdout);
    // The len test comes first because text[len - 1] would read before an empty message.
    if (len == 0 || text[len - 1] != '\n') std::fputc('\n', stdout);
}

int AppendToFile(const char* file, const void* data, int len) {
    if (file == nullptr || *file == '\0') return 0;
    std::FILE* f = std::fopen(file, "ab");
    if (f == nullptr) return 0;
    if (data != nullptr && len > 0) std::fwrite(data, 1, static_cast<size_t>(len), f);
    // fclose flushes the buffered bytes, so a full disk can surface here as -1.
    return std::fclose(f) == 0 ? 0 : -1;
}
