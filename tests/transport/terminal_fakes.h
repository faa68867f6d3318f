// Fakes for the terminal-identity tests: an adapter library fed from a table of cards, a host-name
// lookup fed from a list of addresses, and a capture of the transport log. Installed by
// TerminalFixture, which also frees the card list before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "transport/terminal/adapter_library.h"
#include "transport/terminal/host_lookup.h"
#include "transport/terminal/iphlpapi_loader.h"
#include "transport/terminal/terminal_id.h"
#include "transport/zvi/zvi_state.h"

namespace terminal_fakes {

// Feeds the terminal-identity code an adapter table, interface states and host addresses chosen by
// the test, and collects what it logs. A test fills g_cards and g_hostIps after SetUp; the fake
// library turns the cards into SAdapterRecord rows when the card list is built. The code under
// test keeps that list between calls, so a table changed later has no effect until FreeNetCardList
// runs. The globals are shared by the tests of one program, hence the reset in SetUp.
struct FakeCard {
    std::string name;
    std::string description;
    std::uint32_t type;
    bool operational;
    std::vector<std::uint8_t> mac;  // its size is the reported length unless macLength >= 0
    std::vector<std::string> ips;
    int macLength = -1;
};

inline std::vector<FakeCard> g_cards;
inline int g_adapterReads = 0;
inline bool g_failIfEntry = false;
inline bool g_throwAdapters = false;
inline std::vector<std::string> g_hostIps;
inline bool g_hostFails = false;
inline std::vector<std::string> g_log;

inline SAdapterRecord RecordOf(const FakeCard& c, std::uint32_t index) {
    SAdapterRecord r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.name, sizeof r.name, "%s", c.name.c_str());
    std::snprintf(r.description, sizeof r.description, "%s", c.description.c_str());
    r.index = index;
    r.type = c.type;
    // The reported length can differ from the bytes copied: ten bytes with macLength 12 are
    // reported as 12, which exercises the cut in the list.
    r.macLength = c.macLength >= 0 ? c.macLength : static_cast<int>(c.mac.size());
    if (!c.mac.empty()) std::memcpy(r.mac, c.mac.data(), std::min<std::size_t>(c.mac.size(), sizeof r.mac));
    for (const std::string& ip : c.ips) std::snprintf(r.ips[r.ipCount++], sizeof r.ips[0], "%s", ip.c_str());
    return r;
}

// Follows the two-step protocol of the Windows call: a null or too small buffer gets the needed
// size and kAdapterBufferOverflow, and the caller asks again with enough room.
inline int FakeGetAdaptersInfo(SAdapterRecord* buffer, unsigned long* size) {
    // Thrown before the counter moves, so a throwing read is not counted.
    if (g_throwAdapters) throw 1;
    ++g_adapterReads;
    if (g_cards.empty()) return kAdapterNoData;
    const unsigned long needed = static_cast<unsigned long>(g_cards.size() * sizeof(SAdapterRecord));
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return kAdapterBufferOverflow;
    }
    // Indexes start at 1, as FakeGetIfEntry expects when it looks up card index - 1.
    for (std::size_t i = 0; i < g_cards.size(); ++i)
        buffer[i] = RecordOf(g_cards[i], static_cast<std::uint32_t>(i + 1));
    *size = needed;
    return kAdapterOk;
}

inline int FakeGetIfEntry(SInterfaceRow* row) {
    if (g_failIfEntry || row->index < 1 || row->index > g_cards.size()) return kAdapterNotFound;
    row->operStatus = g_cards[row->index - 1].operational ? kIfOperOperational : kIfOperDisconnected;
    return kAdapterOk;
}

inline const SAdapterLibrary kFakeLibrary = {"iphlpapi.dll", FakeGetAdaptersInfo, FakeGetIfEntry};

// With no host addresses this still succeeds with count 0, which differs from g_hostFails, where
// there is no answer at all.
inline bool FakeHostLookup(SHostAnswer* answer) {
    if (g_hostFails) return false;
    std::memset(answer, 0, sizeof *answer);
    std::snprintf(answer->officialName, sizeof answer->officialName, "%s", "vm.example");
    for (const std::string& ip : g_hostIps)
        std::snprintf(answer->ips[answer->count++], sizeof answer->ips[0], "%s", ip.c_str());
    return true;
}

inline void CaptureLog(const char* line) { g_log.emplace_back(line); }

// Addresses differ in the last byte: Mac(1) reads as 001A2B3C4D01.
inline std::vector<std::uint8_t> Mac(std::uint8_t last) { return {0x00, 0x1A, 0x2B, 0x3C, 0x4D, last}; }

class TerminalFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        g_cards.clear();
        g_hostIps.clear();
        g_log.clear();
        g_adapterReads = 0;
        g_failIfEntry = g_throwAdapters = g_hostFails = false;
        FreeNetCardList();
        g_IphlpapiLoader.Unload();
        library_ = SetAdapterLibrary(&kFakeLibrary);
        lookup_ = SetHostLookup(FakeHostLookup);
        logCb_ = Zvi().param.pOnWriteLog;
        logLevel_ = Zvi().param.logLevel;
        Zvi().param.pOnWriteLog = CaptureLog;
        Zvi().param.logLevel = 3;
    }
    void TearDown() override {
        FreeNetCardList();
        g_IphlpapiLoader.Unload();
        SetAdapterLibrary(library_);
        SetHostLookup(lookup_);
        Zvi().param.pOnWriteLog = logCb_;
        Zvi().param.logLevel = logLevel_;
    }
    static std::string TerminalMac() {
        char hex[32];
        std::memset(hex, 'x', sizeof hex);
        GetTerminalMac(nullptr, hex);
        return hex;
    }
    static std::string TerminalIp() {
        char ip[32] = "";
        GetTerminalIp(ip);
        return ip;
    }
    static bool Logged(const std::string& text) {
        for (const std::string& l : g_log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

  private:
    const SAdapterLibrary* library_ = nullptr;
    HostLookupFn lookup_ = nullptr;
    ZVILogCallback logCb_ = nullptr;
    std::int32_t logLevel_ = 0;
};

}  // namespace terminal_fakes
