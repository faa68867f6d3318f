// Per-connection records of the transport binding and the helpers its source files share
// (md_binding.cpp, md_open.cpp, md_version.cpp). Not for other callers: they use the read-only
// views of md_binding.h.
//
// Thread-safety: the records are written and read on the request thread only (MdOpenDual,
// CheckAndSend), apart from the transport zeroing a subscription counter before a re-login and
// MdClose / MdCleanUp wiping a password (the connection is then closed or the threads stopped).
#pragma once

#include <cstddef>

#include "mdapi/binding/md_binding.h"

class CSList;

// Per connection number: customer number (field 6) of the last login attempt.
extern char g_CustomerNo[kZviMaxConnections][30];
// Per connection number: what the last successful open used.
extern MdConnRecord g_MdConnRecords[kZviMaxConnections];
// Per connection number: subscription counter bound with BindMDSubCount.
extern int g_MdSubCount[kZviMaxConnections];

bool MdIsConnIndex(int conn);
// Zeroes n bytes at p in a way the compiler keeps (secrets).
void MdWipe(void* p, std::size_t n);
// The proxy part of a server record: type (low 16 bits), host (19), port, user and password (99).
void MdFillProxy(ZVIServerInfo* rec, int proxyType, const char* proxyHost, int proxyPort, const char* proxyUser,
                 const char* proxyPassword);
// The request gate of CheckAndSend / CheckAndPost: splits line into items, compares field 6 with
// the connection's customer number (-3001 on a mismatch, nothing joined) and re-joins the items
// into joined (kMdLineBufSize bytes). 0 when the line may go.
int MdGateLine(int conn, const char* line, CSList* items, char* joined);
