// Test helper: a simulated front in a child process, driven through a pipe, so that the test
// process holds only the library's threads and descriptors and its counts in /proc/self can be
// compared before and after a long run. The child serves one front (full synchronisation, a
// moving market) and obeys one-line commands:
//   "drop"          close every session's link now
//   "after <f>"     close the link right after the next answer to function f
//   "refuse 1|0"    refuse connections / accept them again
//   "silent 1|0"    answer nothing, push nothing / normal service
//   "noconnect 1|0" close links instead of answering CONNECT / answer again
//   "badlogin <n>"  refuse the next n logins (code 1001)
//   "reset"         no faults
//   "sessions"      live sessions (reply "ok <n>")
// Each command is answered "ok ..." ("error" for an unknown one). The child ends when the pipe
// closes, which also happens when the test process dies.
//
// Thread-safety: one thread drives a CFrontProcess at a time.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "tools/simfront/sim_front.h"

namespace soaktest {

// Entries of a /proc directory (threads in /proc/self/task, descriptors in /proc/self/fd).
inline int CountEntries(const char* dir) {
    std::error_code ec;
    int n = 0;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

// Threads of the process. Under ThreadSanitizer its runtime starts a thread of its own at some
// moment (it carries the main thread's name, which no library thread has), so there the count is
// the main thread plus the threads named otherwise.
inline int ThreadCount() {
#if defined(__SANITIZE_THREAD__)
    std::string mainName;
    std::ifstream("/proc/self/comm") >> mainName;
    int n = 1;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name;
        std::ifstream(it->path() / "comm") >> name;
        if (name != mainName) ++n;
    }
    return n;
#else
    return CountEntries("/proc/self/task");
#endif
}
// The descriptor of the directory iteration itself is counted as well, the same in every call.
inline int DescriptorCount() { return CountEntries("/proc/self/fd"); }

// "name x count, ..." of the process's threads, for failure messages.
inline std::string ThreadNames() {
    std::map<std::string, int> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        std::getline(comm, name);
        ++names[name];
    }
    std::string out;
    for (const auto& [name, n] : names) out += name + " x" + std::to_string(n) + ", ";
    return out;
}

// "target, ..." of the process's descriptors, for failure messages.
inline std::string DescriptorTargets() {
    std::map<std::string, int> kinds;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string target = std::filesystem::read_symlink(it->path(), ec).string();
        if (target.rfind("socket:", 0) == 0) target = "socket";
        ++kinds[target];
    }
    std::string out;
    for (const auto& [kind, n] : kinds) out += kind + " x" + std::to_string(n) + ", ";
    return out;
}

class CFrontProcess {
  public:
    CFrontProcess() = default;
    ~CFrontProcess() { Stop(); }
    CFrontProcess(const CFrontProcess&) = delete;
    CFrontProcess& operator=(const CFrontProcess&) = delete;

    // Forks the child and waits for its port. false when the child could not start.
    bool Start(double feedRateHz) {
        int down[2], up[2];
        if (pipe(down) != 0) return false;
        if (pipe(up) != 0) {
            close(down[0]);
            close(down[1]);
            return false;
        }
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            close(down[1]);
            close(up[0]);
            ServeChild(down[0], up[1], feedRateHz);  // never returns
        }
        close(down[0]);
        close(up[1]);
        toChild_ = down[1];
        fromChild_ = up[0];
        std::string reply;
        if (!ReadLine(&reply) || reply.rfind("PORT ", 0) != 0) return false;
        port_ = std::atoi(reply.c_str() + 5);
        return port_ > 0;
    }

    // Sends one command; the child's reply, "" when the child is gone.
    std::string Command(const std::string& command) {
        if (toChild_ < 0) return "";
        const std::string line = command + "\n";
        if (write(toChild_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
        std::string reply;
        return ReadLine(&reply) ? reply : "";
    }

    int Port() const { return port_; }

    // Closes the pipe (the child stops its front and ends) and reaps the child.
    void Stop() {
        if (toChild_ >= 0) close(toChild_);
        if (fromChild_ >= 0) close(fromChild_);
        toChild_ = fromChild_ = -1;
        if (pid_ > 0) {
            int status = 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (waitpid(pid_, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() >= end) {
                    kill(pid_, SIGKILL);  // a front that does not stop must not hang the test
                    (void)waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));  // no signal to wait for
            }
            pid_ = -1;
        }
    }

  private:
    bool ReadLine(std::string* out) {
        out->clear();
        char c;
        for (;;) {
            const ssize_t n = read(fromChild_, &c, 1);
            if (n <= 0) return false;
            if (c == '\n') return true;
            *out += c;
        }
    }

    [[noreturn]] static void ServeChild(int in, int out, double feedRateHz) {
        auto reply = [out](const std::string& text) {
            const std::string line = text + "\n";
            (void)!write(out, line.data(), line.size());
        };
        {
            simfront::SimFront front;
            front.Config().front_query_ok = false;  // the full synchronisation on every login
            if (!front.Start()) {
                reply("FAILED");
                _exit(1);
            }
            simfront::FeedOptions feed;
            feed.rate_hz = feedRateHz;
            front.StartFeed(feed);
            reply("PORT " + std::to_string(front.Port()));
            std::string command;
            char c;
            while (read(in, &c, 1) == 1) {
                if (c != '\n') {
                    command += c;
                    continue;
                }
                if (command == "drop") {
                    front.DropLinks();
                    reply("ok");
                } else if (command.rfind("after ", 0) == 0) {
                    front.Faults().DropAfterFunction(std::atoi(command.c_str() + 6));
                    reply("ok");
                } else if (command == "refuse 1" || command == "refuse 0") {
                    reply(front.RefuseConnections(command == "refuse 1") ? "ok" : "error");
                } else if (command == "silent 1" || command == "silent 0") {
                    front.Faults().SetSilent(command == "silent 1");
                    reply("ok");
                } else if (command == "noconnect 1" || command == "noconnect 0") {
                    front.Faults().SetDropOnConnect(command == "noconnect 1");
                    reply("ok");
                } else if (command.rfind("badlogin ", 0) == 0) {
                    front.Faults().RefuseLogins(std::atoi(command.c_str() + 9), 1001, "soak: login refused");
                    reply("ok");
                } else if (command == "reset") {
                    front.Faults().Reset();
                    reply("ok");
                } else if (command == "sessions") {
                    reply("ok " + std::to_string(front.SessionCount()));
                } else {
                    reply("error");
                }
                command.clear();
            }
            front.Stop();  // joins every thread of the front (the parent kills a child that hangs)
        }
        _exit(0);  // no test framework, no exit handlers of the parent's copy
    }

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    int port_ = 0;
};

}  // namespace soaktest
