// Sends datagrams to 127.0.0.1:<port> over one UDP socket of the platform layer. The target is
// always the loopback address. One thread uses an object; not shared.
#ifndef ZV_TOOLS_UDPSEND_LOOPBACK_SENDER_H
#define ZV_TOOLS_UDPSEND_LOOPBACK_SENDER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/platform/net.h"

class LoopbackSender {
  public:
    LoopbackSender() = default;
    ~LoopbackSender();
    LoopbackSender(const LoopbackSender&) = delete;
    LoopbackSender& operator=(const LoopbackSender&) = delete;

    // Creates the socket; false with LastError() on failure.
    bool Open();
    // Sends one datagram to 127.0.0.1:port; false with LastError() on failure.
    bool Send(const uint8_t* data, size_t len, uint16_t port);
    const std::string& LastError() const { return error_; }

  private:
    plat::SocketHandle socket_ = plat::kInvalidSocket;
    std::string error_;
};

#endif  // ZV_TOOLS_UDPSEND_LOOPBACK_SENDER_H
