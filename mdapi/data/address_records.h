// Records of registered front servers and name servers.
//
// SZVFFrontAddressField is one registered front (proxy numbering of the client
// transport's server record). SZVFNsAddressField is one registered name server;
// it embeds the two blocks of the front-discovery library's interface
// (SZVFNsProxyField, SZVFNsHostListField), whose byte layouts are fixed
// (little-endian, no padding) and checked below. The two proxy numberings differ.
//
// Texts are terminated and hold at most their size minus one characters.
// Plain data; no locking of its own (the tables that hold them lock).
#pragma once

#include <cstddef>
#include <cstdint>

// Proxy types of a front (handed unchanged to the transport's server record).
enum EFrontProxyType : int32_t {
    kFrontProxyNone = 0,
    kFrontProxySocks4 = 1,
    kFrontProxySocks5 = 2,
    kFrontProxySocks5User = 3,  // "socks5" with a proxy user
    kFrontProxyHttp = 4,
    kFrontProxyHttpUser = 5,  // "http" with a proxy user
};

// Proxy types of a name server (the front-discovery library's numbering).
enum ENsProxyType : int32_t {
    kNsProxyNone = 0,
    kNsProxySocks4 = 1,
    kNsProxySocks5 = 2,
    kNsProxyHttp = 3,
};

// One registered front.
struct SZVFFrontAddressField {
    char Host[68];  // host name or address (an IPv6 address keeps its brackets, if written)
    int32_t Port;
    int32_t ProxyType;  // EFrontProxyType
    char ProxyHost[68];
    int32_t ProxyPort;
    char ProxyUser[16];
    char ProxyPassword[41];  // never logged in clear
    char Address[101];       // the registered text, at most 100 characters; the table key
};

// Proxy block of the front-discovery library, 268 bytes.
struct SZVFNsProxyField {
    char ProxyUser[128];
    char ProxyPassword[64];  // never logged in clear
    char ProxyHost[68];
    int32_t ProxyPort;
    int32_t ProxyType;  // ENsProxyType
};
static_assert(sizeof(SZVFNsProxyField) == 268, "SZVFNsProxyField layout");
static_assert(offsetof(SZVFNsProxyField, ProxyPassword) == 128, "SZVFNsProxyField layout");
static_assert(offsetof(SZVFNsProxyField, ProxyHost) == 192, "SZVFNsProxyField layout");
static_assert(offsetof(SZVFNsProxyField, ProxyPort) == 260, "SZVFNsProxyField layout");
static_assert(offsetof(SZVFNsProxyField, ProxyType) == 264, "SZVFNsProxyField layout");

// One host of the front-discovery library, 72 bytes.
struct SZVFNsHostField {
    char Host[68];
    int32_t Port;
};
static_assert(sizeof(SZVFNsHostField) == 72, "SZVFNsHostField layout");
static_assert(offsetof(SZVFNsHostField, Port) == 68, "SZVFNsHostField layout");

// Host list of the front-discovery library, 1156 bytes.
struct SZVFNsHostListField {
    static constexpr int kMaxHosts = 16;
    uint32_t Count;
    SZVFNsHostField Hosts[kMaxHosts];
};
static_assert(sizeof(SZVFNsHostListField) == 1156, "SZVFNsHostListField layout");
static_assert(offsetof(SZVFNsHostListField, Hosts) == 4, "SZVFNsHostListField layout");

// One registered name server.
struct SZVFNsAddressField {
    SZVFNsProxyField Proxy;
    SZVFNsHostListField Servers;  // Count 1; Hosts[0] is this name server
    char Address[101];            // the registered text without its ",QCT=n" suffix; the table key
    int32_t QCT;                  // the number of the QCT suffix; 0 without one
};
