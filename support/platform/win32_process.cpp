// Process id of platform.h.
#include "support/platform/platform.h"
#include "support/platform/win32_handle.h"

namespace plat {

uint32_t ProcessId() { return GetCurrentProcessId(); }

}  // namespace plat
