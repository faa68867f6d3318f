// The host-name lookup behind the terminal IP: the machine's host name resolved to its IPv4
// addresses. Replaceable so that tests can feed an answer (for instance the loopback-only answer
// that a host name mapped to 127.0.1.1 gives).
//
// Thread-safety: SetHostLookup is for tests and start-up only; the platform lookup may run on any
// thread.
#pragma once

constexpr int kHostMaxIps = 16;

struct SHostAnswer {
    char officialName[256];     // the answer's official name ("" when none)
    char firstAlias[256];       // its first alias ("" when none)
    int count;                  // entries used in ips, 0..kHostMaxIps
    char ips[kHostMaxIps][16];  // dotted IPv4 texts in the resolver's order
};

// Reads the host name (at most 128 bytes) and resolves it into *answer. False when either fails
// (the answer is then not read).
using HostLookupFn = bool (*)(SHostAnswer* answer);

// The platform's lookup (support/platform/net.h; resolvers give no aliases, so firstAlias is "").
bool PlatformHostLookup(SHostAnswer* answer);
// Installs fn (NULL: the platform's); returns the one installed before.
HostLookupFn SetHostLookup(HostLookupFn fn);
// The installed lookup (never NULL).
HostLookupFn InstalledHostLookup();
