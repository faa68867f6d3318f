// CQrxSocket: one numbered connection of the client transport (derived from CTcpSocket). It keeps
// across opens and lost links: the validated server record, the login line, the CA-key bytes, the
// protocol and options, the status with its callback, the key pair of the packet codec, the answer
// queue, the receive thread, the request pairs and order-type code, the key seed and the API core's
// subscription counter.
//
// Implementation split: qrx_socket_state.cpp (construction, status, server record, stored settings),
// qrx_socket_open.cpp (start, stop, open with failover, close, server test), qrx_socket_handshake.cpp
// (CONNECT handshake, login, watched receives), qrx_socket_link.cpp (re-login, heartbeat, CommKey,
// raw send and receive), qrx_socket_exchange.cpp (request rewriting, sending, answer matching).
//
// Thread-safety: m_statusLock guards m_nStatus, m_nNotReady (writes) and the CommKey callback; its
// holder may run pOnStatusChange. m_sendLock serialises every packet sent (numbering, encoding,
// sending), the writes of the key pair and every close of the socket (CloseSocket); the socket handle
// is written only under m_sendLock and m_handleLock together, so a sender reads it under m_sendLock and
// CloseSocket shuts it down under m_handleLock alone before it waits for m_sendLock (which ends a send
// blocked on a peer that stopped reading). Lock order: m_statusLock, m_sendLock, m_handleLock. Sends
// of the receive thread (heartbeats) never wait for m_sendLock, so it always takes its commands: a
// heartbeat packet due while another sender holds the lock goes out as that sender lets go. A
// blocking send that makes no progress for the heartbeat loss time fails and shuts the socket down,
// so the receive thread sees a lost link. A connected socket is non-blocking: sends wait for room
// themselves and a read without a wait takes nothing queued as no failure (Receive returns 0).
// The receive thread alone reads the socket while it is reading; Open, Close and TestServer first
// put it to idle. The request pairs are written by the sender of a request
// and read by the one waiting caller of that connection (one outstanding request per connection), under
// m_pairLock, since the receive thread's re-login writes them as well.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "support/thread/sync_section.h"
#include "support/thread/thread_annotations.h"
#include "transport/connection/host_lookup.h"
#include "transport/utils/tcp.h"
#include "transport/zvi/zvi_types.h"

class CCmdQueue;
class CReceiveThread;

// Seconds of silence after which the heartbeat accounting (idle, answer-wait, misses allowed) declares
// a link lost: (idle + 1) x misses + answer-wait + 1; 0 when the heartbeat is off or, with an answer
// wait longer than the idle time, never counts a miss.
int HeartbeatLossSeconds(int idleSeconds, int answerWaitSeconds, int missesAllowed);

// The host look-up of every connect (a name that is not dotted IPv4 text): 0 and the address, or an
// error code. Process-wide; plat::ResolveIPv4 unless replaced. ZviSetHostResolver (tests: names that
// resolve without a name service) installs fn (NULL: the default again) and returns the one before;
// call it while no connect runs.
using ZviHostResolver = int (*)(const char* host, std::uint32_t* ip);
ZviHostResolver ZviSetHostResolver(ZviHostResolver fn);

// What ends a connect or a handshake / login wait early: the opener's stop and exit flags, and on the
// receive thread a pending command (so that Notify, Close and Stop never wait for a slow server).
// Any flag may be NULL. waker, when valid, is signalled whenever commandPending is set: a watch with
// a waker and neither opener flag blocks for the whole wait (the waits drain the waker); the opener's
// flags may be set without any wake-up, so those waits re-read them every 100 ms.
struct QrxWaitWatch {
    std::uint32_t* stopFlag;
    std::uint32_t* exitFlag;
    const std::uint32_t* commandPending;
    plat::WakerHandle waker = plat::kInvalidWaker;
};

class CQrxSocket : public CTcpSocket {
    friend class CStatusNotifyGuard;  // qrx_socket_open.cpp: one status callback per open

