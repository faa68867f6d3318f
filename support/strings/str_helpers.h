// Small in-place helpers over NUL-terminated single-byte text (GBK passes
// through unchanged): the bounded copy of the transport layer, trimming of
// blanks, tabs, CR and LF, and the non-empty check.
//
// Thread-safety: the functions touch only the caller's buffers and may run on
// any number of threads at once.
#pragma once

// Copies at most size - 1 characters of src into dst, fills the rest of those
// size - 1 bytes with NUL and sets dst[size - 1] to NUL; a cut text is cut
// at a GBK character boundary. Note: source first.
// A null src copies as an empty text; a null dst or a size below 1 writes
// nothing. Returns dst.
char* StrCopy(const char* src, char* dst, int size);

// Removes leading blanks, tabs, CR and LF by moving the rest to the front.
// Returns s (null for null).
char* TrimLeft(char* s);

// Removes trailing blanks, tabs, CR and LF. Returns s (null for null).
char* TrimRight(char* s);

// TrimLeft, then TrimRight, in place. Returns s (null for null).
char* Trim(char* s);

// True when s is not null and its first character is not NUL.
inline bool NotEmpty(const char* s) { return s != nullptr && *s != '\0'; }
