// The synchronisation sequence after an accepted login: the front query, and
// when it does not settle it the server parameters, exchanges, times and
// instruments, each only when the one before succeeded.
//
// The request thread calls MdSyncAfterLoginAnswer with the login answer (or
// MdRunLoginSync with its trading day and login time) after the connection was
// opened and the answer's field 3 was not "N".
//
// Thread-safety: request thread only (the queries send on the instance's
// connection and wait for each answer).
#pragma once

#include "mdapi/data/md_data_mgr.h"

// Failure texts of the sequence (reply code 1).
constexpr const char* kSyncFailParams = "不在已同步状态：前置机查询失败";
constexpr const char* kSyncFailExchanges = "不在已同步状态：交易所查询失败";
constexpr const char* kSyncFailTimes = "不在已同步状态：时间查询失败";
constexpr const char* kSyncFailInstruments = "不在已同步状态：合约查询失败";
constexpr int kSyncFailCode = 1;

// QueryFront(tradingDay, loginTime); when it returns 0 the synchronisation is
// complete. Otherwise QueryParams, QueryExchanges, QueryTimes, QueryInstruments
// in this order. Returns 0 when complete (rspInfo untouched), else the result of
// the query that failed, with *rspInfo = {1, its text} (when rspInfo is given).
//
// A complete synchronisation replaces the lists: exchange rows that it did not
// list are removed, and on the second path (which lists instruments) instrument
// rows too, with a level-1 line giving the counts; the first path leaves the
// instrument table as it was. The clock and instrument rows of the second path
// name only exchanges that its own exchange list gave. A synchronisation that
// fails removes nothing: the rows it stored before failing stay, beside the
// rows of earlier ones.
int MdRunLoginSync(CMdDataMgr* dm, const char* tradingDay, const char* loginTime, CMdReplyInfoField* rspInfo);

// Splits the login answer, stores its field 43 (SetLoginAnswerText) and runs
// MdRunLoginSync with its fields 8 and 44. Same results.
int MdSyncAfterLoginAnswer(CMdDataMgr* dm, const char* loginAnswer, CMdReplyInfoField* rspInfo);
