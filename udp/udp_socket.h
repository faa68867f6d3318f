// CUdpSocket: the IPv4 UDP socket of the market-data feed, over the platform layer
// (support/platform/net.h). The UDP receive thread uses Create, SetRecvBufSize, BroadCastBind4Recv,
// RecvFrom, IsValid and GetLastErrorText; the broadcast, multicast and sending operations serve
// senders and tools.
//
// Errors: a failing operation returns its failure value and leaves a text in GetLastErrorText():
// the failed step's prefix (for example "bind error-") followed by the Windows Sockets text of the
// error code ("10048:Address already in use. "). Nothing here logs; the caller does.
//
// Receiving differs from a plain recvfrom in three ways, so that one stray datagram never ends a
// feed: a datagram longer than the caller's buffer is dropped and counted (kUdpRecvOversize) and the
// socket stays open; passing errors (interrupted, would block, connection refused or reset by an
// ICMP message, no buffer space) give kUdpRecvPassing and keep the socket open; only other
// failures close it, and re-creating it is the caller's decision.
//
// Thread-safety: none. One thread uses an object (the UDP receive thread of one API instance);
// the thread that stops that thread never touches the socket.
#ifndef ZV_UDP_UDP_SOCKET_H
#define ZV_UDP_UDP_SOCKET_H

#include <cstddef>
#include <cstdint>

#include "support/platform/net.h"

constexpr int kUdpErrorTextSize = 512;

// Results of CUdpSocket::RecvFrom besides a datagram's length (> 0) and 0 (nothing arrived, or no
// socket).
constexpr int kUdpRecvFailed = -1;      // receive failure; the socket was closed
constexpr int kUdpRecvWaitFailed = -2;  // the readability wait failed; the socket was closed
constexpr int kUdpRecvOversize = -3;    // a datagram longer than the buffer was dropped; still open
constexpr int kUdpRecvPassing = -4;     // a passing error (see above); still open

class CUdpSocket {
  public:
    // Closed socket, empty error text, zeroed address.
    CUdpSocket();
    // Closes the socket.
    virtual ~CUdpSocket();
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;

    // Closes any open socket, zeroes the address and makes a new UDP socket with SO_REUSEADDR on
    // (which the sending and multicast binds keep; BroadCastBind4Recv switches it off).
    // True with an empty error text. False: "socket(UDP) error-" text; the socket stays invalid when
    // it could not be made, and stays open when only the address reuse failed.
    bool Create();
    // SO_RCVBUF := bytes. False with the "socket(UDP) error-" text (the socket stays open).
    bool SetRecvBufSize(int bytes);
    // Binds for receiving to port on ip (a dotted IPv4 text; null or empty: every local address),
    // for this socket alone: the address reuse of Create is switched off first (on Windows
    // SO_EXCLUSIVEADDRUSE is set), so the bind fails while another socket of any process holds the
    // port, and no socket can bind the port after it (port 0 takes a free port). False with
    // "Invalid Socket @ BroadCastBind4Recv" when there is no socket, or with the "bind error-" text
    // (also for an ip text that is not a dotted address; a port held elsewhere gives the
    // address-in-use code 10048); the socket is closed.
    bool BroadCastBind4Recv(uint16_t port, const char* ip);
    // Receives one datagram into buf (size bytes), first waiting up to timeoutUs microseconds for
    // one (timeoutUs < 0: block until one arrives). Returns its length (> 0) with the sender kept
    // for GetPeerAddr / GetPeerIp; 0 when nothing arrived in time (also an empty datagram); 0 at once
    // with "Invalid Socket @ RecvFrom" without a socket; or one of the kUdpRecv* codes above, each
    // with its error text ("TCPCheckDataArrivedUS error-" or "recvfrom error-"; an oversize datagram
    // gives "recvfrom error-" with the message-too-long code 10040, as Windows Sockets reports it).
    // The socket is non-blocking inside, so a datagram that the OS discards between the wait and
    // the read (a bad checksum) cannot block the caller: that case is a passing error.
    int RecvFrom(char* buf, int size, int timeoutUs);
    // The same for several datagrams at once: fills up to count slots (plat::SocketReceiveMany)
    // with the datagrams queued, first waiting up to timeoutUs for one as RecvFrom does. Returns how
    // many slots were filled (> 0), 0 when nothing arrived in time (or no socket), or a kUdpRecv*
    // failure code as RecvFrom. A filled slot whose fullLength exceeds its room holds a datagram
    // that was too long: it is counted (OversizeCount) and its bytes must be dropped. The sender
    // of the last slot is kept for GetPeerAddr.
    int RecvMany(plat::DatagramSlot* slots, int count, int timeoutUs);
    const char* GetLastErrorText() const { return m_lastError; }
    // The socket error code behind GetLastErrorText (a kWsa* number; 0 after a successful Create
    // and for the texts without a code, "Invalid Socket @ ...").
    int GetLastErrorCode() const { return m_lastCode; }
    // Closes a valid socket; the error text and the address keep their values.
    void Close();
    // False before Create and after a failure closed the socket.
    bool IsValid() const { return m_socket != plat::kInvalidSocket; }
    // The descriptor, for a wait of the caller's own (plat::SocketWaitOrWake); kInvalidSocket
    // when closed.
    plat::SocketHandle Handle() const { return m_socket; }

