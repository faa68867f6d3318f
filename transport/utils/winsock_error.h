// WinsockErrorText: the texts of the Windows Sockets error codes, shared by the TCP socket of the
// transport and the UDP socket. The codes are those that support/platform/net.h reports.
//
// Thread-safety: reentrant; writes only the caller's buffer.
#pragma once

#include <cstddef>

// Writes the text of code into out (size bytes, always terminated, cut to size - 1 characters):
// "%d:<description>. " for a code of the table, "%d:" alone for 997, "errno=%d:No error description"
// for any other code. Returns the length of the full text (which may exceed what fitted); nothing is
// written when out is NULL or size is 0.
int WinsockErrorText(int code, char* out, std::size_t size);

// The fixed description of code ("Connection refused. "), "" for 997, NULL when the table has none.
const char* WinsockErrorDescription(int code);
