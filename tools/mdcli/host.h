// The two services mdcli takes from the library's own sources besides the public interface: the
// GBK -> UTF-8 conversion of the library's texts and the wait for a stop request (Ctrl-C). Their
// symbols are hidden in the shared library, so host.cpp compiles them into mdcli; it is the one
// file of mdcli that sees the library's internal headers (the build gives mdcli's other sources
// the public include path alone).
//
// Thread-safety: a CUtf8Text belongs to one thread at a time; the stop functions are those of the
// platform (StopCatch once, before threads start; StopWake from any thread).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class CGbkToUtf8;

class CUtf8Text {
  public:
    CUtf8Text();
    ~CUtf8Text();
    CUtf8Text(const CUtf8Text&) = delete;
    CUtf8Text& operator=(const CUtf8Text&) = delete;

    // Appends the UTF-8 form of the first n bytes of text, stopping at a NUL, to out.
    void Append(const char* text, size_t n, std::string* out);
    // The UTF-8 form of a NUL-terminated text (empty for null).
    std::string Convert(const char* text);

  private:
    std::unique_ptr<CGbkToUtf8> gbk_;  // never null
};

namespace mdcli {
// From now on the console's requests to stop (Ctrl+C; SIGINT and SIGTERM on POSIX) end StopWait
// instead of the process.
void StopCatch();
// Ends a StopWait at once.
void StopWake();
// Waits up to timeoutS seconds (0: no limit): 1 a stop was requested, 2 StopWake was called,
// 0 the time is up.
int StopWait(int timeoutS);
}  // namespace mdcli
