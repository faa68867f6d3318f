// The transport's library settings, read from environment variables (docs/settings.md):
//   ZV_CLIENT_ID1, ZV_CLIENT_ID2  the two client identity numbers of the CONNECT line
//   ZV_ORDER_TYPE                 the order-type code written into field 5 of request lines
//   ZV_QUERY_USER, ZV_QUERY_PASSWORD  the account of the broker-name query
// The shipped defaults live in one table in settings.cpp.
//
// Thread-safety: GetTransportSettings and LoadTransportSettings may be called from any thread; the
// stored copy is guarded by a mutex inside settings.cpp.
#pragma once

#include <cstdint>

struct TransportSettings {
    static constexpr int kTextSize = 20;  // at most 19 characters and the NUL
    std::int32_t clientId1;
    std::int32_t clientId2;
    char orderTypeCode[kTextSize];
    char queryUser[kTextSize];
    char queryPassword[kTextSize];
};

// Reads the environment again and stores the result. A variable that is unset keeps the default; one
// that is set but invalid (not a decimal 32-bit number, or a text over 19 characters) keeps the
// default and is reported through the transport log (never with its value for the password).
// Returns the number of invalid variables.
int LoadTransportSettings();

// A copy of the stored settings; loads them on first use.
TransportSettings GetTransportSettings();