  public:
    static constexpr int kKeySize = 256;
    static constexpr int kCaKeySize = 8192;
    static constexpr int kSeedSize = 24;
    static constexpr std::uint32_t kOptionNoRelogin = 0x10000;
    static constexpr std::uint32_t kOptionShortTimeout = 0x40000;
    static constexpr int kMaxQuietSpan = 60;

    // Status 1, answer queue "数据队列%d" with the answer capacity of the stored settings (NULL when it
    // cannot be made: answers are then dropped and the answer functions return -1).
    explicit CQrxSocket(int connNo);
    // StopConnect, then the answer queue is deleted and the socket closed.
    ~CQrxSocket() override;

    // Status 1 -> 2 with the receive thread started; -21 when not stopped, -18 thread failure.
    int StartConnect();
    // Status 2..6 -> 1, the receive thread ended; -19 otherwise.
    int StopConnect();
    // The open sequence (open check, failover connect, CONNECT handshake, login). answer holds
    // 8193 bytes. 0; -18 no receive thread; -14 open check; -3 no entry connected; -1000/-1001
    // stop/exit flag; -11 handshake failed on every entry; -12 login failed.
    int Open(const ZVIServerInfo* servers, std::uint32_t flags, const std::uint8_t* caKey, int caKeySize,
             const char* loginCmd, char* answer, std::uint32_t* stopFlag, std::uint32_t* exitFlag,
             int timeoutMs, ZVICommKeyCallback commKeyFn);
    // Receive thread to idle, socket closed; status 2..6 -> 2 and 0, else -1.
    int Close();
    // Connects to the first reachable entry and closes again. timeoutMs bounds the whole test (not
    // each entry); a set *stopFlag (may be NULL; re-read every 100 ms) ends it. 0; -14, -18; -1000
    // stopped; -3 with a proxy; otherwise the cause of the last entry's failure: -30 refused, -31
    // timed out, -24 the host does not resolve, -32 no route.
    int TestServer(const ZVIServerInfo* servers, int timeoutMs, std::uint32_t* stopFlag = nullptr);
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
    bool GetCurrentServer(char (&ip)[kZviHostSize], std::uint32_t* port, std::uint32_t* index);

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

    // Called by the receive thread only (CReceiveThread, receive_thread.h).
    // Re-login after a lost link: the next entry, handshake and the stored login line; true when the
    // answer says "Y" (status 5). Every wait is bounded by the default time-out and ends early on
    // watch.commandPending.
    bool Reconnect(const QrxWaitWatch& watch);
    // The heartbeat accounting of seconds without received data, one second at a time; false when
    // the link is lost.
    bool HeartbeatSeconds(int seconds);
    // Seconds without received data from now until the accounting next acts (sends a heartbeat or
    // finds the link lost), at most kMaxQuietSpan: the seconds the receive thread's wait may last.
    int QuietSecondsToAct() const;
    void ResetHeartbeatCounters();
    // Heartbeat (type 2) and heartbeat answer (type 130) packets: 1 sent, 0 due (a send holds the
    // send lock: its holder sends the packet as it lets go of the lock, so the receive thread never
    // waits and the packet waits only for the one being sent), -1 failed. A due packet replaces one
    // of its kind not yet sent.
    int SendHeartbeat();
    int AnswerHeartbeat(std::uint32_t seq);
    // Lets go of m_sendLock, then sends the heartbeat packets that became due meanwhile. Every
    // sender of a packet unlocks with it.
    void UnlockSend() ZV_RELEASE(m_sendLock);
    // Runs the CommKey callback on an answer when one is installed (both keys then change).
    void ChangeCommKey(const char* answerText);
    bool HasCommKeyCallback() const;
    // Decodes one packet from in (*length bytes available; receives the bytes consumed) with the
    // receive key into text (8192 bytes): the codec's result.
    int DecodeWithReceiveKey(std::uint32_t* seq, std::uint8_t* type, char* text, const std::uint8_t* in,
                             std::uint32_t* length);
    // Shuts the socket down and ends a send waiting for room on it; the handle stays until CloseSocket.
    // Any thread; takes m_handleLock alone.
    void ShutdownSocket();
    // ShutdownSocket, then closes the socket under the send lock, so that no sender is inside a send
    // on it.
    void CloseSocket();
    int GetProtocol() const { return m_nProtocol; }
    std::uint32_t GetOptions() const { return m_nOptions; }

