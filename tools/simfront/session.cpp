// One client connection of the simulated front.
#include "tools/simfront/session.h"

#include <algorithm>
#include <cstring>

#include "tools/simfront/line.h"
#include "tools/simfront/server_context.h"

namespace simfront {

namespace {

// Serves one client connection on a thread of its own. Run reads into in_, HandleBytes cuts out
// whole packets, HandleConnect settles key and protocol, and HandlePacket passes requests to
// HandleRequest, whose answers leave through SendAnswer and SendPacket; a false result on that
// path ends the session. Other threads may push and change subscriptions meanwhile: state_mutex_
// guards the user, the connect data and the subscriptions, send_mutex_ the output buffer and the
// sequence counters. Pushes start only with the first packet after an answered login.
constexpr size_t kInBytes = 2 * kMaxPacketBytes;
// Room for two packets, since HandleConnect can put an answer and a heartbeat into one send.
constexpr size_t kOutBytes = 2 * kMaxPacketBytes;

// The requests that HandleRequest lets through while no user is set.
bool IsLoginFunction(int f) { return f == 6011 || f == 5501 || f == 61; }

}  // namespace

Session::Session(int id, SocketFd fd, ServerContext& ctx)
    : id_(id), ctx_(ctx), sock_(fd), out_(kOutBytes), in_(kInBytes), text_(kMaxPacketBytes + 1) {
    last_send_ = last_data_send_ = last_recv_ = std::chrono::steady_clock::now();
}

Session::~Session() { Stop(); }

void Session::Start() {
    thread_ = std::thread([this] { Run(); });
}

void Session::Stop() {
    // Set first, because each wake-up below only makes the thread look at this flag: the waker
    // ends the wait for input, the condition variable ends Sleep, and the shutdown ends a blocked
    // send or receive.
    stop_ = true;
    waker_.Signal();
    { std::lock_guard<std::mutex> lock(sleep_mutex_); }
    sleep_cv_.notify_all();
    sock_.Shutdown();
    // A thread cannot join itself, so a call from the session's own thread skips the join.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Session::Drop() {
    dropped_ = true;
    sock_.Shutdown();
    waker_.Signal();
}

bool Session::IsQuerySession() const {
    std::lock_guard<std::mutex> lock(state_mutex_);
    return query_session_;
}

std::string Session::User() const {
    std::lock_guard<std::mutex> lock(state_mutex_);
    return user_;
}

ConnectInfo Session::Connect() const {
    std::lock_guard<std::mutex> lock(state_mutex_);
    return connect_;
}

void Session::SetLoggedIn(const std::string& user, bool query_account) {
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        user_ = user;
        query_session_ = query_account;
    }
    // Pushes wait for the client's next packet: the client takes the login
    // answer as the only bytes of its read.
    login_answered_ = !query_account;
    if (query_account) ctx_.recorder.AddEvent(id_, "query-login");
    if (!query_account) login_number_ = ++ctx_.real_logins;
}

void Session::Subscribe(SubKind kind, int index) {
    std::lock_guard<std::mutex> lock(state_mutex_);
    auto& v = kind == SubKind::kMarketData ? md_subs_ : fq_subs_;
    // Kept free of duplicates, so the feed sends one line per instrument and tick.
    if (std::find(v.begin(), v.end(), index) == v.end()) v.push_back(index);
    // This takes the signal's mutex while state_mutex_ is held; code that holds the signal's mutex
    // must therefore not call methods that lock the session state.
    ctx_.subscriptions.Bump();
}

void Session::Unsubscribe(SubKind kind, int index) {
    std::lock_guard<std::mutex> lock(state_mutex_);
    auto& v = kind == SubKind::kMarketData ? md_subs_ : fq_subs_;
    // No Bump here: the signal wakes a feed that has nothing to send, and a removal gives it
    // nothing new.
    v.erase(std::remove(v.begin(), v.end(), index), v.end());
}

std::vector<int> Session::Subscribed(SubKind kind) const {
    std::lock_guard<std::mutex> lock(state_mutex_);
    return kind == SubKind::kMarketData ? md_subs_ : fq_subs_;
}

void Session::CopySubscribed(SubKind kind, std::vector<int>* out) const {
    std::lock_guard<std::mutex> lock(state_mutex_);
    const auto& v = kind == SubKind::kMarketData ? md_subs_ : fq_subs_;
    // Reuses the capacity of out, which the feed passes in again on each tick.
    out->assign(v.begin(), v.end());
}

