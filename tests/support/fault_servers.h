// Test servers on 127.0.0.1 that misbehave at the connection itself:
//  - CDroppingServer: a listening socket with a backlog of 0 that never accepts, its queue filled
//    by a few connects of its own, so that further connection attempts get no answer and time
//    out (the kernel drops their SYNs while the accept queue is full);
//  - CSilentServer: accepts every connection and holds it open without ever sending a byte.
//
// Thread-safety: Start and the destructor on the test's thread; CSilentServer's accept thread
// owns the accepted sockets until the destructor joins it.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "support/platform/net.h"

namespace faultsrv {

// A bound listener on 127.0.0.1 with an ephemeral port; kInvalidSocket on failure.
inline plat::SocketHandle Listen(int backlog, std::uint16_t* port) {
    plat::SocketHandle s = plat::SocketCreateTcp();
    if (s == plat::kInvalidSocket) return s;
    plat::SockAddrV4 addr{0, 0};
    plat::SockAddrV4 bound{0, 0};
    if (!plat::ParseIPv4("127.0.0.1", &addr.ip) || !plat::SocketBind(s, addr) ||
        !plat::SocketListen(s, backlog) || !plat::SocketLocalName(s, &bound)) {
        plat::SocketClose(s);
        return plat::kInvalidSocket;
    }
    *port = bound.port;
    return s;
}

class CDroppingServer {
  public:
    CDroppingServer() = default;
    CDroppingServer(const CDroppingServer&) = delete;
    CDroppingServer& operator=(const CDroppingServer&) = delete;
    ~CDroppingServer() {
        for (plat::SocketHandle s : fillers_) plat::SocketClose(s);
        if (listener_ != plat::kInvalidSocket) plat::SocketClose(listener_);
    }
    // True once a connect of its own has been seen to time out (300 ms), so that the next
    // connection attempts are dropped too; false when the system answers them (the test then
    // cannot show a dropped connect).
    bool Start() {
        listener_ = Listen(0, &port_);
        if (listener_ == plat::kInvalidSocket) return false;
        plat::SockAddrV4 to{0, port_};
        plat::ParseIPv4("127.0.0.1", &to.ip);
        for (int i = 0; i < 8; ++i) {
            plat::SocketHandle c = plat::SocketCreateTcp();
            if (c == plat::kInvalidSocket) return false;
            fillers_.push_back(c);
            if (plat::SocketConnect(c, to, 300) == plat::kWsaTimedOut) return true;
        }
        return false;
    }
    std::uint16_t Port() const { return port_; }

  private:
    plat::SocketHandle listener_ = plat::kInvalidSocket;
    std::uint16_t port_ = 0;
    std::vector<plat::SocketHandle> fillers_;
};

class CSilentServer {
  public:
    CSilentServer() = default;
    CSilentServer(const CSilentServer&) = delete;
    CSilentServer& operator=(const CSilentServer&) = delete;
    ~CSilentServer() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        for (plat::SocketHandle s : held_) plat::SocketClose(s);
        if (listener_ != plat::kInvalidSocket) plat::SocketClose(listener_);
    }
    bool Start() {
        listener_ = Listen(16, &port_);
        if (listener_ == plat::kInvalidSocket) return false;
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                if (plat::SocketWait(listener_, false, 100) <= 0) continue;
                plat::SocketHandle c = plat::SocketAccept(listener_, nullptr);
                if (c != plat::kInvalidSocket) {
                    held_.push_back(c);
                    accepted_.fetch_add(1);
                }
            }
        });
        return true;
    }
    std::uint16_t Port() const { return port_; }
    int Accepted() const { return accepted_.load(); }

  private:
    plat::SocketHandle listener_ = plat::kInvalidSocket;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::vector<plat::SocketHandle> held_;  // accept thread until joined
    std::thread thread_;
};

}  // namespace faultsrv
