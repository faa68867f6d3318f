// CSV form of the depth records for mdcli: the header line naming every field of
// SZVFMarketDataField in record order, and one line per record. Prices without a value (the
// largest double) are empty cells; numbers are written with std::to_chars (shortest exact
// form, independent of the locale); texts are converted from GBK to UTF-8 and quoted when they
// hold a comma, a quote or a line break.
//
// Thread-safety: a CCsvWriter belongs to one thread at a time (it owns an iconv descriptor).
#pragma once

#include <string>

#include "mdapi/mdapi.h"

// GBK -> UTF-8 converter over glibc iconv. Bytes that are no valid GBK are written as '?'.
class CGbkToUtf8 {
  public:
    CGbkToUtf8();
    ~CGbkToUtf8();
    CGbkToUtf8(const CGbkToUtf8&) = delete;
    CGbkToUtf8& operator=(const CGbkToUtf8&) = delete;
    // Appends the UTF-8 form of the first n bytes of text (stops at a NUL) to out.
    void Append(const char* text, size_t n, std::string* out);
    std::string Convert(const char* text);

  private:
    void* cd_;  // iconv_t; (void*)-1 when iconv has no GBK
};

class CCsvWriter {
  public:
    // The header line (with its line feed).
    static std::string Header();
    // The record as one line (with its line feed), into *out (cleared first).
    void Row(const SZVFMarketDataField& r, std::string* out);
    CGbkToUtf8& Converter() { return gbk_; }

  private:
    void Text(const char* text, size_t size, std::string* out);
    CGbkToUtf8 gbk_;
    std::string scratch_;
};
