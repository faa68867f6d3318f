// The CONNECT handshake as the simulated front serves it.
//
// A client opens with a type-1 packet carrying
// "CONNECT|name|version|module|id1|id2|mac|ip|user|password|" encoded with its
// key (zero bytes with the connection's key seed at the start); the server
// answers with a type-129 packet of the same sequence number.
// Thread-safety: free functions without shared state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/simfront/packet_codec.h"

namespace simfront {

struct ConnectInfo {
    std::string client_name, client_version, module;
    long id1 = 0, id2 = 0;
    std::string mac, ip, user;  // the password is checked by the login, not kept here
};

// Parses a CONNECT line; false when it is not one.
bool ParseConnectLine(const std::string& text, ConnectInfo* info);

// The CONNECT answer text: "CONNECT|Y|<session code>|6|".
std::string ConnectAnswerText(int session_id);

// Result of trying the candidate keys on the first packet.
enum class ConnectDecode { kOk, kIncomplete, kBad };

// Decodes the first packet of a session with each candidate key in turn and
// keeps the first that yields a type-1 CONNECT line. On kOk, key, seq, text
// and consumed are set.
ConnectDecode DecodeConnect(const uint8_t* data, size_t len, const std::vector<Key>& candidates, Key* key,
                            int* protocol, uint32_t* seq, std::string* text, size_t* consumed);

// The keys a client may use: zero seed, the seed folded from the broker name,
// and seeds folded from the extra texts.
std::vector<Key> CandidateKeys(const std::string& broker_name, const std::vector<std::string>& extra_texts);

}  // namespace simfront
