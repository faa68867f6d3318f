// MINIMAL stand-in for the connection's link code, so that the transport links and its interface can
// be exercised before the full connection exists. To be REPLACED by the server-connection work:
// the receive thread (StartConnect / StopConnect), the open sequence with the CONNECT handshake and
// login, the server test, request rewriting and sending, and answer matching.
// What this file does: status changes only; every operation that needs the link reports that it is
// not available (-18 no receive thread, -1 not sent).
#include "transport/qrx_socket.h"
#include "transport/zvi_errors.h"
#include "transport/zvi_log.h"

int CQrxSocket::StartConnect() {
    if (GetStatus() != kZviStopped) return kZviStartedAlready;
    SetStatus(kZviStarted, false);  // no receive thread in the minimal form
    return kZviOk;
}

int CQrxSocket::StopConnect() {
    const int s = GetStatus();
    if (s < kZviStarted || s > kZviLinkLost) return kZviStopFailed;
    CTcpSocket::Close();
    SetStatus(kZviStopped, false);
    return kZviOk;
}

int CQrxSocket::Open(const ZVIServerInfo* /*servers*/, std::uint32_t /*flags*/, const std::uint8_t* /*caKey*/,
                     int /*caKeySize*/, const char* /*loginCmd*/, char* /*answer*/,
                     std::uint32_t* /*stopFlag*/, std::uint32_t* /*exitFlag*/, int /*timeoutMs*/,
                     ZVICommKeyCallback /*commKeyFn*/) {
    return kZviStartFailed;  // no receive thread
}

int CQrxSocket::Close() {
    CTcpSocket::Close();
    const int s = GetStatus();
    if (s < kZviStarted || s > kZviLinkLost) return kZviFailed;
    SetStatus(kZviStarted, false);
    return kZviOk;
}

int CQrxSocket::TestServer(const ZVIServerInfo* /*servers*/, int /*timeoutMs*/) {
    return kZviStartFailed;  // no receive thread
}

int CQrxSocket::SendData(const char* line) {
    if (IsInvalid() || !IsReady()) {
        WriteTransportLog(0, "[%d]SendData on Closed Socket", m_nConnNo);
        return -1;
    }
    if (line == nullptr || line[0] == '\0') return 0;
    return -1;
}

bool CQrxSocket::CheckAnswerSeq(const char* /*answer*/) { return true; }