    // Sending side (nothing in the library calls these).
    // SO_BROADCAST on; then, for a port other than 0, binds to port on ip (null or empty: any).
    // False with "Invalid Socket @ BroadCastSet4Send", "setsocket(SO_BROADCAST) error-" or
    // "bind(port=%u,ip=%s) error-"; the socket is closed on the last two.
    bool BroadCastSet4Send(uint16_t port, const char* ip);
    // Sends len bytes to port on ip (null or empty: the broadcast address 255.255.255.255). The
    // bytes sent, or -1: "Invalid Socket @ SendTo", or the "sendto error-" text and the socket closed.
    int SendTo(const char* data, int len, uint16_t port, const char* ip);
    bool SendToOk(const char* data, int len, uint16_t port, const char* ip) {
        return SendTo(data, len, port, ip) >= 0;
    }
    // SO_REUSEADDR on, binds to port on localIp (null or empty: any) and joins group on any
    // interface. False with the step's text ("setsocket(SO_REUSEADDR) error-", "bind error-",
    // "setsockopt(IP_ADD_MEMBERSHIP) error-"); each failure closes the socket.
    bool MultiCastAddGroup(const char* group, uint16_t port, const char* localIp);
    // IP_MULTICAST_TTL / IP_MULTICAST_LOOP; false with the step's text, the socket stays open.
    bool MultiCastSetTTL(uint8_t ttl);
    bool MultiCastLoopBack(bool on);
    // Waits up to timeoutUs for writability: 1 ready, 0 time-out, -1 no socket, -2 the wait failed
    // ("select error-" text, the socket closed).
    int CheckSendAvailableUS(int timeoutUs);

    // The address of the last operation: after RecvFrom the sender of the last datagram. ipOut
    // receives the dotted text (16 bytes suffice); port in host byte order. Either may be null.
    void GetPeerAddr(char* ipOut, uint16_t* port) const;
    // The same address in network byte order (0 when none).
    uint32_t GetPeerIp() const { return m_addr.ip; }
    // The local port after a bind (0 when not bound or closed), for callers that bound port 0.
    uint16_t GetLocalPort() const;

    // Datagrams dropped as longer than the caller's buffer, and passing errors, since construction.
    uint64_t OversizeCount() const { return m_oversize; }
    uint64_t PassingErrorCount() const { return m_passing; }

  private:
    // m_lastError := prefix + the text of the calling thread's last socket error.
    void SetError(const char* prefix);
    void SetText(const char* text);

    char m_lastError[kUdpErrorTextSize];
    int m_lastCode = 0;
    plat::SocketHandle m_socket;
    [[maybe_unused]] int m_family;  // AF_INET (2); kept for the record, read by nothing
    plat::SockAddrV4 m_addr;  // local address at binding, destination at sending, last sender
    uint64_t m_oversize = 0;
    uint64_t m_passing = 0;
};

// Waits up to timeoutUs microseconds for *s to become readable / writable: 1 ready, 0 time ran
// out, -1 invalid socket (or s null), -2 the wait failed. timeoutUs < 0: 1 at once. The wait is
// rounded up to whole milliseconds.
int TCPCheckDataArrivedUS(const plat::SocketHandle* s, int timeoutUs);
int TCPCheckSendAvailableUS(const plat::SocketHandle* s, int timeoutUs);

// Reverses the n bytes at p in place (nothing for a null p or n below 2).
void ReverseByteOrder(unsigned char* p, int n);

// The calling thread's last socket error code; when out is given and size >= 1, also its text
// (WinsockErrorText), cut to size - 1 characters and terminated.
int SocketErrorText(char* out, int size);

// True when code is an error after which a UDP socket can go on receiving (see above).
bool IsPassingUdpError(int code);

#endif  // ZV_UDP_UDP_SOCKET_H
