// Helpers of the front and name-server address parsers that other parts use.
//
// Address forms (scheme: any text before the first ':'):
//   scheme://host:port
//   scheme://host:port/proxyhost:proxyport
//   scheme://host:port/user:password@proxyhost:proxyport
// with the proxy schemes "socks4", "socks5" and "http", the scheme "udp" for the
// UDP feed (fronts only), IPv6 hosts with or without brackets (no proxy part),
// and on name servers an optional suffix ",QCT=n".
//
// Thread-safety: pure functions over the caller's buffers.
#pragma once

#include <cstddef>

// The mask written in place of a proxy password.
extern const char kMaskedProxyPassword[];  // "******"

// Copies address into out (size bytes, cut and always terminated when size > 0)
// with the password of a proxy part "user:password@" replaced by "******", so
// that a registration can be traced without its secret. A null address copies
// as "NULL"; an address without a password is copied unchanged.
void MaskAddressPassword(const char* address, char* out, size_t size);
