// GBK -> UTF-8 conversion of platform.h over glibc iconv. Each thread keeps one converter, opened
// on its first conversion and closed when the thread ends.
#include <iconv.h>

#include <cerrno>

#include "support/platform/platform.h"

namespace plat {

namespace {

class Converter {
  public:
    Converter() : cd_(iconv_open("UTF-8", "GBK")) {}
    ~Converter() {
        if (Usable()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return cd_; }

  private:
    iconv_t cd_;
};

}  // namespace

bool AppendGbkAsUtf8(const char* text, size_t n, std::string* out) {
    thread_local Converter converter;
    if (!converter.Usable()) {
        out->append(text, n);
        return false;
    }
    iconv_t cd = converter.Get();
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
    return true;
}

}  // namespace plat
