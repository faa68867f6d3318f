// CSyncQuery: one synchronisation query of a data manager on its connection:
// the head line "R||0|<function>|<credential>|<tail>", its answer, and the rows
// fetched one by one with the row line "R||0|0|<credential>|".
//
// Lines go out through MdSendLine (mdapi/protocol/line_sender.h). The line and
// answer buffers have the query's size (2049 bytes for 6250, 1024 for the
// others); an answer longer than the buffer is cut.
//
// Thread-safety: one object per query, on the request thread; not shared.
#pragma once

#include <cstring>

#include "mdapi/protocol/line_protocol.h"
#include "support/strings/slist.h"
#include "support/util/safe_string.h"

class CMdDataMgr;

// What a query returns for an answer other than "Y" whose field 4 gives no
// error number (blank or 0): still a failure.
constexpr int kSyncRefusedNoCode = 1;

class CSyncQuery {
  public:
    // bufferSize: at most mdproto::kFrontQueryBufferSize.
    CSyncQuery(CMdDataMgr& dm, int bufferSize);
    CSyncQuery(const CSyncQuery&) = delete;
    CSyncQuery& operator=(const CSyncQuery&) = delete;

    // Sends the head line of function with tail after the credential text and
    // splits the answer into Fields(). 0, or the sender's negative code.
    int SendHead(int function, const char* tail);
    // The last answer, split at '|'.
    CSList& Fields() { return m_fields; }
    bool Accepted() const { return m_accepted; }
    // The result for a head answer other than "Y": its error number, or
    // kSyncRefusedNoCode when that is 0.
    int RefusedResult();
    // The head's row count, bounded by cap (negative: none; above cap: cap, logged).
    int RowCount(int cap);

    // Fetches count rows; each answer is split into Fields() and handed to
    // onRow(CSList&). 0 when all came; else at once (rows handled before stay
    // handled) the sender's code, or for a row answered "N" (no row) what a
    // refused head gives (RefusedResult).
    template <class OnRow>
    int FetchRows(int count, OnRow onRow) {
        if (count <= 0) return 0;
        if (!FormatRowLine()) return kSyncRefusedNoCode;
        for (int i = 0; i < count; ++i) {
            const int rc = SendLine(m_rowLine);
            if (rc != 0) return rc;
            if (RowRefused()) return RefusedResult();
            onRow(m_fields);
        }
        return 0;
    }

    int Conn() const { return m_conn; }
    int Function() const { return m_function; }

  private:
    int SendLine(const char* line);
    bool RowRefused();
    bool FormatRowLine();

    int m_conn;
    int m_size;
    int m_function = 0;
    bool m_accepted = false;
    char m_credential[129];
    char m_line[mdproto::kFrontQueryBufferSize];
    char m_rowLine[mdproto::kFrontQueryBufferSize];
    char m_answer[mdproto::kFrontQueryBufferSize];
    CSList m_fields;
};

// Copies a field into the fixed text dst, at most its size minus one characters.
template <size_t N>
inline void CopyCut(char (&dst)[N], const char* src) {
    dst[0] = '\0';
    SafeCopy(dst, src, N - 1);
}
