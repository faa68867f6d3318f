// Platform contract for networking: IPv4 TCP and UDP sockets, name resolution, the host name and the
// machine's network cards. Declarations only; posix_net.cpp implements it on Linux and
// win32_net*.cpp on Windows, the only files that include the OS socket headers.
//
// Errors: a failing call returns its documented failure value and records an error code for the
// calling thread, readable with NetLastError(). The codes are the Windows Sockets numbers (kWsa*),
// so that one text table (WinsockErrorText) describes every failure on every platform; an OS error
// without a counterpart is reported as kWsaSysCallFailure. Successful calls leave the code as it was.
//
// Every call is thread-safe; calls on one socket from several threads behave as the OS socket does
// (one reader and one writer at a time is the intended use). Calls interrupted by a signal are
// resumed (with the remaining time for timed waits). Nothing here raises SIGPIPE or throws.
// Addresses: IPv4 only; an address is held in network byte order, a port in host byte order.
#ifndef ZV_SUPPORT_PLATFORM_NET_H
#define ZV_SUPPORT_PLATFORM_NET_H

#include <cstddef>
#include <cstdint>
#include <functional>

namespace plat {

// ---- Error codes (Windows Sockets numbers) ---------------------------------

enum NetError : int {
    kNetOk = 0,
    kErrNotEnoughMemory = 8,
    kErrInvalidParameter = 87,
    kWsaInterrupted = 10004,
    kWsaAccessDenied = 10013,
    kWsaBadAddress = 10014,
    kWsaInvalidArgument = 10022,
    kWsaTooManyFiles = 10024,
    kWsaWouldBlock = 10035,
    kWsaInProgress = 10036,
    kWsaAlready = 10037,
    kWsaNotSocket = 10038,
    kWsaDestAddrRequired = 10039,
    kWsaMessageSize = 10040,
    kWsaProtocolType = 10041,
    kWsaNoProtocolOption = 10042,
    kWsaProtoNotSupported = 10043,
    kWsaSockTypeNotSupported = 10044,
    kWsaOpNotSupported = 10045,
    kWsaPfNotSupported = 10046,
    kWsaAfNotSupported = 10047,
    kWsaAddressInUse = 10048,
    kWsaAddressNotAvailable = 10049,
    kWsaNetDown = 10050,
    kWsaNetUnreachable = 10051,
    kWsaNetReset = 10052,
    kWsaConnAborted = 10053,
    kWsaConnReset = 10054,
    kWsaNoBuffers = 10055,
    kWsaIsConnected = 10056,
    kWsaNotConnected = 10057,
    kWsaShutdown = 10058,
    kWsaTimedOut = 10060,
    kWsaConnRefused = 10061,
    kWsaHostDown = 10064,
    kWsaHostUnreachable = 10065,
    kWsaTooManyProcesses = 10067,
    kWsaSysCallFailure = 10107,
    kWsaHostNotFound = 11001,
    kWsaTryAgain = 11002,
    kWsaNoRecovery = 11003,
    kWsaNoData = 11004,
};

// The calling thread's last recorded error (kNetOk when none was ever recorded).
int NetLastError();
// Records code as the calling thread's last error (used by callers that detect failures themselves).
void NetSetLastError(int code);

// ---- Start-up ----------------------------------------------------------------

// Prepares the socket layer for the process; true when sockets can be used. Idempotent. Cannot
// fail on Linux; on Windows it starts Windows Sockets 2.0 (false, error recorded, when that fails),
// and every call that needs it starts it on first use as well.
bool NetStartup();
// Undoes NetStartup; harmless when nothing was started.
void NetCleanup();

// ---- Addresses and names -------------------------------------------------------

struct SockAddrV4 {
    uint32_t ip;    // network byte order; 0 = any local address
    uint16_t port;  // host byte order
};

// Strict dotted IPv4 text ("a.b.c.d") into *ip; false for anything else (host names included).
bool ParseIPv4(const char* text, uint32_t* ip);
// Dotted text of ip into out (size bytes, always terminated; 16 bytes always suffice).
void FormatIPv4(uint32_t ip, char* out, size_t size);
// Resolves host (dotted text or a name) to its first IPv4 address (getaddrinfo, thread-safe).
// 0 on success; else kWsaHostNotFound, kWsaTryAgain, kWsaNoRecovery, kWsaNoData or
// kWsaInvalidArgument (host NULL or empty), also recorded as the last error.
int ResolveIPv4(const char* host, uint32_t* ip);
// All IPv4 addresses of host, in the resolver's order without duplicates, at most max of them into
// out. Returns the count (0 when none or on failure; the failure code is recorded).
int ResolveIPv4All(const char* host, uint32_t* out, int max);
// As ResolveIPv4All, and the answer's official (canonical) name into officialName (nameSize bytes,
// always terminated; "" when the resolver gives none or on failure). officialName may be NULL.
int ResolveIPv4Named(const char* host, uint32_t* out, int max, char* officialName, size_t nameSize);
// The machine's host name into out (size bytes, terminated); false when it cannot be read or fit.
bool HostName(char* out, size_t size);

// ---- Sockets -------------------------------------------------------------------

using SocketHandle = std::intptr_t;
constexpr SocketHandle kInvalidSocket = -1;

// New blocking IPv4 socket (TCP stream or UDP datagram), not inherited by child processes.
// kInvalidSocket on failure.
SocketHandle SocketCreateTcp();
SocketHandle SocketCreateUdp();
// Closes the socket; false for kInvalidSocket or an OS failure (the handle is gone either way).
bool SocketClose(SocketHandle s);

// Options; each returns false on failure (error recorded).
bool SocketSetBlocking(SocketHandle s, bool blocking);
bool SocketSetNoDelay(SocketHandle s, bool on);       // TCP_NODELAY
bool SocketSetReuseAddress(SocketHandle s, bool on);  // SO_REUSEADDR
bool SocketSetBroadcast(SocketHandle s, bool on);     // SO_BROADCAST (UDP)
bool SocketSetReceiveBuffer(SocketHandle s, int bytes);
bool SocketSetSendBuffer(SocketHandle s, int bytes);
// Longest time one blocking send may wait without sending a byte (SO_SNDTIMEO); ms <= 0: no limit.
// A send that waits longer fails (-1, error kWsaWouldBlock or kWsaTimedOut).
bool SocketSetSendTimeout(SocketHandle s, int ms);
// Makes the socket's next bind take its port for itself: the bind fails (kWsaAddressInUse) when
// another socket, of this process or another, holds the port, and a later bind of the port by any
// other socket fails too, whether or not that one asks for address reuse. Linux: SO_REUSEADDR off
// (a UDP port is shared only when every socket on it asked for reuse); Windows: SO_REUSEADDR off,
// then SO_EXCLUSIVEADDRUSE. Call it before SocketBind.
bool SocketSetExclusiveAddress(SocketHandle s);
// Shuts both directions of a connected socket down: a send or a wait blocked on it on another thread
// ends at once (the send fails, the socket turns readable); the handle stays valid until SocketClose.
bool SocketShutdown(SocketHandle s);
// Joins / leaves the multicast group on the local interface address iface (0: the OS's choice).
bool SocketJoinMulticast(SocketHandle s, uint32_t group, uint32_t iface);
bool SocketLeaveMulticast(SocketHandle s, uint32_t group, uint32_t iface);
bool SocketSetMulticastInterface(SocketHandle s, uint32_t iface);
bool SocketSetMulticastTtl(SocketHandle s, int ttl);
bool SocketSetMulticastLoop(SocketHandle s, bool on);

// Connects to addr. timeoutMs >= 1: the attempt is bounded by that time (non-blocking connect, a
// blocking wait for the outcome, then the socket's own error is read, so a refused connect fails at
// once with kWsaConnRefused); a time-out gives kWsaTimedOut. timeoutMs <= 0: the OS's own connect
// time-out applies. The socket's blocking mode is as before afterwards. Returns 0 or the error code
// (also recorded).
int SocketConnect(SocketHandle s, SockAddrV4 addr, int timeoutMs);
// Binds to addr (ip 0: any local address; port 0: an ephemeral port). False on failure.
bool SocketBind(SocketHandle s, SockAddrV4 addr);
bool SocketListen(SocketHandle s, int backlog);
// Accepts one connection (blocking unless the socket is non-blocking); the new socket is blocking.
// *peer (when not NULL) gets the peer's address. kInvalidSocket on failure.
SocketHandle SocketAccept(SocketHandle s, SockAddrV4* peer);
bool SocketPeerName(SocketHandle s, SockAddrV4* out);
bool SocketLocalName(SocketHandle s, SockAddrV4* out);

// Waits until the socket is readable (data, a pending connection, or the peer closed / an error, so
// that the following read reports it) or, with forWrite, writable. timeoutMs < 0 waits without a
// limit. 1 ready, 0 time-out, -1 failure (error recorded). Works for any descriptor number.
int SocketWait(SocketHandle s, bool forWrite, int timeoutMs);

// Sends up to len bytes once (a blocking socket may send fewer): the count sent (0 only for len 0),
// or -1 (error recorded; kWsaWouldBlock on a full non-blocking socket).
long SocketSend(SocketHandle s, const void* data, size_t len);
// Sends what the socket takes at once, never waiting for room, also on a blocking socket: the count
// sent (0 only for len 0), or -1 (error recorded; kWsaWouldBlock when there is no room). Wait for
// room with SocketWaitOrWake(s, true, ...).
long SocketSendNow(SocketHandle s, const void* data, size_t len);
// Receives up to len bytes once: the count (> 0), 0 when the peer closed, -1 on failure (error
// recorded; kWsaWouldBlock when a non-blocking socket has nothing).
long SocketReceive(SocketHandle s, void* buf, size_t len);

// UDP. Receives one datagram: returns the bytes stored (at most len) or -1 on failure; *fullLength
// (when not NULL) gets the datagram's real size, larger than the result when it was cut to len
// (where the OS does not tell the real size of a cut datagram, as Windows Sockets, len + 1);
// *from (when not NULL) gets the sender.
long SocketReceiveFrom(SocketHandle s, void* buf, size_t len, SockAddrV4* from, size_t* fullLength);
// Sends one datagram to addr: the count sent or -1.
long SocketSendTo(SocketHandle s, const void* data, size_t len, SockAddrV4 to);

// One datagram of SocketReceiveMany: the caller's room in, what arrived out.
struct DatagramSlot {
    void* buf;          // in: room for one datagram
    size_t room;        // in: its size in bytes
    size_t length;      // out: bytes stored (at most room)
    size_t fullLength;  // out: the datagram's real size, larger than length when it was cut to room
    SockAddrV4 from;    // out: the sender
};
constexpr int kMaxDatagramBatch = 64;  // most slots one SocketReceiveMany fills
// UDP. Takes the datagrams already queued, up to min(count, kMaxDatagramBatch), without waiting and
// in as few system calls as the platform allows: returns how many slots were filled (>= 1), or -1
// (error recorded; kWsaWouldBlock when none is queued). A platform without a batch call loops on a
// non-blocking SocketReceiveFrom until nothing is queued.
long SocketReceiveMany(SocketHandle s, DatagramSlot* slots, int count);

// ---- Waker: a wake-up handle for socket waits (posix_waker.cpp) -------------------

// A waker lets any thread end another thread's SocketWaitOrWake at once, so that a thread blocked on
// a quiet socket needs no short time-out to notice commands. It stays signalled until drained; several
// signals before a drain count as one. Signal may be called from any thread; one thread waits and
// drains. Linux: an eventfd; Windows: a UDP socket on 127.0.0.1 connected to itself.
using WakerHandle = std::intptr_t;
constexpr WakerHandle kInvalidWaker = -1;

// A new, unsignalled waker (not inherited by child processes); kInvalidWaker on failure (error
// recorded).
WakerHandle WakerCreate();
// Signals the waker; false for kInvalidWaker or an OS failure.
bool WakerSignal(WakerHandle w);
// Clears the signal without waiting; harmless when not signalled.
void WakerDrain(WakerHandle w);
// Frees the waker; harmless for kInvalidWaker. No wait may still use it.
void WakerClose(WakerHandle w);

// Results of SocketWaitOrWake: bits, both may be set.
constexpr int kWaitSocketReady = 1;  // as SocketWait: readable (or writable with forWrite)
constexpr int kWaitWakerSignalled = 2;

// Blocks until the socket is ready as SocketWait(s, forWrite) or the waker is signalled, at most
// timeoutMs (< 0: without a limit). Either may be invalid: kInvalidSocket waits for the waker alone,
// kInvalidWaker for the socket alone. The waker is not drained. Returns a combination of the bits
// above, 0 on time-out, -1 on failure (error recorded; kWsaNotSocket for a closed descriptor).
int SocketWaitOrWake(SocketHandle s, bool forWrite, WakerHandle w, int timeoutMs);

// ---- Network cards -------------------------------------------------------------

enum NetCardKind { kNetCardEthernet = 0, kNetCardLoopback = 1, kNetCardOther = 2 };

struct NetCard {
    const char* name;         // interface name (the key; unique per card)
    const char* description;  // the interface alias, else its driver, else its device type ("" when none)
    NetCardKind kind;
    bool running;      // up and running
    bool wireless;     // a wireless interface
    bool virtualCard;  // a software interface with no device behind it
    bool operational;  // operational state "up" (or "unknown" while up and running, as lo and tun report)
    int ifIndex;       // the OS interface index (0 when unknown)
    int macLength;     // 0 to 10 hardware address bytes
    uint8_t mac[10];
    const uint32_t* ips;  // the card's IPv4 addresses (network byte order)
    int ipCount;
};
// Calls visit once per network card (each valid during the call only) until visit returns false.
// Returns the number of cards visited, or -1 when the list cannot be read.
int ListNetCards(const std::function<bool(const NetCard&)>& visit);

}  // namespace plat

#endif  // ZV_SUPPORT_PLATFORM_NET_H
