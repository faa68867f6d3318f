// The small debug log file (one appended line per call) and raw appends.
//
// Thread-safety: each call opens, writes and closes the file on its own; calls
// may run on any number of threads, and lines from several threads may
// interleave only at line boundaries as the C library's append mode allows.
#pragma once

// Appends "%s FILE:%s LINENO:%d -- [%s]\n" (the time of now as "%m/%d %H:%M:%S",
// sourceFile, line, message) to `file` (created when missing; a relative name
// is taken against the current directory). Nothing happens and nothing is
// reported when the file cannot be opened or `file` is null.
void DebugLog(const char* file, const char* message, const char* sourceFile, int line);

// DebugLog, then the message on standard output, with a newline unless it
// already ends with one.
void DebugLogPrint(const char* file, const char* message, const char* sourceFile, int line);

// Appends len bytes of data to `file` (created when missing). Returns 0 when
// the file cannot be opened, else the close result (0, or -1 when the close
// failed). A negative len or null data writes nothing.
int AppendToFile(const char* file, const void* data, int len);
