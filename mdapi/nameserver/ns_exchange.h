// One query of the name-server protocol to one name server over TCP (docs/wire-format.md,
// section 8): connect, send the request line, read the answer line, close.
//
// Thread-safety: touches only its arguments and its own socket; any number may run at once.
#pragma once

#include "mdapi/nameserver/ns_wire.h"

// Asks host:port with the request line (len bytes, LF included); the whole exchange is bounded
// by timeoutMs. Returns 0 with *answer filled (a list in *list, or a refusal code and text), or
// kJapiConnectFailed, kJapiTimeout, kJapiClosed, kJapiBadAnswer.
int NsQueryServer(const char* host, int port, const char* request, int len, int timeoutMs, SNsAnswer* answer,
                  SZVFSwitchListField* list);
