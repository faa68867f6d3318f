// Loopback TCP sockets of the simulated front server.
//
// The simulated front is a test tool, not part of the library: a thin server-side
// layer over the platform's sockets (support/platform/net.h), so that it builds
// wherever the library does. Everything binds 127.0.0.1 only.
//
// Thread-safety: a SimSocket may be written by one thread while another thread
// reads it; Close/Shutdown may be called from any thread. A Waker is safe to
// signal from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/platform/net.h"

namespace simfront {

// A socket of this layer (plat::kInvalidSocket, which is negative, when none).
using SocketFd = plat::SocketHandle;

// Wakes a thread blocked in WaitReadable (a platform waker).
class Waker {
  public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    bool Valid() const { return handle_ != plat::kInvalidWaker; }
    void Signal();  // Sticky until Drain.
    void Drain();
    plat::WakerHandle handle() const { return handle_; }

  private:
    plat::WakerHandle handle_;
};

// Result of WaitReadable.
enum class WaitResult { kReadable, kTimeout, kWoken, kError };

// Blocks until fd is readable, the waker is signalled or timeout_ms passes.
WaitResult WaitReadable(SocketFd fd, const Waker* waker, int timeout_ms);

// Listening socket on 127.0.0.1.
class SimListener {
  public:
    SimListener() = default;
    ~SimListener() { Close(); }
    SimListener(const SimListener&) = delete;
    SimListener& operator=(const SimListener&) = delete;

    // Binds 127.0.0.1:port (0 = a free port) and listens. Returns false on failure.
    bool Open(uint16_t port);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    uint16_t Port() const { return port_; }
    SocketFd fd() const { return fd_; }
    // Accepts one pending connection: the new socket, or a negative value.
    SocketFd Accept();

  private:
    SocketFd fd_ = plat::kInvalidSocket;
    uint16_t port_ = 0;
};

// One connected stream socket (owns the descriptor).
class SimSocket {
  public:
    explicit SimSocket(SocketFd fd);
    ~SimSocket();
    SimSocket(const SimSocket&) = delete;
    SimSocket& operator=(const SimSocket&) = delete;

    SocketFd fd() const { return fd_; }
    // Sends all bytes; false when the peer is gone or the send timed out (5 s).
    bool SendAll(const void* data, size_t size);
    // One receive: bytes read, 0 when the peer closed, -1 on error.
    long Receive(void* buf, size_t size);
    // Shuts both directions down so the peer sees the link end now; the
    // descriptor stays valid until destruction, so other threads never use a
    // reused number.
    void Shutdown();

  private:
    SocketFd fd_;
};

// Opens a client connection to 127.0.0.1:port (for tests and tools); a negative
// value on failure.
SocketFd ConnectLoopback(uint16_t port, int timeout_ms);

}  // namespace simfront
