// The simulated front server: listener, sessions and test-facing controls.
#include "tools/simfront/sim_front.h"

#include <algorithm>

namespace simfront {

// Runs a loopback TCP front that tests steer from outside. Start opens the listener and launches
// one accept thread, which turns each connection into a Session with its own thread and adds it to
// sessions_. Pushes, faults and counts work on a copy of that list, so sockets are used and
// threads joined without sessions_mutex_ held. listener_mutex_ and sessions_mutex_ are never held
// together here. Stop ends the feed, the accept thread and the sessions, in that order.
SimFront::SimFront() : SimFront(ServerConfig{}) {}

SimFront::SimFront(const ServerConfig& config)
    : feed_(ctx_, [this](std::vector<std::shared_ptr<Session>>* out) {
          std::lock_guard<std::mutex> lock(sessions_mutex_);
          // Copying the shared_ptrs keeps each session alive for the feed after the lock is
          // released, even if Reap or Stop removes it meanwhile.
          out->assign(sessions_.begin(), sessions_.end());
      }) {
    ctx_.config = config;
    ctx_.market.LoadDefault();
    RegisterLoginHandlers(ctx_.handlers);
    RegisterSyncHandlers(ctx_.handlers);
    RegisterSubscribeHandlers(ctx_.handlers);
}

// Sessions hold a reference to ctx_, so their threads must end before the members are destroyed.
SimFront::~SimFront() { Stop(); }

bool SimFront::Start() {
    // Assigning to accept_thread_ while it is still joinable would terminate the process, so an
    // earlier run is ended first.
    Stop();
    {
        std::lock_guard<std::mutex> lock(listener_mutex_);
        if (!listener_.Open(ctx_.config.port)) return false;
        // Keeps the port really bound (Config().port may be 0), so that RefuseConnections can
        // reopen the same one.
        port_ = listener_.Port();
        refuse_ = false;
    }
    // Stop leaves the waker signalled; stop_ must also be false before the thread starts, or
    // AcceptLoop would exit at once.
    waker_.Drain();
    stop_ = false;
    accept_thread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void SimFront::Stop() {
    feed_.Stop();
    stop_ = true;
    {
        // Taking the mutex after setting stop_ means the accept thread either sees the flag or is
        // already waiting when notified, so the wakeup is not lost.
        std::lock_guard<std::mutex> lock(listener_mutex_);
        listener_.Close();
    }
    listener_cv_.notify_all();
    waker_.Signal();
    // Joined before the list is emptied, so no session can be added after the swap.
    if (accept_thread_.joinable()) accept_thread_.join();
    std::vector<std::shared_ptr<Session>> all;
    {
        std::lock_guard<std::mutex> lock(sessions_mutex_);
        all.swap(sessions_);
    }
    for (auto& s : all) s->Stop();
}

void SimFront::AcceptLoop() {
    while (!stop_) {
        SocketFd fd = plat::kInvalidSocket;
        {
            std::unique_lock<std::mutex> lock(listener_mutex_);
            listener_cv_.wait(lock, [this] { return stop_.load() || listener_.IsOpen(); });
            if (stop_) break;
            fd = listener_.fd();
        }
        // Waits without the lock, so Stop and RefuseConnections can close the listener meanwhile;
        // their signal sends the loop back to check stop_ and the listener again.
        WaitResult r = WaitReadable(fd, &waker_, -1);
        if (r == WaitResult::kWoken) {
            waker_.Drain();
            continue;
        }
        if (r != WaitResult::kReadable) continue;
        SocketFd conn = plat::kInvalidSocket;
        {
            std::lock_guard<std::mutex> lock(listener_mutex_);
            // The listener may have been closed or reopened since the wait began, so the
            // descriptor is compared again under the lock.
            if (listener_.IsOpen() && listener_.fd() == fd) conn = listener_.Accept();
        }
        if (conn < 0) continue;
        Reap();
        std::shared_ptr<Session> s;
        {
            std::lock_guard<std::mutex> lock(sessions_mutex_);
            s = std::make_shared<Session>(next_session_id_++, conn, ctx_);
            sessions_.push_back(s);
        }
        s->Start();
    }
}

void SimFront::Reap() {
    std::vector<std::shared_ptr<Session>> dead;
    {
        std::lock_guard<std::mutex> lock(sessions_mutex_);
        // Live sessions keep their order at the front: with 1 dead, 2 live and 3 dead, sessions_
        // keeps 2 and dead takes 1 and 3.
        auto it = std::stable_partition(sessions_.begin(), sessions_.end(),
                                        [](const std::shared_ptr<Session>& s) { return s->Alive(); });
        dead.assign(std::make_move_iterator(it), std::make_move_iterator(sessions_.end()));
        sessions_.erase(it, sessions_.end());
    }
    // Joined outside the lock; their threads have ended already.
    for (auto& s : dead) s->Stop();
}

std::vector<std::shared_ptr<Session>> SimFront::Sessions() {
    std::lock_guard<std::mutex> lock(sessions_mutex_);
    return sessions_;
}

// Counts a session only when f returns true, so a ready session whose send failed is left out.
template <class F>
int SimFront::ForEachReady(F f) {
    int n = 0;
    for (auto& s : Sessions())
        if (s->Ready() && f(*s)) ++n;
    return n;
}

int SimFront::PushText(std::string_view text) {
    return ForEachReady([&](Session& s) { return s.Push(text); });
}

int SimFront::PushLine(const std::string& line) { return PushText(line); }

int SimFront::PushLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        // NUL goes between lines only: "a" and "b" become three bytes, with no trailing separator.
        if (i > 0) text += '\0';
        text += lines[i];
    }
    return PushText(text);
}

