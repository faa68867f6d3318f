// CTcpSocket: the transport's thin class over one IPv4 TCP socket (support/platform/net.h). Every
// server connection (CQrxSocket) derives from it: it connects through Connect, sends through SendAll,
// waits through CheckDataArrived, reads with plat::SocketReceive on m_hSocket, and turns failures
// into texts with GetErrorText. Create makes the socket blocking (a server connection switches its
// connected links to non-blocking, see qrx_socket.h); TCP_NODELAY is on for every socket.
//
// CWinsockInit: the process-wide start-up object of the socket layer (one static instance in
// tcp.cpp, constructed while the library loads).
//
// Thread-safety: a CTcpSocket has no lock. Its owner serialises sends (the connection's send lock)
// and keeps reads on one thread; GetErrorText reads the calling thread's own last socket error, so it
// must run on the thread whose call failed, before any other socket call.
#pragma once

#include <cstdint>

#include "support/platform/net.h"

class CTcpSocket {
  public:
    static constexpr int kPeerIpSize = 32;

    CTcpSocket();
    virtual ~CTcpSocket();  // closes the socket
    // Not copyable: two objects owning one handle would close it twice.
    CTcpSocket(const CTcpSocket&) = delete;
    CTcpSocket& operator=(const CTcpSocket&) = delete;

    // Closes any open socket, then makes a new blocking TCP socket with TCP_NODELAY. False (handle
    // left invalid) when the OS refuses.
    bool Create();
    // Closes, creates and connects to host (dotted IPv4 or a name, resolved thread-safely) and port.
    // timeoutMs >= 1 bounds the attempt (a refused connect fails at once, silence fails after the
    // time-out); <= 0 is a blocking connect with the OS's own limit. False on any failure, the socket
    // then closed and the reason readable with GetErrorText. True: connected, peer IP recorded.
    bool Connect(const char* host, std::uint16_t port, int timeoutMs);
    // Sends all len bytes: len; 0 for len < 1; -1 on a closed socket; -2 when a send fails or sends
    // nothing (what was sent before is not reported). Does not close on failure.
    int SendAll(const char* data, int len);
    // As SendAll, but never blocked in the OS: waits for room in the socket's buffer until stallMs
    // (<= 0: no limit) have passed since the last byte went out, or until stop (may be invalid) is
    // signalled. -2 then too, with the error kWsaTimedOut (stall) or kWsaShutdown (stop). A signal
    // delivered to the thread does not extend the time.
    int SendAllWithin(const char* data, int len, int stallMs, plat::WakerHandle stop);
    // Receives exactly len bytes, each wait bounded by timeoutMs: len; -1 closed socket; -10 len < 1;
    // 0 a wait timed out; -2 a wait failed; -3 the peer closed or recv failed (buf then holds the text
    // "0:be gracefully closed by remote!" or the error text, cut to len bytes).
    int RecvAll(char* buf, int len, int timeoutMs);
    // Waits up to timeoutMs for readability (data or the peer closed) / writability: 1 ready, 0 time
    // out, -1 closed socket, -2 the wait failed; timeoutMs < 0 gives 1 at once without waiting.
    int CheckDataArrived(int timeoutMs);
    int CheckSendAvailable(int timeoutMs);
    // Blocks up to timeoutMs (< 0: no limit) until the socket is readable or waker is signalled (it is
    // not drained): plat::kWaitSocketReady and / or plat::kWaitWakerSignalled, 0 time out, -1 closed
    // socket, -2 the wait failed. An invalid waker waits for the socket alone.
    int CheckDataOrWake(plat::WakerHandle waker, int timeoutMs);
    // Blocking or non-blocking mode; the result is not reported.
    void SetBlocking(bool blocking);
    // Closes a valid socket (handle invalid, not connected, peer IP cleared); nothing otherwise.
    void Close();
    // The calling thread's last socket error code; its WinsockErrorText copied into out when out is
    // given and size >= 1 (cut to size - 1 characters, the rest of out NUL-filled).
    int GetErrorText(char* out, int size);

    // Server side and queries (no code path of the transport uses them).
    // Binds a created socket to port on ip (a dotted address; NULL or other text: any local address)
    // and listens; false (socket closed) on failure.
    bool Listen(std::uint16_t port, const char* ip, int backlog);
    // Accepts one connection into client (TCP_NODELAY on, attached, peer IP set and copied into ipOut
    // when given, 32 bytes). False when accept fails.
    bool Accept(CTcpSocket* client, char* ipOut);
    // Accepts one connection and hands out its raw handle (kInvalidSocket on failure).
    plat::SocketHandle Accept();
    // Closes, then adopts s with family; connected. True.
    bool Attach(plat::SocketHandle s, int family);
    // Dotted IPv4 address (ipOut, 32 bytes) and host-order port of the peer / the local end.
    bool GetPeerName(char* ipOut, std::uint16_t* port);
    bool GetSockName(char* ipOut, std::uint16_t* port);
    bool IsConnected() const { return m_hSocket != plat::kInvalidSocket && m_bConnected; }
    bool IsInvalid() const { return m_hSocket == plat::kInvalidSocket; }
    const char* GetPeerIp() const { return m_szPeerIp; }
    plat::SocketHandle GetHandle() const { return m_hSocket; }

  protected:
    plat::SocketHandle m_hSocket;  // kInvalidSocket when there is none
    int m_nFamily;                 // address family for binding: 2 (IPv4)
    bool m_bConnected;             // set by Connect / Attach, cleared by Close
    char m_szPeerIp[kPeerIpSize];  // dotted peer address after Connect / Accept; zeroed by Close
};

// Starts the socket layer at construction; when that fails it appends "Can not init socket" to the
// debug log file "RuntimeError" and ends the process with exit code -1001. Stops it at destruction.
class CWinsockInit {
  public:
    CWinsockInit();
    ~CWinsockInit();
    CWinsockInit(const CWinsockInit&) = delete;
    CWinsockInit& operator=(const CWinsockInit&) = delete;
};
