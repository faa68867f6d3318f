// One client connection of the simulated front.
//
// A session owns its socket and a thread that reads it: the CONNECT
// handshake (or plain protocol 0, detected by a first byte 'R'), heartbeats
// both ways, request lines dispatched through the
// handler registry, and continuation requests served from the rows of the
// last answer. Other threads push lines into it (Push) and end it (Drop).
//
// Thread-safety: Push, SendRaw, Drop, Stop and the getters are safe from any
// thread; send_mutex_ serialises every packet on the socket; state_mutex_
// guards the login fields and subscriptions. Handlers run on the session
// thread and may use the handler-side members (pending subscriptions).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <deque>
#include <chrono>

#include "tools/simfront/handshake.h"
#include "tools/simfront/packet_codec.h"
#include "tools/simfront/sim_net.h"

namespace simfront {

struct ServerContext;
class LineView;

// Which instruments a subscription names.
enum class SubKind { kMarketData, kForQuote };

class Session {
  public:
    Session(int id, SocketFd fd, ServerContext& ctx);
    ~Session();  // Stops the thread.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Start();
    // Ends the thread and the link; returns when the thread has ended.
    void Stop();
    // Ends the link now (the peer sees it closed); the thread ends soon after.
    void Drop();

    // Sends one push packet whose text is lines separated by NUL bytes.
    // False when the session is not ready, silent, or the send failed.
    bool Push(std::string_view text);
    // Sends bytes as they are (for faults).
    bool SendRaw(const void* data, size_t size);
    // A push packet with a text of text_bytes (over the codec's limit).
    bool SendOversized(size_t text_bytes);
    // Encodes and sends one packet with this session's key.
    bool SendPacket(uint8_t type, uint32_t seq, std::string_view text);

    int id() const { return id_; }
    bool Alive() const { return alive_.load(); }
    // A non-query login was answered and the client sent its next packet
    // (pushes go only to ready sessions).
    bool Ready() const { return ready_.load(); }
    bool IsQuerySession() const;
    std::string User() const;
    ConnectInfo Connect() const;

    // Subscriptions (instrument indexes of the market; unknown ids are kept by
    // name in unknown lists when the config accepts them).
    void Subscribe(SubKind kind, int index);
    void Unsubscribe(SubKind kind, int index);
    std::vector<int> Subscribed(SubKind kind) const;
    // Copies the subscriptions into out without allocating once out has room.
    void CopySubscribed(SubKind kind, std::vector<int>* out) const;

    // Items of a subscription request collected until its last line
    // (session thread only).
    struct PendingItem {
        std::string market_code;
        std::string id;
        bool for_quote = false;
    };
    std::vector<PendingItem>& PendingSubscription() { return pending_sub_; }

    // Marks the login (session thread; used by the login handler). A real login
    // takes the next number of the server's real logins.
    void SetLoggedIn(const std::string& user, bool query_account);
    // The number of this session's last real login (1 for the server's first), 0
    // before one. Session thread only.
    int LoginNumber() const { return login_number_; }

  private:
    void Run();
    bool HandleBytes();  // false: end the session
    bool HandleConnect(uint32_t seq, const std::string& text);
    bool HandlePacket(uint8_t type, uint32_t seq, const char* text, size_t len);
    bool HandleRequest(uint32_t seq, const std::string& text);
    bool SendAnswer(uint32_t seq, const LineView& req, int function, const std::string& body);
    void OnIdleTick();
    // Start of the client's silence that client_timeout_s measures (session thread).
    std::chrono::steady_clock::time_point SilentSince();
    // Sends under send_mutex_ (held by the caller); a failure ends the link.
    bool SendLocked(const void* data, size_t size);
    // Waits up to ms unless the session is told to stop; false when stopping.
    bool Sleep(int ms);

    const int id_;
    ServerContext& ctx_;
    SimSocket sock_;
    Waker waker_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> dropped_{false};  // Drop() shut the socket down: Run ends at its next wake
    std::atomic<bool> alive_{true};
    std::atomic<bool> ready_{false};
    std::atomic<bool> handshake_done_{false};
    std::atomic<bool> login_answered_{false};
    std::atomic<bool> plain_{false};  // protocol 0: lines as raw bytes

    std::mutex send_mutex_;
    Key send_key_{};                                   // guarded by send_mutex_
    uint32_t protocol_ = kProtocolApi;                 // guarded by send_mutex_
    std::vector<uint8_t> out_;                         // guarded by send_mutex_
    uint32_t heartbeat_seq_ = 1;                       // guarded by send_mutex_
    uint32_t push_seq_ = 0;                            // guarded by send_mutex_
    std::chrono::steady_clock::time_point last_send_;  // guarded by send_mutex_
    // Last packet sent other than the front's own heartbeat; guarded by send_mutex_.
    std::chrono::steady_clock::time_point last_data_send_;

    mutable std::mutex state_mutex_;
    std::string user_;            // guarded by state_mutex_
    bool query_session_ = false;  // guarded by state_mutex_
    ConnectInfo connect_;         // guarded by state_mutex_
    std::vector<int> md_subs_;    // guarded by state_mutex_
    std::vector<int> fq_subs_;    // guarded by state_mutex_

    std::mutex sleep_mutex_;
    std::condition_variable sleep_cv_;

    // Session thread only.
    Key recv_key_{};
    std::vector<uint8_t> in_;
    size_t in_len_ = 0;
    std::vector<char> text_;
    std::deque<std::string> rows_;  // rows of the last answer not fetched yet
    std::vector<PendingItem> pending_sub_;
    int login_number_ = 0;
    std::chrono::steady_clock::time_point last_recv_;
};

}  // namespace simfront
