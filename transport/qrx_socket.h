// CQrxSocket: one numbered connection of the client transport (derived from CTcpSocket). It keeps
// across opens and lost links: the validated server record, the login line, the CA-key bytes, the
// protocol and options, the status with its callback, the key pair of the packet codec, the answer
// queue, the receive thread, the request pairs and order-type code, the key seed and the API core's
// subscription counter.
//
// Implementation split: qrx_socket_state.cpp holds the complete parts (construction, status, server
// record, stored settings); qrx_socket_min.cpp holds a MINIMAL stand-in for the open sequence,
// the server test, request sending and answer matching, to be replaced by the full connection code.
//
// Thread-safety: m_statusLock guards m_nStatus, m_nNotReady (writes) and the CommKey callback; its
// holder may run pOnStatusChange. m_sendLock serialises every packet sent (numbering, encoding,
// sending). The receive thread alone reads the socket while it is reading; Open, Close and
// TestServer first put it to idle. The request pairs are written by the sender of a request and read
// by the one waiting caller of that connection (one outstanding request per connection).
#pragma once

#include <cstdint>

#include "support/thread/sync_section.h"
#include "transport/utils/tcp.h"
#include "transport/zvi_types.h"

class CCmdQueue;
class CReceiveThread;

class CQrxSocket : public CTcpSocket {
  public:
    static constexpr int kKeySize = 256;
    static constexpr int kCaKeySize = 8192;
    static constexpr int kSeedSize = 24;
    static constexpr std::uint32_t kOptionNoRelogin = 0x10000;
    static constexpr std::uint32_t kOptionShortTimeout = 0x40000;

    // Status 1, answer queue "数据队列%d" with the answer capacity of the stored settings (NULL when it
    // cannot be made: answers are then dropped and the answer functions return -1).
    explicit CQrxSocket(int connNo);
    // StopConnect, then the answer queue is deleted and the socket closed.
    ~CQrxSocket() override;

    // Status 1 -> 2 with the receive thread started; -21 when not stopped, -18 thread failure.
    int StartConnect();
    // Status 2..6 -> 1, the receive thread ended; -19 otherwise.
    int StopConnect();
    // The open sequence (settings check, failover connect, CONNECT handshake, login). answer holds
    // 8193 bytes. 0; -18 no receive thread; -14 settings check; -3 no entry connected; -1000/-1001
    // stop/exit flag; -11 handshake failed on every entry; -12 login failed.
    int Open(const ZVIServerInfo* servers, std::uint32_t flags, const std::uint8_t* caKey, int caKeySize,
             const char* loginCmd, char* answer, std::uint32_t* stopFlag, std::uint32_t* exitFlag,
             int timeoutMs, ZVICommKeyCallback commKeyFn);
    // Receive thread to idle, socket closed; status 2..6 -> 2 and 0, else -1.
    int Close();
    // Connects to the first reachable entry and closes again: 0, -3, -30, -14, -18.
    int TestServer(const ZVIServerInfo* servers, int timeoutMs);
    // Sends one request line without waiting: bytes sent (> 0), 0 for an empty line, -1 otherwise.
    int SendData(const char* line);
    // True when the answer belongs to the remembered request (or nothing is remembered).
    bool CheckAnswerSeq(const char* answer);

    // Validates servers and stores it (current index normalised to 0..2); false when no entry has an
    // address ("[%d]没有一个可以使用的服务器的ip地址." logged).
    bool ValidateServerInfo(const ZVIServerInfo* servers);
    // get: copies the stored record into rec, true; else ValidateServerInfo(rec).
    bool ExchangeServerInfo(ZVIServerInfo* rec, bool get);
    // While connected (status 3..5): the entry in use (index 0..2, ip, port); false otherwise.
    bool GetCurrentServer(char* ip, std::uint32_t* port, std::uint32_t* index);

    // Under the status lock: stores status, sets the not-ready flag (rings the flag bell), and calls
    // pOnStatusChange(conn, old, new) when notifications are on, unless old == new and !force.
    void SetStatus(int status, bool force);
    int GetStatus() const;
    bool IsConnected() const;  // status 3..5
    bool IsReady() const;      // status 5

    void SetOrderType(const char* code);            // at most 19 characters
    void SetCommKeySeed(const std::uint8_t* seed);  // 24 bytes
    void BindSubCount(int* counter);
    void SetCommKeyCallback(void* context, ZVICommKeyCallback fn);  // under the status lock

    int GetConnNo() const { return m_nConnNo; }
    CCmdQueue* GetAnswerQueue() const { return m_pAnswerQueue; }
    // The not-ready flag: 1 unless the status is 5; the exit flag of every answer wait.
    std::uint32_t* GetNotReadyFlag() { return &m_nNotReady; }

  protected:
    const int m_nConnNo;
    int m_nStatus;              // guarded by m_statusLock (written); ZVIConnStatus
    std::uint32_t m_nNotReady;  // written under m_statusLock with SetFlag; read by waits
    int m_nMissedAnswers;       // heartbeat counters: receive thread only
    int m_nIdleSeconds;
    int m_nAnswerWaitSeconds;
    std::uint32_t m_nHeartbeatSeq;  // guarded by m_sendLock; starts at 1
    CCmdQueue* m_pAnswerQueue;      // fixed after construction; may be NULL
    bool m_bNotify;                 // guarded by m_statusLock; off during an open
    mutable CSyncSection m_statusLock;
    CSyncSection m_sendLock;
    ZVIServerInfo m_serverInfo;  // the validated copy; written by open / test / exchange
    char m_szLoginCmd[1024];     // login line of the last open; re-used by every re-login
    char m_szUser[20];
    char m_szPassword[20];
    int m_nProtocol;  // 0 plain, 1000..1003, 1256..1259
    std::uint8_t m_caKey[kCaKeySize];
    int m_nCaKeySize;                     // 0..8192
    std::uint8_t m_sendKey[kKeySize];     // guarded by m_sendLock (read), written at handshake
    std::uint8_t m_receiveKey[kKeySize];  // receive thread / opening thread
    CReceiveThread* m_pReceiveThread;     // exists from StartConnect to StopConnect
    char m_pairA1[100], m_pairA2[100];    // fields 1, 2 of the last request with func != 0
    char m_pairB1[100], m_pairB2[100];    // fields 1, 2 of the last continuation since
    std::uint32_t m_nOptions;             // high 16 bits of the open flags
    char m_szOrderType[20];
    std::uint8_t m_keySeed[kSeedSize];
    int* m_pSubCount;                 // may be NULL
    void* m_pCommKeyContext;          // guarded by m_statusLock
    ZVICommKeyCallback m_pCommKeyFn;  // guarded by m_statusLock
    char m_cConnectFlag;              // kept from the CONNECT answer (field 1, first char)
    char m_szConnectDate[9];          // field 2, at most 8 characters
    int m_nConnectByte;               // field 3 (6 when 0)
};
