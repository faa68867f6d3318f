// The lines of the name-server protocol (docs/wire-format.md, section 8): building a request and
// reading an answer. Pure functions over caller buffers.
//
// Thread-safety: none needed; nothing is shared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mdapi/nameserver/japi.h"

constexpr int kNsMaxLine = 4096;  // bytes of a line, its LF included
constexpr int kNsMaxText = 255;   // bytes of a refusal text
constexpr int kNsMaxHost = 67;

// Writes "NSQ|1|user|kind|qct|option|\n" into out (size bytes; kNsMaxLine suffice) with '|', CR
// and LF of user replaced by blanks. Returns the length, or -1 when it does not fit.
int NsFormatRequest(char* out, int size, const char* user, int kind, int32_t qct, unsigned char option);

// What an answer line said.
struct SNsAnswer {
    int code;                    // 0 list, >0 refusal
    char text[kNsMaxText + 1];   // refusal text
};

// Reads one answer line (len bytes at line, without its LF). On a list fills list->Count and
// list->Hosts (at most 16, the rest zeroed) and sets answer->code 0; on a refusal sets code and
// text. Returns 0 when the line follows the protocol, else kJapiBadAnswer (nothing valid read).
int NsParseAnswer(const char* line, size_t len, SNsAnswer* answer, SZVFSwitchListField* list);
