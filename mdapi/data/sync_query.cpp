// One synchronisation query (see sync_query.h).
#include "mdapi/data/sync_query.h"

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/protocol/line_reader.h"
#include "mdapi/protocol/line_sender.h"
#include "support/log/apilog.h"

CSyncQuery::CSyncQuery(CMdDataMgr& dm, int bufferSize)
    : m_conn(dm.GetPoolId()),
      m_size(bufferSize < 1 || bufferSize > mdproto::kFrontQueryBufferSize ? mdproto::kFrontQueryBufferSize
                                                                          : bufferSize) {
    dm.GetCredentialText(m_credential, sizeof(m_credential));
    m_line[0] = m_rowLine[0] = m_answer[0] = '\0';
}

int CSyncQuery::SendHead(int function, const char* tail) {
    m_function = function;
    m_accepted = false;
    if (mdproto::FormatQueryLine(m_line, m_size, function, m_credential, tail) < 0) return kSyncRefusedNoCode;
    const int rc = SendLine(m_line);
    if (rc != 0) return rc;
    m_accepted = mdproto::IsAccepted(m_fields);
    return 0;
}

int CSyncQuery::RefusedResult() {
    const int code = mdproto::RefusalCode(m_fields);
    return code != 0 ? code : kSyncRefusedNoCode;
}

bool CSyncQuery::RowRefused() {
    if (!mdproto::IsRefused(m_fields)) return false;
    g_APILog.WriteLog(0, "[%d]function %d: a row was refused (%d)", m_conn, m_function, mdproto::RefusalCode(m_fields));
    return true;
}

int CSyncQuery::RowCount(int cap) { return mdproto::BoundedRowCount(m_fields, cap, m_conn, m_function); }

int CSyncQuery::SendLine(const char* line) {
    m_answer[0] = '\0';
    const int rc = MdSendLine(m_conn, line, m_answer, m_size);
    m_answer[m_size - 1] = '\0';
    m_fields.Split(rc == 0 ? m_answer : "", '|');
    return rc;
}

bool CSyncQuery::FormatRowLine() {
    if (m_rowLine[0] != '\0') return true;
    return mdproto::FormatQueryLine(m_rowLine, m_size, mdproto::kFuncContinuation, m_credential, "") >= 0;
}
