// GBK -> UTF-8 conversion (see gbk_utf8.h); the converter itself is the platform's.
#include "support/strings/gbk_utf8.h"

#include <cstring>

#include "support/platform/platform.h"

// Construction runs a zero-byte conversion and keeps its result for Usable; Convert passes through
// Append and AppendBytes to the platform converter.
CGbkToUtf8::CGbkToUtf8() {
    std::string probe;
    usable_ = plat::AppendGbkAsUtf8("", 0, &probe);
}

CGbkToUtf8::~CGbkToUtf8() = default;

bool CGbkToUtf8::Usable() const { return usable_; }

void CGbkToUtf8::AppendBytes(const char* text, size_t n, std::string* out) {
    plat::AppendGbkAsUtf8(text, n, out);
}

void CGbkToUtf8::Append(const char* text, size_t n, std::string* out) {
    // strnlen looks at no more than n bytes, so text needs no terminator when it fills them.
    AppendBytes(text, strnlen(text, n), out);
}

std::string CGbkToUtf8::Convert(const char* text) {
    std::string out;
    if (text != nullptr) Append(text, std::strlen(text), &out);
    return out;
}