    // Rewrites an outgoing request line in place (field 5 order-type rule, request pairs, blanks for
    // empty fields); size is the buffer's size. The new length, or -1 when the rebuilt line would not
    // fit the buffer or a field is too long to be carried whole (the line is then left unchanged and
    // the pairs are not touched).
    int PrepareRequest(char* line, std::uint32_t* length, int size);
    // One receive of at most size bytes: the count; 0 the wait of timeoutMs (0: none) ran out or,
    // without a wait, nothing was queued; -1 closed socket, failed wait, error or close by the peer.
    int Receive(char* buf, int size, int timeoutMs);
    // Receive with a NUL behind the bytes (buf holds size + 1); -1 unless open and ready.
    int ReadAvailable(char* buf, int size, int timeoutMs);
    // Repeats Receive until n bytes came; a result below 1 ends it with that result.
    int ReceiveAll(char* buf, int n, int timeoutMs);
    // Sends the bytes: the count, 0 for nothing to send, below 1 on failure.
    int SendBuffer(const char* bytes, int length);
    // The stricter open check (function 6011 only); stores line, user and password. 0 or -14.
    int CheckLoginCmd(const char* line);
    // The third field of the CONNECT answer while ready, else 0.
    int GetConnectByte() const;

    int GetConnNo() const { return m_nConnNo; }
    CCmdQueue* GetAnswerQueue() const { return m_pAnswerQueue; }
    // The not-ready flag: 1 unless the status is 5; the exit flag of every answer wait.
    std::uint32_t* GetNotReadyFlag() { return &m_nNotReady; }

  protected:
    // Open steps (qrx_socket_open.cpp / qrx_socket_handshake.cpp).
    bool CheckOpenInput(const char* loginCmd, std::uint32_t flags, const std::uint8_t* caKey, int caKeySize);
    // cause (may be NULL): 0, or the server test's code for the failure (-3, -24, -30, -31, -32).
    int ConnectOne(int index, int timeoutMs, const QrxWaitWatch& watch, int* cause = nullptr);
    // True when an entry marked in tried holds a's address and port.
    bool SameAsTried(const ZVIServerAddr& a, const bool tried[3]) const;
    int ConnectAny(const QrxWaitWatch& watch, int timeoutMs, bool tries[3]);
    bool ConnectHandshake(int timeoutMs, const QrxWaitWatch& watch);
    bool Login(const char* line, char* answer, int timeoutMs, const QrxWaitWatch& watch);
    // Receives one whole packet into buf (16384 bytes) and decodes it into text (textSize bytes);
    // false on silence, a decode error, or bytes left over behind the packet.
    bool ReceivePacket(std::uint8_t* buf, char* text, std::size_t textSize, int timeoutMs,
                       const QrxWaitWatch& watch, int* result, std::uint32_t* seq, std::uint8_t* type);
    // Waits for readability in slices watching watch: 1 readable, 0 time-out or aborted, -1 failed.
    int WaitReadable(int timeoutMs, const QrxWaitWatch& watch);
    // Connects to host:port, the attempt bounded by timeoutMs (<= 0: no limit) and watched in slices;
    // true when connected (peer IP recorded), else false with the socket closed and *cause (may be
    // NULL) set as for ConnectOne.
    bool ConnectWatched(const char* host, std::uint16_t port, int timeoutMs, const QrxWaitWatch& watch,
                        int* cause = nullptr);
    void NotifyThread(int command, const char* what);
    // The host look-up of a connect: on the receive thread (watch with its command flag and waker)
    // one that a pending command or timeoutMs leaves behind, else a plain one. 0 and the address.
    int ResolveHostFor(const char* host, std::uint32_t* ip, int timeoutMs, const QrxWaitWatch& watch);
    // Marks a header-only packet due in slot and sends it when the send lock is free (see
    // SendHeartbeat).
    int QueueHeaderPacket(std::atomic<std::uint64_t>* slot, std::uint32_t seq);
    // Under m_sendLock: sends the due packets (1, or -1 when one failed).
    int SendDueLocked();
    // One second of the heartbeat accounting; false when the link is lost.
    bool HeartbeatSecond();
    // Create() under the send and handle locks.
    bool CreateSocket();

