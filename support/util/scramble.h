// A reversible string scrambler: each byte becomes two characters of a
// 64-character alphabet whose positions carry one 4-bit half of the byte and
// two random bits, so one text scrambles differently each time. It hides text
// from a casual look; it is no encryption.
//
// Thread-safety: InitScrambleTable fills a process-wide reverse table once;
// call it before scrambling on several threads. The other functions then only
// read that table and use the library's thread-safe generator.
#pragma once

// Fills the reverse table (position of each alphabet character). Must run
// before either direction: until then every character reads as position 0.
void InitScrambleTable();

// Two alphabet characters for byte b: out[0] carries b >> 4, out[1] b & 15.
void ScrambleByte(char* out, unsigned char b);

// The byte carried by two alphabet characters. A character outside the
// alphabet (codes 128 and above included) reads as position 0.
unsigned char UnscrambleByte(char c1, char c2);

// Scrambles in (its first 255 characters) into out: two characters for the
// length, two for each byte, random alphabet characters up to 30 characters,
// then NUL. out must hold max(30, 2 + 2n) + 1 bytes (at most 513). A null in
// scrambles as empty; a null out writes nothing.
void ScrambleString(char* out, const char* in);

// Restores a scrambled text into out (at most 255 characters and NUL, so 256
// bytes) and returns the end of out (its terminator). An input of fewer than 4
// characters gives an empty out. Stops at the end of the input. Null out
// gives null; a null in reads as empty.
char* UnscrambleString(char* out, const char* in);

// A random value in 0..n-1 from the library's own generator; 0 for n of 0 or
// below.
int RandomBelow(int n);
