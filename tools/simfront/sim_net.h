// Loopback TCP sockets of the simulated front server.
//
// The simulated front is a test tool, not part of the library: it keeps its own
// thin socket layer here instead of borrowing the client's platform sockets,
// which know only the connecting side. Everything binds 127.0.0.1 only.
//
// Thread-safety: a SimSocket may be written by one thread while another thread
// reads it; Close/Shutdown may be called from any thread. A Waker is safe to
// signal from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simfront {

// A self-pipe that wakes a thread blocked in WaitReadable.
class Waker {
  public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    bool Valid() const { return read_fd_ >= 0; }
    void Signal();  // Sticky until Drain.
    void Drain();
    int fd() const { return read_fd_; }

  private:
    int read_fd_ = -1;
    int write_fd_ = -1;
};

// Result of WaitReadable.
enum class WaitResult { kReadable, kTimeout, kWoken, kError };

// Blocks until fd is readable, the waker is signalled or timeout_ms passes.
WaitResult WaitReadable(int fd, const Waker* waker, int timeout_ms);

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
    int fd() const { return fd_; }
    // Accepts one pending connection: the new descriptor, or -1.
    int Accept();

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// One connected stream socket (owns the descriptor).
class SimSocket {
  public:
    explicit SimSocket(int fd);
    ~SimSocket();
    SimSocket(const SimSocket&) = delete;
    SimSocket& operator=(const SimSocket&) = delete;

    int fd() const { return fd_; }
    // Sends all bytes; false when the peer is gone or the send timed out (5 s).
    bool SendAll(const void* data, size_t size);
    // One receive: bytes read, 0 when the peer closed, -1 on error.
    long Receive(void* buf, size_t size);
    // Shuts both directions down so the peer sees the link end now; the
    // descriptor stays valid until destruction, so other threads never use a
    // reused number.
    void Shutdown();

  private:
    int fd_;
};

// Blocks SIGINT and SIGTERM in the calling thread and the threads it starts
// afterwards, so WaitForTerminationSignal can take them.
void BlockTerminationSignals();
// Waits up to timeout_s seconds (0: no limit) for SIGINT or SIGTERM; true when
// one came.
bool WaitForTerminationSignal(int timeout_s);

// Opens a client connection to 127.0.0.1:port (for tests and tools); -1 on failure.
int ConnectLoopback(uint16_t port, int timeout_ms);

}  // namespace simfront
