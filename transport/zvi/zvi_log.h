// The transport log: lines "[ZVI]<text>" handed to the caller's pOnWriteLog callback when their level
// is not above the stored log level (settings record of ZVI_InitSystem_MDV3N).
//
// Thread-safety: callable from any thread; reads the stored settings, which only initialisation and
// clean-up change (they overlap no other call).
#pragma once

// Levels in use: 0 failures and notes, 1 closed links and the terminal's address list, 3 loader notes.
void WriteTransportLog(int level, const char* format, ...) __attribute__((format(ZV_PRINTF, 2, 3)));
