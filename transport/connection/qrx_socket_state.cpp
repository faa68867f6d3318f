// CQrxSocket: construction, status and its callback, the server record and the stored settings.
#include <cstdio>
#include <cstring>
#include <new>

#include "support/strings/str_helpers.h"
#include "transport/queue/cmd_queue.h"
#include "transport/flag_wait.h"
#include "transport/connection/qrx_socket.h"
#include "transport/zvi/zvi_log.h"
#include "transport/zvi/zvi_state.h"

CQrxSocket::CQrxSocket(int connNo)
    : m_nConnNo(connNo),
      m_nStatus(kZviStopped),
      m_nNotReady(1),
      m_nMissedAnswers(0),
      m_nIdleSeconds(0),
      m_nAnswerWaitSeconds(0),
      m_nHeartbeatSeq(1),
      m_pAnswerQueue(nullptr),
      m_bNotify(true),
      m_sendStop(plat::WakerCreate()),
      m_bSendFailLogged(false),
      m_nHeartbeatDue(0),
      m_nAnswerDue(0),
      m_nProtocol(0),
      m_nCaKeySize(0),
      m_pReceiveThread(nullptr),
      m_nOptions(0),
      m_pSubCount(nullptr),
      m_pCommKeyContext(nullptr),
      m_pCommKeyFn(nullptr),
      m_cConnectFlag(0),
      m_nConnectByte(0) {
    std::memset(&m_serverInfo, 0, sizeof m_serverInfo);
    std::memset(m_szLoginCmd, 0, sizeof m_szLoginCmd);
    std::memset(m_szUser, 0, sizeof m_szUser);
    std::memset(m_szPassword, 0, sizeof m_szPassword);
    std::memset(m_caKey, 0, sizeof m_caKey);
    std::memset(m_sendKey, 0, sizeof m_sendKey);
    std::memset(m_receiveKey, 0, sizeof m_receiveKey);
    std::memset(m_pairA1, 0, sizeof m_pairA1);
    std::memset(m_pairA2, 0, sizeof m_pairA2);
    std::memset(m_pairB1, 0, sizeof m_pairB1);
    std::memset(m_pairB2, 0, sizeof m_pairB2);
    std::memset(m_szOrderType, 0, sizeof m_szOrderType);
    std::memset(m_keySeed, 0, sizeof m_keySeed);
    std::memset(m_szConnectDate, 0, sizeof m_szConnectDate);
    char name[20];
    std::snprintf(name, sizeof name, "数据队列%d", connNo);
    m_pAnswerQueue = new (std::nothrow) CCmdQueue(name, Zvi().param.answerCapacity);
}

CQrxSocket::~CQrxSocket() {
    StopConnect();
    delete m_pAnswerQueue;
    m_pAnswerQueue = nullptr;
    CTcpSocket::Close();
    plat::WakerClose(m_sendStop);
}

void CQrxSocket::SetStatus(int status, bool force) {
    CSyncSectionHold hold(m_statusLock);
    const int old = m_nStatus;
    m_nStatus = status;
    SetFlag(&m_nNotReady, status != kZviReady ? 1u : 0u);  // wakes answer waits at once
    ZVIStatusCallback cb = Zvi().param.pOnStatusChange;
    if (m_bNotify && cb != nullptr && (old != status || force)) cb(m_nConnNo, old, status);
}

int CQrxSocket::GetStatus() const {
    CSyncSectionHold hold(m_statusLock);
    return m_nStatus;
}

bool CQrxSocket::IsConnected() const {
    const int s = GetStatus();
    return s >= kZviTcpConnected && s <= kZviReady;
}

bool CQrxSocket::IsReady() const { return GetStatus() == kZviReady; }

void CQrxSocket::SetOrderType(const char* code) { StrCopy(code, m_szOrderType, sizeof m_szOrderType); }

void CQrxSocket::SetCommKeySeed(const std::uint8_t* seed) {
    if (seed != nullptr) std::memcpy(m_keySeed, seed, sizeof m_keySeed);
}

void CQrxSocket::BindSubCount(int* counter) { m_pSubCount = counter; }

void CQrxSocket::SetCommKeyCallback(void* context, ZVICommKeyCallback fn) {
    CSyncSectionHold hold(m_statusLock);
    m_pCommKeyContext = context;
    m_pCommKeyFn = fn;
}

bool CQrxSocket::ValidateServerInfo(const ZVIServerInfo* servers) {
    if (servers == nullptr) return false;
    ZVIServerInfo copy = *servers;
    // Every text field is terminated within its size whatever the caller left in it.
    copy.proxyHost[sizeof copy.proxyHost - 1] = '\0';
    copy.proxyUser[sizeof copy.proxyUser - 1] = '\0';
    copy.proxyPassword[sizeof copy.proxyPassword - 1] = '\0';
    if (copy.proxyHost[0] == '\0') copy.proxyType = 0;
    Trim(copy.proxyUser);
    Trim(copy.proxyPassword);
    if (copy.proxyType == 2 && copy.proxyUser[0] != '\0') copy.proxyType = 3;
    // A negative or large current index picks an entry modulo 3, never a negative slot.
    copy.currentIndex = ((copy.currentIndex % 3) + 3) % 3;
    int usable = 0;
    for (int i = 0; i < 3; ++i) {
        ZVIServerAddr& a = copy.servers[i];
        if (std::memchr(a.ip, '\0', sizeof a.ip) == nullptr) {
            // Cutting it would connect to another host: the entry is not used.
            WriteTransportLog(0, "[%d]server[%d] ip is longer than %d characters, entry ignored.", m_nConnNo,
                              i, static_cast<int>(sizeof a.ip) - 1);
            a.ip[0] = '\0';
        }
        if (a.ip[0] == '\0') {
            std::memset(&a, 0, sizeof a);
        } else {
            ++usable;
        }
    }
    if (usable == 0) {
        WriteTransportLog(0, "[%d]没有一个可以使用的服务器的ip地址.", m_nConnNo);
        return false;
    }
    m_serverInfo = copy;
    return true;
}

bool CQrxSocket::ExchangeServerInfo(ZVIServerInfo* rec, bool get) {
    if (rec == nullptr) return false;
    if (get) {
        *rec = m_serverInfo;
        return true;
    }
    return ValidateServerInfo(rec);
}

bool CQrxSocket::GetCurrentServer(char (&ip)[kZviHostSize], std::uint32_t* port, std::uint32_t* index) {
    if (!IsConnected()) return false;
    const int i = ((m_serverInfo.currentIndex % 3) + 3) % 3;
    if (index != nullptr) *index = static_cast<std::uint32_t>(i);
    static_assert(sizeof ip == sizeof m_serverInfo.servers[i].ip, "the host field and its receiver");
    StrCopy(m_serverInfo.servers[i].ip, ip, sizeof ip);
    if (port != nullptr) *port = static_cast<std::uint32_t>(m_serverInfo.servers[i].port) & 0xFFFFu;
    return true;
}
