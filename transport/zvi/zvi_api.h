// The transport interface: the ZVI_ free functions through which the API core reaches its front
// servers over up to 512 numbered connections. Every function returns 0 or a negative result code of
// zvi_errors.h unless its comment says otherwise; nothing throws. A time-out of -2 means the default
// time-out of the settings.
//
// Per-connection checks, made first: a number below 0, above 511 or not below the connection count
// gives -100 (-14 for ZVI_StartConnect_MDV3N / ZVI_StopConnect_MDV3N); an empty slot -17.
//
// Thread-safety: any function may be called from any thread, except that ZVI_InitSystem_MDV3N and
// ZVI_CleanUp_MDV3N must not overlap any other call (the connection table is not locked).
#pragma once

#include <cstdint>

#include "transport/zvi/zvi_types.h"

// -14 p NULL, size outside 100..740, or connection count outside 1..512 (count read from the record
// only when its size covers it, else the stored value); -15 initialised already; -16 a connection
// could not be made (everything is cleaned up again).
int ZVI_InitSystem_MDV3N(const ZVIInitParam* p);
// Frees everything; initialisation is possible again. 0.
int ZVI_CleanUp_MDV3N();

int ZVI_Start_MDV3N();
int ZVI_Stop_MDV3N();
int ZVI_Kill_MDV3N();
int ZVI_Start_PushThread_MDV3N();
int ZVI_Stop_PushThread_MDV3N();
int ZVI_Start_ExtDllManager_MDV3N();
int ZVI_Stop_ExtDllManager_MDV3N();

int ZVI_StartConnect_MDV3N(int conn);
int ZVI_StopConnect_MDV3N(int conn);
// answer receives the login answer and holds 8193 bytes. NULL servers, loginCmd or answer: -14.
int ZVI_Open_MDV3N(int conn, const ZVIServerInfo* servers, std::uint32_t flags, const std::uint8_t* caKey,
                   int caKeySize, const char* loginCmd, char* answer, std::uint32_t* stopFlag, int timeoutMs);
int ZVI_OpenEx_MDV3N(int conn, const ZVIServerInfo* servers, std::uint32_t flags, const std::uint8_t* caKey,
                     int caKeySize, const char* loginCmd, char* answer, std::uint32_t* stopFlag,
                     int timeoutMs, ZVICommKeyCallback fn);
int ZVI_TestServer_MDV3N(int conn, const ZVIServerInfo* servers, int timeoutMs);
// ZVI_TestServer_MDV3N that also ends (-1000) within about 100 ms of *stopFlag turning non-zero
// (stopFlag may be NULL). timeoutMs bounds the whole test, whatever the record repeats.
int ZVI_TestServerEx_MDV3N(int conn, const ZVIServerInfo* servers, int timeoutMs, std::uint32_t* stopFlag);
int ZVI_Close_MDV3N(int conn);
int ZVI_Send_MDV3N(int conn, const char* request);
// Sends request and waits for its matching answer (answer holds 8192 bytes). funcNo -1 loops the
// request back onto the push queue; 0 is a continuation. Empty slot or no answer queue: -1.
int ZVI_SendToServer_MDV3N(int conn, int funcNo, const char* request, char* answer, std::uint32_t* stopFlag,
                           int timeoutMs);
int ZVI_SendToServerEx_MDV3N(int conn, int funcNo, const char* request, char* answer, std::uint32_t* stopFlag,
                             int timeoutMs, ZVICommKeyCallback fn);
// One record (answer record mode) or one element of the answer queue into buf (8192 bytes).
int ZVI_ReceiveAnswer_MDV3N(int conn, char* buf, std::uint32_t* len, std::uint32_t* stopFlag, int timeoutMs);
// Elements in the answer queue: 0 for an empty slot, a connection not ready or no queue; -100.
int ZVI_GetAnswerCount_MDV3N(int conn);
// One push element: its text into buf (8192 bytes), its length and connection number.
int ZVI_ReceivePushData_MDV3N(int* conn, char* buf, std::uint32_t* len, std::uint32_t* stopFlag,
                              int timeoutMs);
int ZVI_GetPushCount_MDV3N();
// The ZVIConnStatus; 0 for a bad number or an empty slot.
int ZVI_GetConnectStatus_MDV3N(int conn);
// While connected: the entry in use; ip holds kZviHostSize (68) bytes.
int ZVI_GetCurrentServer_MDV3N(int conn, char* ip, std::uint32_t* port, std::uint32_t* index);
int ZVI_GetServerInfo_MDV3N(int conn, ZVIServerInfo* rec, int get);
int ZVI_SetOrderType_MDV3N(int conn, const char* code);
int ZVI_SetCommKeySeed_MDV3N(int conn, const std::uint8_t* seed);
int BindMDSubCount(int conn, int* counter);
// Copies the code's text (at most size - 1 bytes, terminated) and returns code; -14 for no buffer.
int ZVI_GetErrorMsg_MDV3N(int code, char* buf, int size);
int ZVI_GetMacAddress_M(char* out);
int ZVI_GetIPAddress_M(char* out);
// The process-wide version record, refilled at every call.
ZVIVersionInfo* ZVI_GetVersionInfo_MDV3N();
// The broker's full name (256 bytes) by a short login with the query account: 0, -1, -14 (bad
// argument, a host over 67 characters (kZviHostSize - 1) or a proxy host over 19), or an open
// result.
int ZVI_QueryBrokerName_MDV3N(int conn, const char* ip, std::uint32_t port, std::uint32_t proxyType,
                              const char* proxyHost, std::uint32_t proxyPort, const char* proxyUser,
                              const char* proxyPassword, char* name);
