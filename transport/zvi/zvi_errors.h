// Result codes of the transport interface and their texts (ZVI_GetErrorMsg_MDV3N).
//
// Thread-safety: constant data.
#pragma once

enum ZviResult : int {
    kZviOk = 0,
    kZviFailed = -1,
    kZviTimeout = -2,
    kZviNoConnection = -3,  // no TCP connection to any server entry
    kZviSendFailed = -4,
    kZviReceiveFailed = -5,  // the connection stopped being ready while waiting
    kZviNoResult = -6,
    kZviHandshakeFailed = -11,
    kZviLoginFailed = -12,
    kZviBadArgument = -14,
    kZviInitialisedAlready = -15,
    kZviInitFailed = -16,
    kZviNotInitialised = -17,  // the connection slot is empty
    kZviStartFailed = -18,     // a receive or push thread is missing or could not be made
    kZviStopFailed = -19,
    kZviNotReady = -20,
    kZviStartedAlready = -21,
    kZviPushByCallback = -22,
    kZviHostNotResolved = -24,  // the server test: the host name does not resolve
    kZviServerRefused = -30,    // the server test: the connect was refused (or failed otherwise)
    kZviServerTimedOut = -31,   // the server test: the connect did not complete in time
    kZviNoRoute = -32,          // the server test: no route to the server's network or host
    kZviBadConnection = -100,   // connection number out of range
    kZviStopFlag = -1000,
    kZviExitFlag = -1001,
};

// The text of a code ("[ZVI]失败." for any code without a row of its own). Never NULL.
const char* ZviErrorText(int code);
