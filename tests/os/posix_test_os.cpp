// The tests' view of a POSIX system: named locks are files "/tmp/zvlock-<euid>/<name>.lock";
// a child program runs through fork and execv.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/os/child_lines.h"
#include "tests/os/test_os.h"

namespace testos {

std::string NamedLockFile(const std::string& name) {
    return "/tmp/zvlock-" + std::to_string(geteuid()) + "/" + name + ".lock";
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

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, const char*>>& env, const std::string& input,
                     const std::string& dir, const std::function<void(size_t)>& onLine) {
    ChildResult r;
    const std::string inPath = dir + "/child.in", errPath = dir + "/child.err";
    std::ofstream(inPath, std::ios::binary) << input;
    int out[2];
    if (pipe(out) != 0) return r;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(&a[0]);
    cargv.push_back(nullptr);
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
        execv(program.c_str(), cargv.data());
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

const char* WhyNotPosix() { return nullptr; }

}  // namespace testos
