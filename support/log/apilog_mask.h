// Masking of secrets in logged request lines: the password items of a request
// line logged as "[%d]%s" with its connection number are replaced by
// "********" before the line reaches the API log file.
//
// Thread-safety: works only on the caller's list.
#pragma once

class CSList;

// The mask text written in place of a secret item.
extern const char kMaskedSecret[];

// items: a logged line split on '|'. When item 0 contains "]R" (a request
// line) and item 3, the function number, is "0" or an integer of 1 or more,
// item 7 (the password of the credential text) is masked; for the functions
// 6023, 6024 and 6041 item 8 as well. A login line (6011) whose item count
// matches neither of its layouts (15 or 32 items) had a '|' inside a text,
// which may be the password: every item from 7 on is masked. Items that do
// not exist are left alone.
void MaskRequestSecrets(CSList* items);

// False when MaskRequestSecrets would change no item of text split on '|': item 0 holds no
// "]R", read in place from the text (null reads as empty). True for every request line, the
// ones whose function carries no secret included: only those are split and masked.
bool MayCarrySecrets(const char* text);
