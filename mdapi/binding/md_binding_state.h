// Per-connection records of the transport binding and the helpers its source files share
// (md_binding.cpp, md_open.cpp, md_request_gate.cpp, md_server_record.cpp, md_error_text.cpp,
// md_version.cpp). Not for other callers: they use the read-only
// views of md_binding.h.
//
// Thread-safety: the records are written and read on the request thread only (MdOpenDual,
// CheckAndSend), apart from the transport zeroing a subscription counter before a re-login and
// MdClose / MdCleanUp wiping a password. MdClose runs on the event and reply threads as well,
// also while the request thread logs in on the same connection, so every write and read of a
// record's password holds g_MdConnRecordLock (held only for the copy, never across a call).
#pragma once

#include <cstddef>

#include "mdapi/binding/md_binding.h"
#include "support/sync/section_lock.h"

class CSList;

// Per connection number: customer number (field 6) of the last login attempt.
extern char g_CustomerNo[kZviMaxConnections][30];
// Per connection number: what the last successful open used.
extern MdConnRecord g_MdConnRecords[kZviMaxConnections];
// Guards the password (and the copies that include it) of every g_MdConnRecords entry.
extern CSectionLock g_MdConnRecordLock;
// Per connection number: held by MdOpenDual for the whole open and by MdClose, so that a
// close from another worker thread (the event thread on a lost link, the reply thread on a logout)
// waits for an open of the same connection on the request thread instead of closing the socket
// under it. Taken before g_MdConnRecordLock and before any lock of the transport.
extern CSectionLock g_MdOpenLocks[kZviMaxConnections];

// Scoped hold of the open lock of a connection number; nothing for a number out of range.
class CMdOpenHold {
  public:
    explicit CMdOpenHold(int conn);
    ~CMdOpenHold();
    CMdOpenHold(const CMdOpenHold&) = delete;
    CMdOpenHold& operator=(const CMdOpenHold&) = delete;

  private:
    CSectionLock* lock_;
};
// Per connection number: subscription counter bound with BindMDSubCount.
extern int g_MdSubCount[kZviMaxConnections];

bool MdIsConnIndex(int conn);
// Zeroes n bytes at p in a way the compiler keeps (secrets).
void MdWipe(void* p, std::size_t n);
// The proxy part of a server record: type (low 16 bits), host (19), port, user and password (99).
void MdFillProxy(ZVIServerInfo* rec, int proxyType, const char* proxyHost, int proxyPort,
                 const char* proxyUser, const char* proxyPassword);
// The request gate of CheckAndSend: splits line into items, compares field 6 with
// the connection's customer number (-3001 on a mismatch, nothing joined) and re-joins the items
// into joined (kMdLineBufSize bytes). 0 when the line may go.
int MdGateLine(int conn, const char* line, CSList* items, char* joined);
// The failure line of a transport function at level 0: "<name> error:<text>\n", and the same
// line of one connection, "[<conn>]<name> error:<text>\n" (the text from GetApiErrorText).
void MdLogError(const char* name, int code);
void MdLogConnError(int conn, const char* name, int code);
