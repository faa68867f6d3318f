// Small readers and writers of protocol lines shared by the synchronisation
// queries, the request thread and the reply thread: the answer flag, the
// refusal code and text, a bounded row count, and the query and continuation
// request lines.
//
// Answers are read from a CSList that holds the split answer (one blank for an
// empty or missing field). Flag fields are compared whole.
//
// Thread-safety: free functions over the caller's objects; any thread.
#pragma once

#include "mdapi/protocol/line_protocol.h"

class CSList;

namespace mdproto {

// True when field 3 is exactly "Y".
bool IsAccepted(CSList& answer);
// True when field 3 is exactly "N".
bool IsRefused(CSList& answer);

// The error number of a refused answer (field 4 as atoi reads it; 0 for a blank
// or a text that is no number).
int RefusalCode(CSList& answer);
// The error text of a refused answer (field 5) into out, at most
// min(size - 1, 255) characters. Nothing for a null out or size < 1.
void RefusalText(CSList& answer, char* out, int size);

// True when field 4 of an accepted answer can be a row count: decimal digits, or blank (no
// rows). A sign, letters or anything else make the answer garbled.
bool HasRowCount(CSList& answer);

// The row count of an accepted answer (field 4), bounded: a negative or
// non-numeric count gives 0; a count above cap gives cap and one level-0 log
// line naming the connection, the function, the count announced (as sent, at
// most 24 characters) and the count kept. cap below 0 counts as 0.
int BoundedRowCount(CSList& answer, int cap, int conn, int function);

// The function number of a request or pushed line (field 3 as a number).
int FunctionOf(CSList& line);

// A synchronisation request "R||0|<function>|<credential>|<tail>" into out of
// size bytes (the row line is FormatQueryLine(kFuncContinuation, cred, "")).
// Returns the length, or -1 when it did not fit (out then holds a cut line).
int FormatQueryLine(char* out, int size, int function, const char* credential, const char* tail);
// The request thread's continuation "R||<requestId>|0|<credential>|".
int FormatContinuationLine(char* out, int size, int requestId, const char* credential);

}  // namespace mdproto
