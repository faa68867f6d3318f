// The reply of the extension calls: what the reply thread does with a message of the types
// 54595 to 54598 that the request thread posts after sending the lines and reading the answer.
//
// Thread-safety: runs on the reply thread (any one thread at a time per instance); the callbacks
// run on it, the result notification under the group's set lock (instr_sets.h).
#pragma once

#include "mdapi/mdapi.h"

class CMdDataMgr;
struct SZVFMsgField;

// Handles one message. A server refusal in its first answer (field 3 "N" and IsContinued 0):
// the type's callback of extSpi with a null record, {integer of field 4, field 5 cut to 255
// characters}, the message's RequestId and isLast true. Otherwise the data manager's result
// notification of the type's family (NotifyInstrSetResultTo) with extSpi. Ex callbacks are not
// traced in the API log. A null extSpi makes no callback (the notification still runs).
// Returns false, doing nothing, for another type or a null dm or message.
bool MdDispatchExtReply(CMdDataMgr* dm, const SZVFMsgField* msg, ZorvantaAPI::CMdExtEventSpi* extSpi);

// True for the four message types of the extension calls.
bool MdIsExtReplyType(int msgType);
