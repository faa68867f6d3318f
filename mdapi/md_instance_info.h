// Per-instance records of an API instance: the information block (serial, pool id, login state,
// server parameters of the login) and the saved login information, plus the login states and
// the rule for moving between them.
//
// Ownership: the information block lives inside the instance's reference-counted data manager
// (CMdDataMgr), so a worker thread that still holds the data manager can read it after the
// instance itself is gone. CMdApiImpl::GetInstanceInfo returns its address.
// Thread-safety: State is read and written only through CMdDataMgr::GetState/SetState (the data
// manager's state lock); LoginAnswerText under the data manager's answer-text lock; Serial and
// PoolId are written once before the instance is published and only read afterwards.
#pragma once

#include <cstdint>

// Login states (SMdInstanceInfoField::State). 2 does not exist.
constexpr int32_t kMdStateCreated = 0;
constexpr int32_t kMdStateStarted = 1;
constexpr int32_t kMdStateFrontSelected = 3;
constexpr int32_t kMdStateLoggedIn = 4;
constexpr int32_t kMdStateLoggedOut = 5;
constexpr int32_t kMdStateLinkLost = 6;

struct SMdInstanceInfoField {
    uint32_t Serial;            // instance serial, from 1, never reused
    int32_t PoolId;             // 0..255: the instance's transport connection number
    int32_t State;              // login state (kMdState*)
    int32_t PA5457Flag;         // 1 when the server parameters give PA5457 the value YES
    char LoginAnswerText[401];  // field 43 of the login answer, at most 400 characters
};

// Login information saved by ReqUserLogin (kept by the data manager).
struct SMdLoginInfoField {
    char BrokerId[11];         // at most 10 characters
    char ProductText[33];      // "other#<ProductName>" or "other#ZVF", at most 32 characters
    char UserId[16];           // at most 15 characters
    char Password[41];         // at most 40 characters
    char CredentialText[129];  // "%s|%s|%s|%s" of broker, product text, user and password
};

// True when the login state may move from `from` to `to`. Moving to "logged in" is allowed
// only from "front selected" or "logged out" (a late login answer after a lost link or a
// logout must not revive the instance); moving to "front selected" only from "started",
// "front selected" or "link lost" (a front selection that ends after a login must not undo
// it). Every other move is allowed. The data manager applies this under its state lock.
inline bool MdIsStateMoveAllowed(int32_t from, int32_t to) {
    if (to == kMdStateLoggedIn) return from == kMdStateFrontSelected || from == kMdStateLoggedOut;
    if (to == kMdStateFrontSelected)
        return from == kMdStateStarted || from == kMdStateFrontSelected || from == kMdStateLinkLost;
    return true;
}
