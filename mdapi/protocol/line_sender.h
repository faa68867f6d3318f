// The send-and-answer seam of the synchronisation queries: one request line
// out on a connection, its answer line back.
//
// Every query after a login (CMdDataMgr::QueryFront ... QueryInstruments) sends
// its head lines and row lines only through MdSendLine, which calls the
// installed sender. The built-in sender goes straight to the transport
// (ZVI_SendToServer_MDV3N with the default time-out, the line split and joined
// so each empty field leaves as one blank); the transport binding installs its
// gated MdSendToServer in its place, and tests install a scripted front.
//
// A sender: (conn, request, answer, answerSize) -> 0 with the answer line in
// answer, cut to answerSize - 1 characters and terminated; or a negative
// transport or library code, with answer empty. It blocks until the answer
// arrives or its time-out passes.
//
// Thread-safety: MdSetLineSender and MdSendLine may be called from any thread;
// the sender is swapped atomically (install it before the request thread runs).
// The senders themselves run on the request thread only.
#pragma once

using MdLineSendFn = int (*)(int conn, const char* request, char* answer, int answerSize);

// Installs fn as the sender; null restores the built-in one. Returns the sender
// installed before (never null).
MdLineSendFn MdSetLineSender(MdLineSendFn fn);

// Sends request on conn through the installed sender. A null request or answer,
// or answerSize below 1, gives -14 (bad argument) without sending.
int MdSendLine(int conn, const char* request, char* answer, int answerSize);

// The built-in sender: logs "[%d]%s" of the request (level 3), sends it with
// ZVI_SendToServer_MDV3N (function number = field 3), logs the answer (level 3)
// or "[%d]ZVI_SendToServer_MDV3N error:%s" with the code's text (level 0).
int MdSendLineDirect(int conn, const char* request, char* answer, int answerSize);