int SimFront::PushCloseLink() { return PushText("B|||15007|"); }

std::string SimFront::NoticeLine(int field8, int field13, const std::string& field15,
                                 const std::string& field17) {
    LineBuilder b;
    b.Set(0, "B").Set(3, "15006");
    b.Set(8, std::to_string(field8)).Set(13, std::to_string(field13));
    b.Set(15, field15).Set(17, field17);
    return b.Build();
}

std::string SimFront::MarketDataLine(const std::string& instrument) {
    int idx = ctx_.market.Find(instrument);
    if (idx < 0) return "";
    std::string buf(kMaxPushText, '\0');
    // Formats in place, then cuts the buffer to the length FormatDepthLine returned.
    buf.resize(ctx_.market.FormatDepthLine(idx, buf.data(), buf.size()));
    return buf;
}

// The listener stays open, so clients can reconnect; dropped sessions stay listed until the next
// accepted connection or Stop.
void SimFront::DropLinks() {
    for (auto& s : Sessions()) s->Drop();
}

bool SimFront::RefuseConnections(bool refuse) {
    bool ok = true;
    {
        std::lock_guard<std::mutex> lock(listener_mutex_);
        refuse_ = refuse;
        if (refuse) {
            listener_.Close();
        } else if (!listener_.IsOpen() && !stop_) {
            // A failed reopen leaves the accept thread waiting on listener_cv_, so the call can be
            // repeated.
            ok = listener_.Open(port_);
        }
    }
    listener_cv_.notify_all();
    waker_.Signal();
    return ok;
}

int SimFront::SendOverlongPacket(size_t text_bytes) {
    return ForEachReady([&](Session& s) { return s.SendOversized(text_bytes); });
}

int SimFront::SendGarbage(size_t bytes) {
    std::string junk(bytes, '\xA5');
    return ForEachReady([&](Session& s) { return s.SendRaw(junk.data(), junk.size()); });
}

size_t SimFront::SessionCount() {
    size_t n = 0;
    for (auto& s : Sessions())
        if (s->Alive()) ++n;
    return n;
}

size_t SimFront::ReadyCount() {
    size_t n = 0;
    for (auto& s : Sessions())
        if (s->Ready()) ++n;
    return n;
}

std::vector<std::string> SimFront::SubscribedIds(SubKind kind) {
    // One flag per market index merges duplicates: sessions holding {5, 2} and {2} give the ids of
    // 2, then 5. Every subscribed index must be below the instrument count.
    std::vector<bool> on(ctx_.market.Instruments().size(), false);
    for (auto& s : Sessions())
        if (s->Ready())
            for (int idx : s->Subscribed(kind)) on[static_cast<size_t>(idx)] = true;
    std::vector<std::string> ids;
    for (size_t i = 0; i < on.size(); ++i)
        if (on[i]) ids.push_back(ctx_.market.Instruments()[i].id);
    return ids;
}

}  // namespace simfront
