// CSV form of the depth records for mdcli: the header line naming every field of
// SZVFMarketDataField in record order, and one line per record. Prices without a value (the
// largest double) are empty cells; numbers are written with std::to_chars (shortest exact
// form, independent of the locale); texts are converted from GBK to UTF-8 and quoted when they
// hold a comma, a quote or a line break.
//
// Thread-safety: a CCsvWriter belongs to one thread at a time (it owns a GBK converter).
#pragma once

#include <string>

#include "zvmdapi/mdapi.h"
#include "host.h"

class CCsvWriter {
  public:
    // The header line (with its line feed).
    static std::string Header();
    // The record as one line (with its line feed), into *out (cleared first).
    void Row(const SZVFMarketDataField& r, std::string* out);
    CUtf8Text& Converter() { return gbk_; }

  private:
    void Text(const char* text, size_t size, std::string* out);
    CUtf8Text gbk_;
    std::string scratch_;
};