bool Session::SendPacket(uint8_t type, uint32_t seq, std::string_view text) {
    std::lock_guard<std::mutex> lock(send_mutex_);
    if (plain_) {
        if (type != kPacketDataAnswer) return true;  // heartbeats do not exist on protocol 0
        last_send_ = last_data_send_ = std::chrono::steady_clock::now();
        return SendLocked(text.data(), text.size());
    }
    int n = Codec().encode(protocol_, seq, type, send_key_.data(), text.data(), text.size(), out_.data(),
                           out_.size());
    if (n < 16) return false;
    last_send_ = std::chrono::steady_clock::now();
    // The front's own heartbeat asks for an answer; everything else excuses the client's silence.
    if (type != kPacketHeartbeat) last_data_send_ = last_send_;
    return SendLocked(out_.data(), static_cast<size_t>(n));
}

// The caller holds send_mutex_, so packets from different threads cannot mix on the wire.
bool Session::SendLocked(const void* data, size_t size) {
    if (sock_.SendAll(data, size)) return true;
    // A send that failed or timed out may have left part of a packet behind:
    // the stream cannot be trusted any more.
    sock_.Shutdown();
    return false;
}

bool Session::SendRaw(const void* data, size_t size) {
    std::lock_guard<std::mutex> lock(send_mutex_);
    last_send_ = last_data_send_ = std::chrono::steady_clock::now();
    return SendLocked(data, size);
}

bool Session::SendOversized(size_t text_bytes) {
    std::string text = "B|||15001|";
    text.resize(text_bytes > text.size() ? text_bytes : text.size(), 'x');
    std::lock_guard<std::mutex> lock(send_mutex_);
    std::vector<uint8_t> p = EncodeOversized(protocol_, ++push_seq_, kPacketDataAnswer, send_key_, text);
    last_send_ = last_data_send_ = std::chrono::steady_clock::now();
    return !p.empty() && SendLocked(p.data(), p.size());
}

bool Session::Push(std::string_view text) {
    if (!ready_ || !alive_ || ctx_.faults.Get().silent) return false;
    uint32_t seq;
    {
        std::lock_guard<std::mutex> lock(send_mutex_);
        // Pushes have their own counter, while answers repeat the number of the request. The lock
        // ends with this block because SendPacket takes the same mutex, which is not recursive.
        seq = ++push_seq_;
    }
    return SendPacket(kPacketDataAnswer, seq, text);
}

