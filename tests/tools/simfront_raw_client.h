// A tiny raw client of the simulated front for its own tests: a loopback
// socket and the packet codec, nothing of the client library.
// Thread-safety: one thread per client.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/simfront/line.h"
#include "tools/simfront/packet_codec.h"
#include "tools/simfront/sim_net.h"

namespace simfront_test {

struct RawPacket {
    uint8_t type = 0;
    uint32_t seq = 0;
    std::string text;
};

class RawClient {
  public:
    // seed_text: the text the key seed is folded from ("" = zero seed).
    explicit RawClient(const std::string& seed_text = "") {
        auto seed = simfront::FoldKeySeed(seed_text);
        key_ = seed_text.empty() ? simfront::MakeKey(nullptr) : simfront::MakeKey(seed.data());
        in_.resize(4 * simfront::kMaxPacketBytes);
    }

    bool Connect(uint16_t port) {
        int fd = simfront::ConnectLoopback(port, 3000);
        if (fd < 0) return false;
        sock_ = std::make_unique<simfront::SimSocket>(fd);
        return true;
    }

    bool Send(uint8_t type, uint32_t seq, const std::string& text) {
        std::vector<uint8_t> out(simfront::kMaxPacketBytes);
        int n = simfront::Codec().encode(simfront::kProtocolApi, seq, type, key_.data(), text.data(),
                                         text.size(), out.data(), out.size());
        return n >= 16 && sock_->SendAll(out.data(), static_cast<size_t>(n));
    }

    // Next packet, or false on time-out, link end or a bad packet. Bytes left
    // behind a packet stay for the next call (Pending()).
    bool Receive(RawPacket* p, int timeout_ms = 5000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (len_ > 0) {
                std::vector<char> text(2 * simfront::kMaxPacketBytes);
                int protocol = 0;
                uint32_t length = static_cast<uint32_t>(len_);
                int r = simfront::Codec().decode(&protocol, &p->seq, &p->type, key_.data(), text.data(),
                                                 in_.data(), &length);
                if (r >= 0) {
                    p->text.assign(text.data(), static_cast<size_t>(r));
                    in_.erase(in_.begin(), in_.begin() + length);
                    in_.resize(4 * simfront::kMaxPacketBytes);
                    len_ -= length;
                    last_decode_ = r;
                    return true;
                }
                last_decode_ = r;
                if (r != -1 && r != -2) return false;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) return false;
            if (simfront::WaitReadable(sock_->fd(), nullptr, static_cast<int>(left)) !=
                simfront::WaitResult::kReadable)
                return false;
            long n = sock_->Receive(in_.data() + len_, in_.size() - len_);
            if (n <= 0) {
                closed_ = true;
                return false;
            }
            len_ += static_cast<size_t>(n);
        }
    }

    // Next packet that is no heartbeat (heartbeats are answered).
    bool ReceiveData(RawPacket* p, int timeout_ms = 5000) {
        while (Receive(p, timeout_ms)) {
            if (p->type == simfront::kPacketHeartbeat) {
                Send(simfront::kPacketHeartbeatAnswer, p->seq, "");
                continue;
            }
            return true;
        }
        return false;
    }

    // Sends the CONNECT line and takes its answer.
    bool Handshake(const std::string& user = "u1", const std::string& password = "p1",
                   RawPacket* answer = nullptr) {
        RawPacket p;
        const uint32_t seq = ++seq_;
        if (!Send(
                simfront::kPacketConnect, seq,
                "CONNECT|tester|1.0|ZVINTER.DLL|11|22|0A0B0C0D0E0F|127.0.0.1|" + user + "|" + password + "|"))
            return false;
        if (!Receive(&p)) return false;
        if (answer != nullptr) *answer = p;
        return p.type == simfront::kPacketConnectAnswer && p.seq == seq;
    }

    // Sends one request line and returns the answer text ("" on failure).
    std::string Request(const std::string& line, RawPacket* packet = nullptr) {
        const uint32_t seq = ++seq_;
        if (!Send(simfront::kPacketData, seq, line)) return "";
        RawPacket p;
        if (!ReceiveData(&p)) return "";
        if (packet != nullptr) *packet = p;
        return p.text;
    }

    // Handshake plus a login of user/password; returns the login answer.
    std::string Login(const std::string& user, const std::string& password) {
        if (!Handshake(user, password)) return "";
        return Request("R|0A0B0C0D0E0F|1|6011|9999|other#ZVF|" + user + "|" + password +
                       "|127.0.0.1| |1| | |2.4.60627.0| ");
    }

    // Waits for the server to end the link; packets before the end are skipped.
    bool WaitClosed(int timeout_ms = 5000) {
        RawPacket p;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Receive(&p, timeout_ms)) continue;
            if (closed_) return true;
            if (len_ > 0 && last_decode_ != -1 && last_decode_ != -2) {
                len_ = 0;  // undecodable bytes: skip them
                continue;
            }
            return false;
        }
        return closed_;
    }

    size_t Pending() const { return len_; }
    int LastDecode() const { return last_decode_; }
    uint32_t NextSeq() { return ++seq_; }

  private:
    std::unique_ptr<simfront::SimSocket> sock_;
    simfront::Key key_{};
    std::vector<uint8_t> in_;
    size_t len_ = 0;
    uint32_t seq_ = 100;
    bool closed_ = false;
    int last_decode_ = 0;
};

// Field i (trimmed) of a line.
inline std::string Field(const std::string& line, size_t i) {
    return std::string(simfront::LineView(line).At(i));
}

// Splits NUL-separated lines.
inline std::vector<std::string> SplitNul(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t z = text.find('\0', start);
        out.push_back(text.substr(start, z == std::string::npos ? std::string::npos : z - start));
        if (z == std::string::npos) break;
        start = z + 1;
    }
    return out;
}

}  // namespace simfront_test
