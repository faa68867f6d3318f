// CQrxSocket: start and stop, the open sequence (open check, failover connect), close and the
// server test. The handshake and login steps are in qrx_socket_handshake.cpp.
#include <chrono>
#include <cstring>
#include <new>

#include "support/platform/net.h"
#include "support/strings/slist.h"
#include "support/strings/str_helpers.h"
#include "transport/field_number.h"
#include "transport/flag_wait.h"
#include "transport/connection/qrx_socket.h"
#include "transport/connection/receive_thread.h"
#include "transport/zvi/zvi_errors.h"
#include "transport/zvi/zvi_log.h"
#include "transport/zvi/zvi_state.h"

// Taken at the start of every open: notifications are off while the open runs, and exactly one
// status change (entry status, final status) is reported when it ends, even when both are equal.
class CStatusNotifyGuard {
  public:
    explicit CStatusNotifyGuard(CQrxSocket* c) : m_c(c) {
        m_c->m_statusLock.Lock();
        m_nEntry = m_c->m_nStatus;
        m_c->m_bNotify = false;
        m_c->m_statusLock.Unlock();
    }
    ~CStatusNotifyGuard() { Report(); }
    CStatusNotifyGuard(const CStatusNotifyGuard&) = delete;
    CStatusNotifyGuard& operator=(const CStatusNotifyGuard&) = delete;

    // Turns notifications on again and reports the one change; later calls do nothing.
    void Report() {
        if (m_bDone) return;
        m_bDone = true;
        m_c->m_statusLock.Lock();  // recursive: SetStatus takes it again
        const int final = m_c->m_nStatus;
        m_c->m_bNotify = true;
        m_c->m_nStatus = m_nEntry;
        m_c->SetStatus(final, true);
        m_c->m_statusLock.Unlock();
    }

  private:
    CQrxSocket* m_c;
    int m_nEntry = 0;
    bool m_bDone = false;
};

namespace {

using Clock = std::chrono::steady_clock;

long long ElapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

bool IsEncodedProtocol(int p) { return (p >= 1000 && p <= 1003) || (p >= 1256 && p <= 1259); }

// The stop / exit flag code when one is set, else 0.
int FlagCode(std::uint32_t* stopFlag, std::uint32_t* exitFlag) {
    const int f = WaitStopFlags(0, stopFlag, exitFlag);
    return f == kZviStopFlag || f == kZviExitFlag ? f : 0;
}

// A login-like line for a log line: every field from 7 on (where the passwords of the login layouts
// sit, and anything a '|' inside a password may have shifted) is written as "********".
void MaskLoginLine(const char* line, char* out, int size) {
    CSList l;
    l.Split(line, '|');
    for (int i = 7; i < l.GetCount(); ++i) l.SetAt("********", i);
    l.GetBuff(out, size, false);
}

// User / password field of a login line, at most 19 characters; the blank of an empty field is empty.
void TakeAccountField(CSList& l, int index, char* out, int size) {
    const char* f = l.GetAt(index);
    StrCopy(std::strcmp(f, " ") == 0 ? "" : f, out, size);
}

}  // namespace

void CQrxSocket::NotifyThread(int command, const char* what) {
    if (m_pReceiveThread == nullptr) return;
    try {
        m_pReceiveThread->Notify(command, -1);
    } catch (...) {
        WriteTransportLog(0, what, m_nConnNo);
    }
}

void CQrxSocket::ShutdownSocket() {
    // A send waiting for room on a peer that stopped reading holds the send lock: the stop ends it.
    CSyncSectionHold handle(m_handleLock);
    if (IsInvalid()) return;
    plat::SocketShutdown(m_hSocket);
    plat::WakerSignal(m_sendStop);
}

void CQrxSocket::CloseSocket() {
    ShutdownSocket();
    CSyncSectionHold send(m_sendLock);
    CSyncSectionHold handle(m_handleLock);
    CTcpSocket::Close();
}

