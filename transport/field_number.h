// The one reader of decimal numbers in protocol fields (the login function of a login line, the
// function number of a request, the third field of the CONNECT answer, the identity numbers kept in
// the CA key): bounded and saturating, so no text can overflow it or pass as another number.
//
// Thread-safety: pure functions.
#pragma once

#include <cstddef>

// Leading blanks (space, tab, CR, LF) skipped, an optional '-', then the decimal digits up to the first
// other character; at most n bytes are read and a NUL ends the text. A value past the int range stays
// at INT_MAX (or -INT_MAX); no digit gives 0.
int ReadFieldInt(const char* text, std::size_t n);
// The same for a NUL-terminated text (NULL gives 0).
int ReadFieldInt(const char* text);
