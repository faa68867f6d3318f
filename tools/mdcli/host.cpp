#include "tools/mdcli/host.h"

#include "support/platform/platform.h"
#include "support/strings/gbk_utf8.h"

CUtf8Text::CUtf8Text() : gbk_(new CGbkToUtf8()) {}
CUtf8Text::~CUtf8Text() = default;

void CUtf8Text::Append(const char* text, size_t n, std::string* out) { gbk_->Append(text, n, out); }

std::string CUtf8Text::Convert(const char* text) { return gbk_->Convert(text); }

namespace mdcli {
void StopCatch() { plat::StopRequestCatch(); }
void StopWake() { plat::StopRequestWake(); }
int StopWait(int timeoutS) { return plat::StopRequestWait(timeoutS); }
}  // namespace mdcli
