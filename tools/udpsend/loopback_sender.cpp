/*
 * Sends datagrams to the loopback address through one UDP socket, which Open must create before
 * Send is used and the destructor closes.
 */
#include "tools/udpsend/loopback_sender.h"

LoopbackSender::~LoopbackSender() {
    if (socket_ != plat::kInvalidSocket) plat::SocketClose(socket_);
}

bool LoopbackSender::Open() {
    plat::NetStartup();
    socket_ = plat::SocketCreateUdp();
    if (socket_ == plat::kInvalidSocket) {
        error_ = "socket creation failed, error " + std::to_string(plat::NetLastError());
        return false;
    }
    return true;
}

bool LoopbackSender::Send(const uint8_t* data, size_t len, uint16_t port) {
    uint32_t loopback = 0;
    plat::ParseIPv4("127.0.0.1", &loopback);
    // A count other than len is treated as a failed send.
    if (plat::SocketSendTo(socket_, data, len, plat::SockAddrV4{loopback, port}) != static_cast<long>(len)) {
        error_ = "sendto failed, error " + std::to_string(plat::NetLastError());
        return false;
    }
    return true;
}
