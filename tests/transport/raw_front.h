// A front written out by hand, for what the simulated front cannot script: exact TCP segments, a
// stream as fast as the socket takes it, a close at a chosen byte. One connection; protocol 1256
// with the all-zero key of a session that has no CommKey callback.
//
// Thread-safety: one thread at a time (Serve, then the sends and the close), but for Shutdown, which
// any thread may call while another sends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/platform/net.h"
#include "transport/codec/packet_codec.h"
#include "transport/utils/tcp.h"

namespace qrx_test {

class RawFront {
  public:
    RawFront() {
        EXPECT_TRUE(listen_.Create());
        EXPECT_TRUE(listen_.Listen(0, "127.0.0.1", 4));
        EXPECT_TRUE(listen_.GetSockName(nullptr, &port_));
    }
    std::uint16_t Port() const { return port_; }
    // Accepts, answers CONNECT and the login (fields 1, 2 of the line API core style).
    bool Serve() {
        if (!listen_.Accept(&peer_, nullptr)) return false;
        std::uint32_t seq = 0;
        std::uint8_t type = 0;
        std::string text;
        if (!Read(&seq, &type, &text) || type != 1) return false;
        if (!Send(Packet(129, seq, "CONNECT|Y|20260101|6|"))) return false;
        if (!Read(&seq, &type, &text) || type != 3) return false;
        return Send(Packet(131, seq, "A|00AABBCCDDEE|7|Y|0|"));
    }
    static std::string Packet(std::uint8_t type, std::uint32_t seq, const std::string& text) {
        std::uint8_t key[256] = {};
        std::uint8_t out[16384];
        const int n =
            SQRX_EncodeBuffer(1256, seq, type, key, text.data(), text.size(), nullptr, out, sizeof out);
        return n > 0 ? std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n)) : std::string();
    }
    bool Send(const std::string& bytes) {
        return peer_.SendAll(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    }
    // Ends the link from the front's side (the client reads what was sent, then the end).
    void Close() { peer_.Close(); }
    // Ends a send of another thread at once (the handle stays until Close).
    void Shutdown() { plat::SocketShutdown(peer_.GetHandle()); }

  private:
    bool Read(std::uint32_t* seq, std::uint8_t* type, std::string* text) {
        std::uint8_t buf[16384];
        if (peer_.RecvAll(reinterpret_cast<char*>(buf), 16, 5000) != 16) return false;
        const int body = buf[10] | (buf[11] << 8);
        if (body > 0 && peer_.RecvAll(reinterpret_cast<char*>(buf) + 16, body, 5000) != body) return false;
        std::uint8_t key[256] = {};
        char out[8192];
        int protocol = 0;
        std::uint32_t length = static_cast<std::uint32_t>(16 + body);
        const int r = SQRX_Decode(&protocol, seq, type, key, out, buf, &length);
        if (r < 0) return false;
        text->assign(out, static_cast<std::size_t>(r));
        return true;
    }
    CTcpSocket listen_;
    CTcpSocket peer_;
    std::uint16_t port_ = 0;
};

}  // namespace qrx_test
