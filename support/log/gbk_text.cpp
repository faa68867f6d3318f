// GBK to UTF-8 conversion for the ZLG reader (see support/strings/gbk_utf8.h).
#include "support/log/zlg_reader.h"
#include "support/strings/gbk_utf8.h"

namespace zlg {

bool GbkToUtf8(const std::string& gbk, std::string* out) {
    if (out == nullptr) return false;
    out->clear();
    CGbkToUtf8 converter;
    if (!converter.Usable()) {
        *out = gbk;
        return false;
    }
    converter.AppendBytes(gbk.data(), gbk.size(), out);
    return true;
}

}  // namespace zlg
