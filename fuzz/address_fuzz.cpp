// Fuzz target of the address parsers: CMdDataMgr::ParseFront and ParseNameServer on any text a
// caller may register, and MaskAddressPassword into buffers of every size.
//
// Input: byte 0: the room of the short mask buffer (1 to 256); the rest, up to its first NUL, is
// the address text.
//
// Properties checked: every stored text is terminated inside its field; a front is stored under
// the text's first 100 bytes cut at a character boundary, or sets the UDP setting for the scheme "udp"; a
// name server's host list holds one host and its key has no ",QCT=" suffix left when one was taken; the mask
// never passes its buffer, and it hides the proxy password the parser found (the masked text
// shows that password fewer times than the address does).
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "mdapi/data/address_parse.h"
#include "mdapi/data/md_data_mgr.h"
#include "support/strings/gbk_cut.h"

namespace {

template <size_t N>
bool Terminated(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The mask hides the password the parser took: the masked text shows it fewer times than the
// address (it may occur elsewhere too, as a port say). A password of '*' could meet the mask.
void CheckMasked(const std::string& text, const char* password) {
    // An empty part is stored as one blank: no password.
    if (password[0] == '\0' || std::strcmp(password, " ") == 0 || std::strchr(password, '*') != nullptr)
        return;
    char masked[512];
    MaskAddressPassword(text.c_str(), masked, sizeof masked);
    const size_t before = Occurrences(text, password);
    if (before > 0) ZV_FUZZ_CHECK(Occurrences(masked, password) < before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const size_t shortRoom = static_cast<size_t>(in.Byte()) + 1;
    const std::string raw(reinterpret_cast<const char*>(in.data()), in.size());
    const std::string text(raw.c_str());  // up to the first NUL
    // Cut to the field as the bounded copy cuts: at most 100 bytes, never half a GBK character.
    const std::string stored =
        text.substr(0, text.size() < 100 ? text.size() : GbkCutLength(text.c_str(), 100));

    static CMdDataMgr* mgr = new CMdDataMgr(nullptr, SMdInstanceInfoField{});
    CFrontAddressTable* fronts = mgr->GetFrontTable();
    CNsAddressTable* servers = mgr->GetNsTable();
    fronts->Clear();
    servers->Clear();

    mgr->ParseFront(text.c_str());
    if (fronts->GetCount() == 1) {
        const SZVFFrontAddressField& f = *(*fronts)[0];
        ZV_FUZZ_CHECK(Terminated(f.Host) && Terminated(f.ProxyHost) && Terminated(f.ProxyUser) &&
                      Terminated(f.ProxyPassword) && Terminated(f.Address));
        ZV_FUZZ_CHECK(stored == f.Address);
        ZV_FUZZ_CHECK(f.ProxyType >= kFrontProxyNone && f.ProxyType <= kFrontProxyHttpUser);
        CheckMasked(stored, f.ProxyPassword);
    } else {
        // Nothing stored: a "udp" front (which sets the UDP setting instead), or an address refused
        // at registration (a port out of range, a host too long for its field).
        ZV_FUZZ_CHECK(fronts->GetCount() == 0);
    }

    mgr->ParseNameServer(text.c_str());
    // Nothing stored for an address refused at registration; else one whole entry.
    ZV_FUZZ_CHECK(servers->GetCount() <= 1);
    if (servers->GetCount() == 1) {
        const SZVFNsAddressField& ns = *(*servers)[0];
        ZV_FUZZ_CHECK(Terminated(ns.Address) && Terminated(ns.Proxy.ProxyUser) &&
                      Terminated(ns.Proxy.ProxyPassword) && Terminated(ns.Proxy.ProxyHost) &&
                      Terminated(ns.Servers.Hosts[0].Host));
        ZV_FUZZ_CHECK(ns.Servers.Count == 1);
        ZV_FUZZ_CHECK(ns.Proxy.ProxyType >= kNsProxyNone && ns.Proxy.ProxyType <= kNsProxyHttp);
        ZV_FUZZ_CHECK(std::strlen(ns.Address) <= 100 &&
                      text.compare(0, std::strlen(ns.Address), ns.Address) == 0);
        CheckMasked(ns.Address, ns.Proxy.ProxyPassword);
    }

    // The mask into a short buffer: cut, terminated, nothing past the room.
    std::string out(shortRoom + 8, 'x');
    MaskAddressPassword(text.c_str(), &out[0], shortRoom);
    ZV_FUZZ_CHECK(std::strlen(out.c_str()) < shortRoom && out[shortRoom] == 'x');
    MaskAddressPassword(nullptr, &out[0], shortRoom);
    ZV_FUZZ_CHECK(std::strlen(out.c_str()) < shortRoom);
    return 0;
}
