// Process id of platform.h.
#include <unistd.h>

#include "support/platform/platform.h"

namespace plat {

uint32_t ProcessId() { return static_cast<uint32_t>(getpid()); }

}  // namespace plat