bool Session::Sleep(int ms) {
    std::unique_lock<std::mutex> lock(sleep_mutex_);
    // True when the full time passed, false when Stop came first, even if it came before the wait
    // began.
    return !sleep_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

void Session::Run() {
    ctx_.recorder.AddEvent(id_, "open");
    while (!stop_) {
        if (ready_ && ctx_.faults.Get().stop_reading) {
            // Nothing is read; the session still sends what it sends on its own.
            if (!Sleep(200)) break;
            OnIdleTick();
            continue;
        }
        WaitResult r = WaitReadable(sock_.fd(), &waker_, 1000);
        if (stop_) break;
        if (r == WaitResult::kWoken) {
            waker_.Drain();
            // After Drop() the socket is shut down; not every system reports a socket shut down
            // at this end as readable, so the flag ends the session.
            if (dropped_) break;
            continue;
        }
        if (r == WaitResult::kError) break;
        if (r == WaitResult::kReadable) {
            long n = sock_.Receive(in_.data() + in_len_, in_.size() - in_len_);
            if (n <= 0) break;
            in_len_ += static_cast<size_t>(n);
            last_recv_ = std::chrono::steady_clock::now();
            if (!HandleBytes()) break;
        }
        auto now = std::chrono::steady_clock::now();
        const ServerConfig& cfg = ctx_.config;
        if (cfg.client_timeout_s > 0 && now - SilentSince() >= std::chrono::seconds(cfg.client_timeout_s)) {
            ctx_.recorder.AddEvent(id_, "client-timeout");
            break;
        }
        OnIdleTick();
    }
    ready_ = false;
    alive_ = false;
    sock_.Shutdown();
    ctx_.recorder.AddEvent(id_, "closed");
}

std::chrono::steady_clock::time_point Session::SilentSince() {
    // A client sends its heartbeat only after seconds without received data, so while the front
    // sends, the client's silence is no sign of a dead link: it counts from the later of the
    // client's last byte and the front's last packet other than its own heartbeat.
    std::lock_guard<std::mutex> lock(send_mutex_);
    return last_data_send_ > last_recv_ ? last_data_send_ : last_recv_;
}

void Session::OnIdleTick() {
    const int idle = ctx_.config.heartbeat_idle_s;
    if (idle <= 0 || !handshake_done_ || plain_ || ctx_.faults.Get().silent) return;
    uint32_t seq;
    {
        std::lock_guard<std::mutex> lock(send_mutex_);
        // Any send restarts the idle time, not just heartbeats. With 5 seconds set and one check
        // per second, a heartbeat can leave up to about a second late.
        if (std::chrono::steady_clock::now() - last_send_ < std::chrono::seconds(idle)) return;
        seq = heartbeat_seq_++;
    }
    SendPacket(kPacketHeartbeat, seq, std::string_view());
}

bool Session::HandleBytes() {
    // Run calls this only after receiving at least one byte, so in_[0] is valid. The first byte of
    // the connection decides between plain lines and encoded packets.
    if (!handshake_done_ && in_[0] == 'R') {
        // Plain protocol 0: no CONNECT, no framing, no heartbeat.
        plain_ = true;
        handshake_done_ = true;
        ctx_.recorder.AddEvent(id_, "plain");
    }
    if (plain_) {
        // Each read of the client is one line.
        std::string line(reinterpret_cast<const char*>(in_.data()), in_len_);
        in_len_ = 0;
        return HandlePacket(kPacketData, 0, line.data(), line.size());
    }
    // One read may bring several packets or part of one; whole ones are handled in order and a
    // remainder stays at the front of in_ for the next read.
    while (in_len_ > 0) {
        if (!handshake_done_) {
            Key key;
            int protocol = 0;
            uint32_t seq = 0;
            std::string text;
            size_t used = 0;
            ConnectDecode d = DecodeConnect(
                in_.data(), in_len_, CandidateKeys(ctx_.config.broker_name, ctx_.config.key_seed_texts), &key,
                &protocol, &seq, &text, &used);
            // An incomplete packet waits for more bytes, unless the buffer is already full and
            // could take none.
            if (d == ConnectDecode::kIncomplete) return in_len_ < in_.size();
            if (d == ConnectDecode::kBad) {
                ctx_.recorder.AddEvent(id_, "bad-connect");
                return false;
            }
            // Only the session thread decodes, so recv_key_ needs no lock; send_key_ and protocol_
            // are also read by pushing threads.
            recv_key_ = key;
            {
                std::lock_guard<std::mutex> lock(send_mutex_);
                send_key_ = key;
                protocol_ = static_cast<uint32_t>(protocol);
            }
            memmove(in_.data(), in_.data() + used, in_len_ - used);
            in_len_ -= used;
            if (!HandleConnect(seq, text)) return false;
            continue;
        }
        int protocol = 0;
        uint32_t seq = 0;
        uint8_t type = 0;
        // Goes in as the bytes available and comes back as the bytes consumed.
        uint32_t length = static_cast<uint32_t>(in_len_);
        int r = Codec().decode(&protocol, &seq, &type, recv_key_.data(), text_.data(), in_.data(), &length);
        if (r == -1 || r == -2) return in_len_ < in_.size();
        // A length of 0 would repeat this loop forever, and one above in_len_ would make the
        // subtraction below wrap around.
        if (r < 0 || length == 0 || length > in_len_) {
            ctx_.recorder.AddEvent(id_, "bad-packet");
            return false;
        }
        memmove(in_.data(), in_.data() + length, in_len_ - length);
        in_len_ -= length;
        if (!HandlePacket(type, seq, text_.data(), static_cast<size_t>(r))) return false;
    }
    return true;
}

bool Session::HandleConnect(uint32_t seq, const std::string& text) {
    ctx_.recorder.Add(id_, kPacketConnect, 0, text);
    ConnectInfo info;
    ParseConnectLine(text, &info);
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        connect_ = info;
    }
    Faults f = ctx_.faults.Get();
    // Comes after the recording, so the CONNECT line is on record even when the connection is
    // dropped.
    if (f.drop_on_connect) return false;
    if (f.silent) {
        // Later bytes must be decoded as ordinary packets although no answer went out; no
        // "handshake" event is recorded in this case.
        handshake_done_ = true;
        return true;
    }
    const std::string answer = ConnectAnswerText(id_);
    // The refusal is an answer numbered one too high: a CONNECT with sequence 7 is answered with
    // 8.
    const uint32_t answer_seq = f.refuse_handshake ? seq + 1 : seq;
    bool ok;
    if (f.glue_after_connect) {
        // The answer and a heartbeat packet in one send: a careful client refuses it.
        std::lock_guard<std::mutex> lock(send_mutex_);
        int n = Codec().encode(protocol_, answer_seq, kPacketConnectAnswer, send_key_.data(), answer.data(),
                               answer.size(), out_.data(), out_.size());
        int m = n >= 16 ? Codec().encode(protocol_, heartbeat_seq_++, kPacketHeartbeat, send_key_.data(), "",
                                         0, out_.data() + n, out_.size() - n)
                        : -1;
        ok = m >= 16 && SendLocked(out_.data(), static_cast<size_t>(n + m));
        last_send_ = std::chrono::steady_clock::now();
    } else {
        ok = SendPacket(kPacketConnectAnswer, answer_seq, answer);
    }
    handshake_done_ = true;
    ctx_.recorder.AddEvent(id_, "handshake");
    return ok;
}