bool CQrxSocket::CreateSocket() {
    CSyncSectionHold send(m_sendLock);
    CSyncSectionHold handle(m_handleLock);
    plat::WakerDrain(m_sendStop);
    m_bSendFailLogged = false;
    m_nHeartbeatDue.store(0);
    m_nAnswerDue.store(0);
    return Create();
}

int CQrxSocket::StartConnect() {
    if (GetStatus() != kZviStopped) return kZviStartedAlready;
    if (m_pReceiveThread == nullptr) {
        CReceiveThread* t = new (std::nothrow) CReceiveThread(this);
        if (t == nullptr) return kZviStartFailed;
        if (!t->Start()) {
            delete t;
            return kZviStartFailed;
        }
        m_pReceiveThread = t;
    }
    m_pReceiveThread->Notify(CReceiveThread::kIdle, -1);
    SetStatus(kZviStarted, false);
    return kZviOk;
}

int CQrxSocket::StopConnect() {
    const int s = GetStatus();
    if (s < kZviStarted || s > kZviLinkLost) return kZviStopFailed;
    if (m_pReceiveThread != nullptr) {
        m_pReceiveThread->Notify(CReceiveThread::kExit, -1, this);  // as in Close
        if (!m_pReceiveThread->WaitExit(2))
            WriteTransportLog(0, "stop %s timeout", m_pReceiveThread->GetName());
        m_pReceiveThread->Join();
        delete m_pReceiveThread;
        m_pReceiveThread = nullptr;
    }
    CloseSocket();
    SetStatus(kZviStopped, false);
    return kZviOk;
}

int CQrxSocket::Close() {
    // The link ends before the receive thread is waited for, so that no send of that thread (a
    // heartbeat, an answer) can hold the close up; the thread sees the command before the end.
    if (m_pReceiveThread != nullptr) {
        try {
            m_pReceiveThread->Notify(CReceiveThread::kIdle, -1, this);
        } catch (...) {
            WriteTransportLog(0, "[%d]m_pReceiveThread->Notify(0) except", m_nConnNo);
        }
    }
    CloseSocket();
    const int s = GetStatus();
    if (s < kZviStarted || s > kZviLinkLost) return kZviFailed;
    SetStatus(kZviStarted, false);
    return kZviOk;
}

bool CQrxSocket::CheckOpenInput(const char* loginCmd, std::uint32_t flags, const std::uint8_t* caKey,
                               int caKeySize) {
    std::memset(&m_serverInfo, 0, sizeof m_serverInfo);
    std::memset(m_szLoginCmd, 0, sizeof m_szLoginCmd);
    std::memset(m_caKey, 0, sizeof m_caKey);
    m_nCaKeySize = 0;
    m_sendLock.Lock();
    std::memset(m_sendKey, 0, sizeof m_sendKey);
    std::memset(m_receiveKey, 0, sizeof m_receiveKey);
    m_sendLock.Unlock();
    m_nProtocol = 0;
    m_nOptions = 0;

    const std::size_t len = loginCmd != nullptr ? ::strnlen(loginCmd, sizeof m_szLoginCmd) : 0;
    CSList l;
    int func = 0;
    if (len >= 9 && len <= sizeof m_szLoginCmd - 1) {
        l.Split(loginCmd, '|');
        func = ReadFieldInt(l.GetAt(3));
    }
    if (func == 6011 || func == 5501) {
        TakeAccountField(l, 6, m_szUser, sizeof m_szUser);
        TakeAccountField(l, 7, m_szPassword, sizeof m_szPassword);
    } else if (func == 61) {
        TakeAccountField(l, 7, m_szUser, sizeof m_szUser);
        TakeAccountField(l, 8, m_szPassword, sizeof m_szPassword);
    } else {
        char masked[1024];
        MaskLoginLine(loginCmd != nullptr ? loginCmd : "", masked, sizeof masked);
        WriteTransportLog(0, "[%d]szLoginCmd[%s] is not a Login Command.", m_nConnNo, masked);
        return false;
    }
    if (caKeySize < 0 || caKeySize > kCaKeySize) {
        WriteTransportLog(0, "[%d]CA_KeySize[%d] is out of range, reset to 0.", m_nConnNo, caKeySize);
        caKeySize = 0;
    }
    if (caKey == nullptr) caKeySize = 0;
    m_nOptions = flags & 0xFFFF0000u;
    int protocol = static_cast<int>(flags & 0xFFFFu);
    if (protocol != 0 && !IsEncodedProtocol(protocol)) {
        WriteTransportLog(0, "[%d]不支持的通讯协议[%d]，reset to 0.", m_nConnNo, protocol);
        protocol = 0;
    }
    std::memcpy(m_szLoginCmd, loginCmd, len);
    m_szLoginCmd[len] = '\0';
    if (caKeySize > 0) std::memcpy(m_caKey, caKey, static_cast<std::size_t>(caKeySize));
    m_nCaKeySize = caKeySize;
    m_nProtocol = protocol;
    return true;
}