    const int m_nConnNo;
    int m_nStatus;              // guarded by m_statusLock (written); ZVIConnStatus
    std::uint32_t m_nNotReady;  // written under m_statusLock with SetFlag; read by waits
    int m_nMissedAnswers;       // heartbeat counters: receive thread only
    int m_nIdleSeconds;
    int m_nAnswerWaitSeconds;
    std::uint32_t m_nHeartbeatSeq;               // receive thread only (heartbeats); starts at 1
    CCmdQueue* m_pAnswerQueue;                   // fixed after construction; may be NULL
    bool m_bNotify ZV_GUARDED_BY(m_statusLock);  // off during an open
    mutable CSyncSection m_statusLock;
    CSyncSection m_sendLock;
    CSyncSection m_handleLock;  // with m_sendLock for every write of the handle; alone for a shutdown
    // Signalled with every shutdown by CloseSocket, drained when a new socket is made (under both
    // locks): a send waiting for room ends at once. Fixed after construction (may be invalid).
    plat::WakerHandle m_sendStop;
    bool m_bSendFailLogged;  // guarded by m_sendLock: the link's first failed send was logged
    // Due heartbeat packets: kHeaderDue | sequence, 0 when none. Set by the receive thread, taken
    // (exchange) under m_sendLock by whoever holds it; cleared for every new socket.
    static constexpr std::uint64_t kHeaderDue = std::uint64_t{1} << 32;
    std::atomic<std::uint64_t> m_nHeartbeatDue;
    std::atomic<std::uint64_t> m_nAnswerDue;
    ZVIServerInfo m_serverInfo;  // the validated copy; written by open / test / exchange
    char m_szLoginCmd[1024];     // login line of the last open; re-used by every re-login
    char m_szUser[20];
    char m_szPassword[20];
    int m_nProtocol;  // 0 plain, 1000..1003, 1256..1259
    std::uint8_t m_caKey[kCaKeySize];
    int m_nCaKeySize;  // 0..8192
    std::uint8_t m_sendKey[kKeySize] ZV_GUARDED_BY(m_sendLock);
    std::uint8_t m_receiveKey[kKeySize];  // the decoding thread (opener or receive thread) only
    ZviLookupSlot m_lookupSlot;           // the receive thread's last host look-up (that thread only)
    CReceiveThread* m_pReceiveThread;     // exists from StartConnect to StopConnect
    mutable CSyncSection m_pairLock;      // the four pair fields: a re-login writes them too
    char m_pairA1[100],
        m_pairA2[100];  // guarded by m_pairLock; fields 1, 2 of the last request with func != 0
    char m_pairB1[100], m_pairB2[100];  // guarded by m_pairLock; fields 1, 2 of the last continuation since
    std::uint32_t m_nOptions;           // high 16 bits of the open flags
    char m_szOrderType[20];
    std::uint8_t m_keySeed[kSeedSize];
    int* m_pSubCount;  // may be NULL
    void* m_pCommKeyContext ZV_GUARDED_BY(m_statusLock);
    ZVICommKeyCallback m_pCommKeyFn ZV_GUARDED_BY(m_statusLock);
    char m_cConnectFlag;      // kept from the CONNECT answer (field 1, first char)
    char m_szConnectDate[9];  // field 2, at most 8 characters
    int m_nConnectByte;       // field 3 (6 when 0)
};
