// SocketShutdown of net.h on Windows: shutdown of both directions (SD_BOTH).
#include <winsock2.h>

#include "support/platform/net.h"
#include "support/platform/win32_net_detail.h"

namespace plat {

bool SocketShutdown(SocketHandle s) {
    if (s == kInvalidSocket) return detail::NetFail(kWsaNotSocket), false;
    if (shutdown(detail::Sock(s), SD_BOTH) != 0) return detail::NetFail(), false;
    return true;
}

}  // namespace plat
