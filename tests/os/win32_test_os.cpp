// The tests' view of Windows: named locks are named mutexes and leave no file behind; a child
// program runs through CreateProcess. The process's threads and handles are counted in
// win32_test_os_objects.cpp.
#include <stdlib.h>
#include <windows.h>

#include <cstring>
#include <map>

#include "tests/os/child_lines.h"
#include "tests/os/test_os.h"

namespace testos {

std::string NamedLockFile(const std::string& dir, const std::string& name) {
    (void)dir;
    (void)name;
    return std::string();
}

void SetEnv(const char* name, const char* value) {
    // The C runtime's copy of the environment is the one getenv reads.
    _putenv_s(name, value != nullptr ? value : "");
}

std::string ProgramPath() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

namespace {

// One argument as the C runtime's command-line parser reads it back.
std::string Quote(const std::string& a) {
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
    std::string q = "\"";
    size_t slashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        q.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        q += c;
    }
    q.append(slashes * 2, '\\');
    return q + "\"";
}

// This process's environment block with the changes of env.
std::string EnvironmentBlock(const std::vector<std::pair<std::string, const char*>>& env) {
    std::string block;
    char* own = GetEnvironmentStringsA();
    for (const char* p = own; p != nullptr && *p != '\0'; p += std::strlen(p) + 1) {
        const char* eq = std::strchr(p + 1, '=');  // "=C:=..." entries begin with '='
        const std::string name(p, eq != nullptr ? static_cast<size_t>(eq - p) : std::strlen(p));
        bool changed = false;
        for (const auto& e : env) changed = changed || _stricmp(e.first.c_str(), name.c_str()) == 0;
        if (!changed) block.append(p, std::strlen(p) + 1);
    }
    if (own != nullptr) FreeEnvironmentStringsA(own);
    for (const auto& e : env) {
        if (e.second != nullptr) block += e.first + "=" + e.second + '\0';
    }
    return block + '\0';
}

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, const char*>>& env, const std::string& input,
                     const std::string& dir, const std::function<void(size_t)>& onLine) {
    ChildResult r;
    const std::string inPath = dir + "\\child.in", errPath = dir + "\\child.err";
    std::ofstream(inPath, std::ios::binary) << input;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE in =
        CreateFileA(inPath.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr);
    const HANDLE err =
        CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    const bool piped = CreatePipe(&readEnd, &writeEnd, &inherit, 0) != 0;
    if (piped) SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::string cmd = Quote(program);
    for (const std::string& a : args) cmd += " " + Quote(a);
    std::string block = EnvironmentBlock(env);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = writeEnd;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const bool started = in != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE && piped &&
                         CreateProcessA(program.c_str(), &cmd[0], nullptr, nullptr, TRUE, 0, &block[0],
                                        nullptr, &si, &pi) != 0;
    // Only the child holds the pipe's write end now: its end is the output's end.
    for (HANDLE h : {in, err, writeEnd})
        if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (started) {
        std::string pending;
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) != 0 && n > 0) {
            pending.append(buf, n);
            TakeLines(&pending, &r, onLine);
        }
        if (!pending.empty()) r.lines.push_back(pending);
        DWORD code = 0;
        if (WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(pi.hProcess, &code))
            r.code = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    if (readEnd != nullptr) CloseHandle(readEnd);
    r.err = ReadWhole(errPath);
    return r;
}

struct Child {
    PROCESS_INFORMATION pi{};
    HANDLE in = nullptr;   // the write end of the child's standard input
    HANDLE out = nullptr;  // the read end of its standard output
};

Child* ChildStart(const std::string& program, const std::vector<std::string>& args) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) return nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
        CloseHandle(inRead);
        CloseHandle(inWrite);
        return nullptr;
    }
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    std::string cmd = Quote(program);
    for (const std::string& a : args) cmd += " " + Quote(a);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    auto* child = new Child;
    const bool started = CreateProcessA(program.c_str(), &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &si, &child->pi) != 0;
    CloseHandle(inRead);
    CloseHandle(outWrite);
    child->in = inWrite;
    child->out = outRead;
    if (!started) {
        CloseHandle(inWrite);
        CloseHandle(outRead);
        delete child;
        return nullptr;
    }
    return child;
}

bool ChildWriteLine(Child* child, const std::string& text) {
    const std::string line = text + "\n";
    DWORD written = 0;
    return child != nullptr &&
           WriteFile(child->in, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
           written == line.size();
}

bool ChildReadLine(Child* child, std::string* line) {
    line->clear();
    char c;
    DWORD n = 0;
    while (child != nullptr && ReadFile(child->out, &c, 1, &n, nullptr) && n == 1) {
        if (c == '\n') return true;
        if (c != '\r') *line += c;
    }
    return false;
}

void ChildStop(Child* child, int seconds) {
    if (child == nullptr) return;
    CloseHandle(child->in);
    CloseHandle(child->out);
    if (WaitForSingleObject(child->pi.hProcess, static_cast<DWORD>(seconds) * 1000) != WAIT_OBJECT_0) {
        TerminateProcess(child->pi.hProcess, 1);  // a child that does not end must not hang the test
        WaitForSingleObject(child->pi.hProcess, INFINITE);
    }
    CloseHandle(child->pi.hThread);
    CloseHandle(child->pi.hProcess);
    delete child;
}

const char* WhyNotPosix() { return "Windows"; }

}  // namespace testos