int CQrxSocket::CheckLoginCmd(const char* line) {
    const std::size_t len = line != nullptr ? ::strnlen(line, sizeof m_szLoginCmd) : 0;
    CSList l;
    if (len >= 9 && len <= sizeof m_szLoginCmd - 1) {
        l.Split(line, '|');
        if (ReadFieldInt(l.GetAt(3)) == 6011) {
            std::memcpy(m_szLoginCmd, line, len);
            m_szLoginCmd[len] = '\0';
            TakeAccountField(l, 6, m_szUser, sizeof m_szUser);
            TakeAccountField(l, 7, m_szPassword, sizeof m_szPassword);
            return kZviOk;
        }
    }
    char masked[1024];
    MaskLoginLine(line != nullptr ? line : "", masked, sizeof masked);
    WriteTransportLog(0, "[%d]szLoginCmd[%s] is not a Login Command.", m_nConnNo, masked);
    return kZviBadArgument;
}

int CQrxSocket::ConnectOne(int index, int timeoutMs, const QrxWaitWatch& watch, int* cause) {
    if ((m_nOptions & kOptionShortTimeout) != 0 && timeoutMs != -1) timeoutMs = timeoutMs / 10 * 10 + 1;
    const ZVIServerAddr& a = m_serverInfo.servers[((index % 3) + 3) % 3];
    if (cause != nullptr) *cause = kZviNoConnection;
    if (a.ip[0] == '\0' || (m_serverInfo.proxyType >= 1 && m_serverInfo.proxyType <= 5))
        return kZviNoConnection;
    const auto port = static_cast<std::uint16_t>(static_cast<std::uint32_t>(a.port) & 0xFFFFu);
    return ConnectWatched(a.ip, port, timeoutMs, watch, cause) ? kZviOk : kZviNoConnection;
}

int CQrxSocket::ConnectAny(const QrxWaitWatch& watch, int timeoutMs, bool tries[3]) {
    int result = kZviNoConnection;
    int index = ((m_serverInfo.currentIndex % 3) + 3) % 3;
    for (int k = 0; k < 3; ++k, index = (index + 1) % 3) {
        if (!tries[index]) continue;
        tries[index] = false;
        if (m_serverInfo.servers[index].ip[0] == '\0') continue;
        const Clock::time_point start = Clock::now();
        result = ConnectOne(index, timeoutMs, watch);
        if (result == kZviOk) {
            m_serverInfo.currentIndex = index;
            return kZviOk;
        }
        const int f = FlagCode(watch.stopFlag, watch.exitFlag);
        if (f != 0) return f;
        if (timeoutMs > 0 && ElapsedMs(start) > timeoutMs) return result;
    }
    return result;
}

