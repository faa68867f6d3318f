// SocketShutdown of net.h on Windows: shutdown of both directions (SD_BOTH), then the socket's
// pending operations are cancelled. A shutdown alone does not end a send that another thread is
// blocked in while the peer reads nothing; the cancel ends it with an error at once.
#include <winsock2.h>
#include <windows.h>

#include "support/platform/net.h"
#include "support/platform/win32_net_detail.h"

namespace plat {

bool SocketShutdown(SocketHandle s) {
    if (s == kInvalidSocket) return detail::NetFail(kWsaNotSocket), false;
    const bool ok = shutdown(detail::Sock(s), SD_BOTH) == 0;
    if (!ok) detail::NetFail();
    // Nothing pending is no failure (ERROR_NOT_FOUND).
    CancelIoEx(reinterpret_cast<HANDLE>(detail::Sock(s)), nullptr);
    return ok;
}

}  // namespace plat
