// CGbkToUtf8: GBK -> UTF-8 conversion over the platform's converter (plat::AppendGbkAsUtf8), for
// the texts the library keeps in GBK (log readers, tools that print records). A byte sequence that
// is no GBK character becomes '?'.
//
// Thread-safety: an object belongs to one thread at a time. It depends on nothing else in the
// library but the platform's GBK file, so a tool that links only the public library may compile
// gbk_utf8.cpp and that file into itself.
#pragma once

#include <cstddef>
#include <string>

class CGbkToUtf8 {
  public:
    CGbkToUtf8();
    ~CGbkToUtf8();
    CGbkToUtf8(const CGbkToUtf8&) = delete;
    CGbkToUtf8& operator=(const CGbkToUtf8&) = delete;

    // False when the platform has no GBK converter; the appends then copy the bytes unchanged.
    bool Usable() const;
    // Appends the UTF-8 form of exactly n bytes of text (a NUL passes through) to out.
    void AppendBytes(const char* text, size_t n, std::string* out);
    // Appends the UTF-8 form of the first n bytes of text, stopping at a NUL, to out.
    void Append(const char* text, size_t n, std::string* out);
    // The UTF-8 form of a NUL-terminated text (empty for null).
    std::string Convert(const char* text);

  private:
    bool usable_;  // fixed at construction
};
