// One synchronisation query (see sync_query.h).
#include "mdapi/data/sync_query.h"

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/protocol/line_reader.h"
#include "mdapi/protocol/line_sender.h"
#include "support/log/apilog.h"

// A size outside 1 to kFrontQueryBufferSize becomes that maximum, so size_ never exceeds the
// member arrays and size_ - 1 is a valid index.
CSyncQuery::CSyncQuery(CMdDataMgr& dm, int bufferSize)
    : conn_(dm.GetPoolId()),
      size_(bufferSize < 1 || bufferSize > mdproto::kFrontQueryBufferSize ? mdproto::kFrontQueryBufferSize
                                                                          : bufferSize) {
    dm.GetCredentialText(credential_, sizeof(credential_));
    line_[0] = rowLine_[0] = answer_[0] = '\0';
}

int CSyncQuery::SendHead(int function, const char* tail) {
    function_ = function;
    // Cleared first, so a head that cannot be formatted or sent does not keep the acceptance of an
    // earlier one.
    accepted_ = false;
    if (mdproto::FormatQueryLine(line_, size_, function, credential_, tail) < 0) return kSyncRefusedNoCode;
    const int rc = SendLine(line_);
    if (rc != 0) return rc;
    accepted_ = mdproto::IsAccepted(fields_);
    return 0;
}

int CSyncQuery::RefusedResult() {
    const int code = mdproto::RefusalCode(fields_);
    return code != 0 ? code : kSyncRefusedNoCode;
}

bool CSyncQuery::RowRefused() {
    if (!mdproto::IsRefused(fields_)) return false;
    g_APILog.WriteLog(0, "[%d]function %d: a row was refused (%d)", conn_, function_, mdproto::RefusalCode(fields_));
    return true;
}

int CSyncQuery::RowCount(int cap) { return mdproto::BoundedRowCount(fields_, cap, conn_, function_); }

// After a failed send the fields are split from an empty text, so nobody reads the previous answer
// as the current one.
int CSyncQuery::SendLine(const char* line) {
    answer_[0] = '\0';
    const int rc = MdSendLine(conn_, line, answer_, size_);
    answer_[size_ - 1] = '\0';
    fields_.Split(rc == 0 ? answer_ : "", '|');
    return rc;
}

// The row line is the same for every row, so it is formatted once and reused, also after a second
// head.
bool CSyncQuery::FormatRowLine() {
    if (rowLine_[0] != '\0') return true;
    return mdproto::FormatQueryLine(rowLine_, size_, mdproto::kFuncContinuation, credential_, "") >= 0;
}
