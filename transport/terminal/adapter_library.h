// The adapter library behind the terminal identity: a table of two entry points, the adapter list
// and the interface row of one adapter, through which the card list reads the machine's network
// cards. The platform's own table (PlatformAdapterLibrary) reads the cards of support/platform/net.h;
// tests install a table of their own with SetAdapterLibrary to feed a fixed set of cards.
//
// The records and result codes follow the adapter-information interface of the platform that the
// identity rules were first written for, so that the ranking rules read the same facts: an adapter
// type number (6 Ethernet, 71 wireless, ...), an interface operational status (5 operational) and a
// result of 111 when the caller's buffer is too small.
//
// Thread-safety: SetAdapterLibrary is for tests and start-up only (no call may run at the same time);
// the platform table's entry points may run on any thread.
#pragma once

#include <cstdint>

constexpr int kAdapterOk = 0;
constexpr int kAdapterBufferOverflow = 111;  // *size holds the bytes needed
constexpr int kAdapterInvalidParameter = 87;
constexpr int kAdapterNoData = 232;     // no adapter at all
constexpr int kAdapterNotFound = 1168;  // no interface with that index
constexpr int kAdapterGenFailure = 31;  // the OS list could not be read

// Adapter types (numbers of the interface-type registry).
constexpr std::uint32_t kAdapterTypeOther = 1;
constexpr std::uint32_t kAdapterTypeEthernet = 6;
constexpr std::uint32_t kAdapterTypeLoopback = 24;
constexpr std::uint32_t kAdapterTypeVirtual = 53;
constexpr std::uint32_t kAdapterTypeWireless = 71;

// Interface operational status of SInterfaceRow.
constexpr std::uint32_t kIfOperNonOperational = 0;
constexpr std::uint32_t kIfOperDisconnected = 2;
constexpr std::uint32_t kIfOperOperational = 5;

constexpr int kAdapterMaxIps = 16;

// One adapter of the list. Texts are terminated; an IP text "" or "0.0.0.0" stands for an adapter
// without an address, as the platform lists it.
struct SAdapterRecord {
    char name[260];          // identifier text (key of the card list)
    char description[132];   // readable description
    std::uint32_t index;     // interface index for the interface row
    std::uint32_t type;      // kAdapterType*
    std::int32_t macLength;  // as reported; the card list clamps it to 0..10
    std::uint8_t mac[10];
    std::int32_t ipCount;  // entries used in ips, 0..kAdapterMaxIps
    char ips[kAdapterMaxIps][16];
};

// The interface row of one adapter: index in, operational status out.
struct SInterfaceRow {
    std::uint32_t index;
    std::uint32_t operStatus;  // kIfOper*
};

// Fills buffer with up to *size / sizeof(SAdapterRecord) records. kAdapterOk with *size set to the
// bytes used; kAdapterBufferOverflow with *size set to the bytes needed; kAdapterNoData when the
// machine has no adapter; another code on failure.
using GetAdaptersInfoFn = int (*)(SAdapterRecord* buffer, unsigned long* size);
// Fills row->operStatus for row->index: kAdapterOk, or a failure code (the row keeps what it holds).
using GetIfEntryFn = int (*)(SInterfaceRow* row);

struct SAdapterLibrary {
    const char* fileName;  // named in the loader's log lines
    GetAdaptersInfoFn getAdaptersInfo;
    GetIfEntryFn getIfEntry;
};

// The platform's table: the cards of plat::ListNetCards without the loopback card (which the
// adapter list never held). Software cards count as virtual, wireless cards as wireless.
const SAdapterLibrary* PlatformAdapterLibrary();

// The table the loader loads next; NULL makes the next load fail as a missing library. Installing
// does not unload a loaded table (use CIphlpapiLoader::Unload). Returns the table installed before.
const SAdapterLibrary* SetAdapterLibrary(const SAdapterLibrary* library);
const SAdapterLibrary* InstalledAdapterLibrary();
