// The CONNECT handshake of the simulated front.
#include "tools/simfront/handshake.h"

#include <cstdio>

#include "tools/simfront/line.h"

namespace simfront {

// Leaves info untouched when the tag differs. Fields missing from a short line become empty
// strings or 0, so true says only that the tag matched. Field 9, the password, is not copied.
bool ParseConnectLine(const std::string& text, ConnectInfo* info) {
    LineView v(text);
    if (v.At(0) != "CONNECT") return false;
    info->client_name = std::string(v.At(1));
    info->client_version = std::string(v.At(2));
    info->module = std::string(v.At(3));
    info->id1 = v.Int(4);
    info->id2 = v.Int(5);
    info->mac = std::string(v.At(6));
    info->ip = std::string(v.At(7));
    info->user = std::string(v.At(8));
    return true;
}

// The modulo keeps the code at six digits: session 42 gives "SF000042", session 1234567 gives
// "SF234567".
std::string ConnectAnswerText(int session_id) {
    char buf[64];
    snprintf(buf, sizeof buf, "CONNECT|Y|SF%06d|6|", session_id % 1000000);
    return buf;
}

ConnectDecode DecodeConnect(const uint8_t* data, size_t len, const std::vector<Key>& candidates, Key* key,
                            int* protocol, uint32_t* seq, std::string* text, size_t* consumed) {
    static thread_local char out[kMaxPacketBytes + 1];
    bool incomplete = false;
    for (const Key& k : candidates) {
        // Decoding gets a scratch copy, so the key handed back is the candidate as it was given.
        Key work = k;
        int proto = 0;
        uint32_t s = 0;
        uint8_t type = 0;
        // Goes in as the bytes available and is passed back through consumed after a successful
        // decode.
        uint32_t length = static_cast<uint32_t>(len);
        int r = Codec().decode(&proto, &s, &type, work.data(), out, data, &length);
        // Only remembered, not returned, because a later candidate may still decode the packet.
        if (r == -1 || r == -2) {
            incomplete = true;
            continue;
        }
        // The sign test must come before the string is built, since a negative r cast to size_t
        // would be a huge length.
        if (r < 0 || type != kPacketConnect) continue;
        std::string t(out, static_cast<size_t>(r));
        if (t.compare(0, 8, "CONNECT|") != 0) continue;
        *key = k;
        *protocol = proto;
        *seq = s;
        *text = std::move(t);
        *consumed = length;
        return ConnectDecode::kOk;
    }
    // kBad needs every candidate to fail for a reason other than missing bytes; an empty candidate
    // list also ends here.
    return incomplete ? ConnectDecode::kIncomplete : ConnectDecode::kBad;
}

// The order matters, as DecodeConnect stops at the first key that works. Empty texts are skipped,
// and texts that fold to a key already listed add nothing.
std::vector<Key> CandidateKeys(const std::string& broker_name, const std::vector<std::string>& extra_texts) {
    std::vector<Key> keys;
    keys.push_back(MakeKey(nullptr));
    auto add = [&keys](const std::string& t) {
        if (t.empty()) return;
        auto seed = FoldKeySeed(t);
        Key k = MakeKey(seed.data());
        for (const Key& have : keys)
            if (have == k) return;
        keys.push_back(k);
    };
    add(broker_name);
    for (const auto& t : extra_texts) add(t);
    return keys;
}

}  // namespace simfront
