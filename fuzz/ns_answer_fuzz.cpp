// Fuzz target of the name-server answer reader (NsParseAnswer) on any line a name server may send.
//
// Input: the answer line without its LF (any bytes, NULs included).
//
// Properties checked: a refused line leaves the switch list untouched; an accepted list holds 0 to
// 16 fronts, each host terminated inside its field, non-empty and each port in 1..65535, and the
// entries beyond the count are zero; an accepted refusal has a positive code and a terminated text.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mdapi/nameserver/ns_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SNsAnswer answer;
    std::memset(&answer, 0x5A, sizeof(answer));
    SZVFSwitchListField list;
    std::memset(&list, 0x33, sizeof(list));
    SZVFSwitchListField before = list;
    const int rc = NsParseAnswer(reinterpret_cast<const char*>(data), size, &answer, &list);
    if (rc != 0) {
        if (std::memcmp(&list, &before, sizeof(list)) != 0) std::abort();
        return 0;
    }
    if (answer.code < 0) std::abort();
    if (answer.code > 0) {
        if (std::memchr(answer.text, '\0', sizeof(answer.text)) == nullptr) std::abort();
        return 0;
    }
    if (list.Count < 0 || list.Count > SZVFNsHostListField::kMaxHosts) std::abort();
    for (int i = 0; i < SZVFNsHostListField::kMaxHosts; ++i) {
        const SZVFNsHostField& h = list.Hosts[i];
        if (i < list.Count) {
            if (std::memchr(h.Host, '\0', sizeof(h.Host)) == nullptr || h.Host[0] == '\0') std::abort();
            if (h.Port < 1 || h.Port > 65535) std::abort();
        } else {
            static const SZVFNsHostField kZero = {};
            if (std::memcmp(&h, &kZero, sizeof(h)) != 0) std::abort();
        }
    }
    return 0;
}
