// The tests' view of a POSIX system: named locks are files "<dir>/<name>.lock"; a child program
// runs through fork and execv; threads and descriptors are counted in /proc.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "tests/os/child_lines.h"
#include "tests/os/kinds_text.h"
#include "tests/os/test_os.h"

namespace testos {

std::string NamedLockFile(const std::string& dir, const std::string& name) {
    return dir + "/" + name + ".lock";
}

void SetEnv(const char* name, const char* value) {
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}

std::string ProgramPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

namespace {

// A program and its arguments as execv takes them (valid while the object lives).
class ExecArgs {
  public:
    ExecArgs(const std::string& program, const std::vector<std::string>& args) : strings_{program} {
        strings_.insert(strings_.end(), args.begin(), args.end());
        for (std::string& a : strings_) pointers_.push_back(&a[0]);
        pointers_.push_back(nullptr);
    }
    char* const* Get() { return pointers_.data(); }

  private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, const char*>>& env, const std::string& input,
                     const std::string& dir, const std::function<void(size_t)>& onLine) {
    ChildResult r;
    const std::string inPath = dir + "/child.in", errPath = dir + "/child.err";
    std::ofstream(inPath, std::ios::binary) << input;
    int out[2];
    if (pipe(out) != 0) return r;
    ExecArgs argv(program, args);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(inPath.c_str(), O_RDONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err, 2);
        close(out[0]);
        for (const auto& e : env) {
            if (e.second == nullptr) {
                unsetenv(e.first.c_str());
            } else {
                setenv(e.first.c_str(), e.second, 1);
            }
        }
        execv(program.c_str(), argv.Get());
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return r;
    }
    std::string pending;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
        TakeLines(&pending, &r, onLine);
    }
    close(out[0]);
    if (!pending.empty()) r.lines.push_back(pending);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadWhole(errPath);
    return r;
}

struct Child {
    pid_t pid = -1;
    int in = -1;   // the child's standard input
    int out = -1;  // its standard output
};

Child* ChildStart(const std::string& program, const std::vector<std::string>& args) {
    int down[2], up[2];
    if (pipe(down) != 0) return nullptr;
    if (pipe(up) != 0) {
        close(down[0]);
        close(down[1]);
        return nullptr;
    }
    ExecArgs argv(program, args);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(down[0], 0);
        dup2(up[1], 1);
        close(down[1]);
        close(up[0]);
        execv(program.c_str(), argv.Get());
        _exit(127);
    }
    close(down[0]);
    close(up[1]);
    if (pid < 0) {
        close(down[1]);
        close(up[0]);
        return nullptr;
    }
    return new Child{pid, down[1], up[0]};
}

bool ChildWriteLine(Child* child, const std::string& text) {
    const std::string line = text + "\n";
    return child != nullptr &&
           write(child->in, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

bool ChildReadLine(Child* child, std::string* line) {
    line->clear();
    char c;
    for (;;) {
        const ssize_t n = child != nullptr ? read(child->out, &c, 1) : 0;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (c == '\n') return true;
        if (c != '\r') *line += c;
    }
}

void ChildStop(Child* child, int seconds) {
    if (child == nullptr) return;
    close(child->in);
    close(child->out);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(child->pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            kill(child->pid, SIGKILL);  // a child that does not end must not hang the test
            (void)waitpid(child->pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // no signal to wait for
    }
    delete child;
}

namespace {

// Entries of a /proc directory (threads in /proc/self/task, descriptors in /proc/self/fd).
int CountEntries(const char* dir) {
    std::error_code ec;
    int n = 0;
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

}  // namespace

// Under ThreadSanitizer its runtime starts a thread of its own at some moment (it carries the
// main thread's name, which no library thread has), so there the count is the main thread plus
// the threads named otherwise.
int ThreadCount() {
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
int HandleCount() { return CountEntries("/proc/self/fd"); }
int SyncHandleCount() { return 0; }

std::string ThreadsText() {
    std::map<std::string, int> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        std::getline(comm, name);
        ++names[name];
    }
    return KindsText(names);
}

std::string HandlesText() {
    std::map<std::string, int> kinds;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string target = std::filesystem::read_symlink(it->path(), ec).string();
        if (target.rfind("socket:", 0) == 0) target = "socket";
        ++kinds[target];
    }
    return KindsText(kinds);
}

const char* WhyNotPosix() { return nullptr; }

}  // namespace testos