bool Session::HandlePacket(uint8_t type, uint32_t seq, const char* text, size_t len) {
    // Any packet after the login answer, a heartbeat included, shows that the client has finished
    // that read, so pushes may start.
    if (login_answered_ && !ready_) {
        ready_ = true;
        ctx_.recorder.AddEvent(id_, "login");
    }
    switch (type) {
        case kPacketHeartbeat:
            ctx_.recorder.AddEvent(id_, "heartbeat");
            if (!ctx_.faults.Get().silent) SendPacket(kPacketHeartbeatAnswer, seq, std::string_view());
            return true;
        case kPacketHeartbeatAnswer: {
            uint32_t last;
            {
                std::lock_guard<std::mutex> lock(send_mutex_);
                // The counter already points past the last heartbeat sent: after number 4 it
                // stands at 5, and 4 is the answer expected.
                last = heartbeat_seq_ - 1;
            }
            ctx_.recorder.AddEvent(id_, seq == last ? "heartbeat-answer" : "heartbeat-answer-wrong");
            return true;
        }
        case kPacketData:
            return HandleRequest(seq, std::string(text, len));
        default:
            ctx_.recorder.AddEvent(id_, "bad-type");
            return false;
    }
}

bool Session::HandleRequest(uint32_t seq, const std::string& text) {
    LineView v(text);
    const int function = static_cast<int>(v.Int(3));
    ctx_.recorder.Add(id_, kPacketData, function, text);
    if (ctx_.faults.Get().silent) return true;
    // Function 0 fetches the next row left by the previous answer: with three rows stored, three
    // such requests get one each and the fourth gets the "N" line.
    if (function == 0) {
        std::string body = "N|-1|没有待取的应答行|";
        if (!rows_.empty()) {
            body = std::move(rows_.front());
            rows_.pop_front();
        }
        return SendAnswer(seq, v, function, body);
    }
    // Any other request discards the rows not fetched yet, so rows of two answers never mix.
    rows_.clear();
    bool logged_in;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        logged_in = !user_.empty();
    }
    if (!logged_in && !IsLoginFunction(function)) return SendAnswer(seq, v, function, "N|-1|请先登录|");
    Handler h = ctx_.handlers.Get(function);
    Answer a;
    if (!h) {
        a = No(-1, "不支持的功能号" + std::to_string(function));
    } else {
        // A failing handler (a test's own, or memory) must not end the session thread.
        try {
            a = h(Request{text, v, function, *this, ctx_});
        } catch (...) {
            ctx_.recorder.AddEvent(id_, "handler-failed");
            a = No(-1, "服务器内部错误");
        }
    }
    // An empty head means that nothing is sent; the session goes on unless the handler asked to
    // close it.
    if (a.head.empty()) return !a.close_after;
    rows_.assign(std::make_move_iterator(a.rows.begin()), std::make_move_iterator(a.rows.end()));
    bool ok = SendAnswer(seq, v, function, a.head);
    // Checked after sending, so the client is sent this answer before the connection ends.
    if (a.close_after || ctx_.faults.TakeDropAfter(function)) return false;
    return ok;
}

bool Session::SendAnswer(uint32_t seq, const LineView& req, int function, const std::string& body) {
    Faults f = ctx_.faults.Get();
    // A delay_function of 0 delays every answer. The wait blocks this session's reading, while
    // pushes from the feed thread can still go out.
    if (f.answer_delay_ms > 0 && (f.delay_function == 0 || f.delay_function == function)) {
        if (!Sleep(f.answer_delay_ms)) return false;
    }
    // Fields 1 and 2 of the request are repeated in the answer so the client can match the two;
    // the wildcard fault puts a fixed pair there instead.
    std::string head = "A|";
    head += f.wildcard_pair ? std::string_view("1919750603503") : req.Raw(1);
    head += '|';
    std::string line = head;
    line += f.wildcard_pair ? std::string_view("00") : req.Raw(2);
    line += '|';
    line += body;
    WrongSequence mode = ctx_.faults.TakeWrongSequence();
    if (mode != WrongSequence::kOff) {
        std::string wrong = head;
        // The wrong line carries the request's field 2 with a 9 appended, so 12 becomes 129. The
        // right line follows it, except in the mode that sends the wrong one alone.
        wrong += req.At(2);
        wrong += "9|";
        wrong += body;
        if (!SendPacket(kPacketDataAnswer, seq, wrong)) return false;
        if (mode == WrongSequence::kWrongOnly) return true;
    }
    // This fault alters only the packet's number, 5 becoming 1005; the text still matches the
    // request.
    return SendPacket(kPacketDataAnswer, f.wrong_packet_seq ? seq + 1000 : seq, line);
}

}  // namespace simfront
