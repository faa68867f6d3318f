// GBK -> UTF-8 conversion (see gbk_utf8.h).
#include "support/strings/gbk_utf8.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace {

void* const kNoConverter = reinterpret_cast<void*>(-1);

}  // namespace

CGbkToUtf8::CGbkToUtf8() : cd_(reinterpret_cast<void*>(iconv_open("UTF-8", "GBK"))) {}

CGbkToUtf8::~CGbkToUtf8() {
    if (cd_ != kNoConverter) iconv_close(reinterpret_cast<iconv_t>(cd_));
}

bool CGbkToUtf8::Usable() const { return cd_ != kNoConverter; }

void CGbkToUtf8::AppendBytes(const char* text, size_t n, std::string* out) {
    if (cd_ == kNoConverter) {
        out->append(text, n);
        return;
    }
    iconv_t cd = reinterpret_cast<iconv_t>(cd_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text);
    size_t inLeft = n;
    while (inLeft > 0) {
        char buf[256];
        char* o = buf;
        size_t oLeft = sizeof(buf);
        const size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
        out->append(buf, static_cast<size_t>(o - buf));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // An invalid or cut sequence: one '?' for its first byte, then go on.
            out->push_back('?');
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

void CGbkToUtf8::Append(const char* text, size_t n, std::string* out) {
    AppendBytes(text, strnlen(text, n), out);
}

std::string CGbkToUtf8::Convert(const char* text) {
    std::string out;
    if (text != nullptr) Append(text, std::strlen(text), &out);
    return out;
}
