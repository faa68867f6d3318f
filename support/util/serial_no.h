// Serial-number files: flat files of 32-bit signed integers in the host's byte
// order (little-endian here), slot i at byte offset 4 * i, no header, in the
// current directory. Names: "gateserialno%d.dat" (an integer key) and
// "SerialNo%s_%s.conn" (two text keys).
//
// Thread-safety: each call opens and closes the file on its own; concurrent
// writers of one slot race as plain file writes do.
#pragma once

// Writes value into slot `index` (the file is created when missing and
// extended with zero slots up to the slot). Always returns 0, also when the
// file cannot be opened, the index is negative, or a text key holds a path
// separator or "..", or is too long (nothing is written then).
int WriteSerialNo(int key, int index, int value);
int WriteConnSerialNo(const char* key1, const char* key2, int index, int value);

// Reads slot `index` into *value when the slot can be reached; *value is left
// unchanged otherwise. Always returns 0 (same refusals as the writers).
int ReadSerialNo(int key, int index, int* value);
int ReadConnSerialNo(const char* key1, const char* key2, int index, int* value);
