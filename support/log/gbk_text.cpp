// GBK to UTF-8 conversion for the ZLG reader (glibc iconv).
#include <iconv.h>

#include <cerrno>

#include "support/log/zlg_reader.h"

namespace zlg {

bool GbkToUtf8(const std::string& gbk, std::string* out) {
    if (out == nullptr) return false;
    out->clear();
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *out = gbk;
        return false;
    }
    char* in = const_cast<char*>(gbk.data());
    size_t inLeft = gbk.size();
    char buf[1024];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof(buf);
        size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
        out->append(buf, sizeof(buf) - oLeft);
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // An invalid or incomplete sequence: one byte becomes '?'.
            out->push_back('?');
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return true;
}

}  // namespace zlg