int CQrxSocket::Open(const ZVIServerInfo* servers, std::uint32_t flags, const std::uint8_t* caKey,
                     int caKeySize, const char* loginCmd, char* answer, std::uint32_t* stopFlag,
                     std::uint32_t* exitFlag, int timeoutMs, ZVICommKeyCallback commKeyFn) {
    CStatusNotifyGuard guard(this);
    if (m_pReceiveThread == nullptr) return kZviStartFailed;
    const int t = EffectiveTimeout(timeoutMs);
    const QrxWaitWatch watch{stopFlag, exitFlag, nullptr};
    const int result = [&]() -> int {
        Close();
        if (!CheckOpenInput(loginCmd, flags, caKey, caKeySize) || !ValidateServerInfo(servers))
            return kZviBadArgument;
        bool tries[3];
        for (int i = 0; i < 3; ++i) tries[i] = m_serverInfo.servers[i].ip[0] != '\0';
        for (;;) {
            int r = ConnectAny(watch, t, tries);
            if (r != kZviOk) {
                Close();
                return r;
            }
            if ((r = FlagCode(stopFlag, exitFlag)) != 0) {
                Close();
                return r;
            }
            SetStatus(kZviTcpConnected, false);
            if (ConnectHandshake(t, watch)) break;
            Close();
            if ((r = FlagCode(stopFlag, exitFlag)) != 0) return r;
            if (!tries[0] && !tries[1] && !tries[2]) return kZviHandshakeFailed;
        }
        int r = FlagCode(stopFlag, exitFlag);
        if (r != 0) {
            Close();
            return r;
        }
        SetStatus(kZviHandshakeDone, false);
        if (!Login(m_szLoginCmd, answer, t, watch)) {
            Close();
            r = FlagCode(stopFlag, exitFlag);
            return r != 0 ? r : kZviLoginFailed;
        }
        if ((r = FlagCode(stopFlag, exitFlag)) != 0) {
            Close();
            return r;
        }
        SetStatus(kZviReady, false);
        if (commKeyFn != nullptr) {
            SetCommKeyCallback(const_cast<char*>(loginCmd), commKeyFn);
            ChangeCommKey(answer);
            SetCommKeyCallback(nullptr, nullptr);
        }
        return kZviOk;
    }();
    // The one callback goes out before the thread reads, so a lost link that the thread finds at once
    // is reported after it as (5, 6).
    guard.Report();
    if (result == kZviOk) NotifyThread(CReceiveThread::kRead, "[%d]m_pReceiveThread->Notify(1) except");
    return result;
}

int CQrxSocket::TestServer(const ZVIServerInfo* servers, int timeoutMs, std::uint32_t* stopFlag) {
    if (m_pReceiveThread == nullptr) return kZviStartFailed;
    const int t = EffectiveTimeout(timeoutMs);
    Close();
    if (!ValidateServerInfo(servers)) return kZviBadArgument;
    const QrxWaitWatch watch{stopFlag, nullptr, nullptr};
    const bool proxy = m_serverInfo.proxyType >= 1 && m_serverInfo.proxyType <= 5;
    // One deadline for the whole record: the API core repeats one front in all three entries, so
    // a front that drops connection attempts costs one time-out, not one per copy; a copy of an
    // entry tried already is not tried again.
    const bool bounded = t > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bounded ? t : 0);
    int result = kZviNoConnection;
    int index = m_serverInfo.currentIndex;
    bool tried[3] = {false, false, false};
    for (int k = 0; k < 3; ++k, index = (index + 1) % 3) {
        const ZVIServerAddr& a = m_serverInfo.servers[index];
        if (a.ip[0] == '\0' || SameAsTried(a, tried)) continue;
        tried[index] = true;
        int left = t;
        if (bounded) {
            left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (left <= 0) break;
        }
        int cause = kZviNoConnection;
        if (ConnectOne(index, left, watch, &cause) == kZviOk) {
            m_serverInfo.currentIndex = index;
            Close();
            return kZviOk;
        }
        if (FlagCode(stopFlag, nullptr) != 0) {
            result = kZviStopFlag;
            break;
        }
        result = proxy ? kZviNoConnection : cause;
    }
    Close();
    return result;
}

bool CQrxSocket::SameAsTried(const ZVIServerAddr& a, const bool tried[3]) const {
    for (int i = 0; i < 3; ++i) {
        const ZVIServerAddr& b = m_serverInfo.servers[i];
        if (tried[i] && b.port == a.port && std::strncmp(b.ip, a.ip, sizeof b.ip) == 0) return true;
    }
    return false;
}

int CQrxSocket::GetConnectByte() const { return IsReady() ? m_nConnectByte : 0; }
