// In-place edits of NUL-terminated text: trimming, case, escaping, comment
// stripping and byte reversal. Multi-byte GBK characters are not interpreted:
// only the ASCII bytes named below are touched.
//
// Thread-safety: the functions touch only the caller's buffers and may run on
// any number of threads at once. None of them allocates.
#pragma once

// Removes trailing tabs, LF, CR and blanks, then leading blanks and tabs by
// moving the rest to the front. Returns s (null for null).
char* TrimWhite(char* s);

// Removes trailing tabs, LF, CR and blanks. Returns s (null for null).
char* TrimWhiteRight(char* s);

// Removes leading and trailing blanks (' ' only); a text of blanks becomes
// empty. Returns s (null for null).
char* TrimSpaces(char* s);

// ASCII letters only, in place. Return s; a null s gives null.
char* StrToUpper(char* s);
char* StrToLower(char* s);

// Puts `esc` before every character of buf that occurs in `set`, in place.
// buf, set null or esc NUL: buf is returned unchanged. Returns null and leaves
// buf unchanged when buf holds no terminator within bufSize bytes, or when the
// escaped text would not fit in bufSize - 1 characters. Else returns buf.
char* EscapeChars(char* buf, int bufSize, const char* set, char esc);

// Reverses the n bytes at buf in place; n below 2 or a null buf: nothing.
void ReverseBuffer(unsigned char* buf, int n);

// Removes trailing control characters (codes below 32), then cuts the line at
// its first "//"; blanks before the slashes stay. Returns the resulting
// length (0 for null).
int StripLineComment(char* line);
