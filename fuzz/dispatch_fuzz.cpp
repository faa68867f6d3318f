// Fuzz target of the request exchange's answer and push dispatch, in-process: one CQrxSocket that
// is never opened (no socket) and its CReceiveThread that is never started; the probe below puts
// each packet into the thread's packet buffer, as DecodePacket leaves it, and calls DispatchPacket.
// Request lines go through CQrxSocket::PrepareRequest (which remembers the request pairs), answers
// through CQrxSocket::CheckAnswerSeq after they left the answer queue.
//
// Input: byte 0: bit 0 installs a CommKey callback (answers then change both keys); bit 1 turns
// pushes off (pushSwitch 0). Then up to 32 items, each an op byte (bit 0: a request line, else a
// packet), a u16 length (little-endian) and that many bytes (a packet is cut to the packet buffer,
// 8192 bytes; a request line to its NUL or 8191 bytes).
//
// Properties checked: an answer ('A') gives 1 and leaves the answer queue as one element holding
// exactly its bytes; a push ('B') gives -2 exactly when it begins "B|||15007|", else 1, and (pushes
// on) leaves one push element of push_packet's layout: the text cut to kMaxText, a NUL, the
// connection number; the element differs from the packet only where "15" opening field 3 of a
// "B|" record became "16", and no such record is left; anything else gives -1 and queues nothing.
// A prepared request's own fields 1 and 2 make an answer that CheckAnswerSeq accepts.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "support/strings/slist.h"
#include "support/strings/str_helpers.h"
#include "transport/queue/cmd_queue.h"
#include "transport/queue/push_packet.h"
#include "transport/connection/qrx_socket.h"
#include "transport/connection/receive_thread.h"
#include "transport/zvi/zvi_state.h"

struct CReceiveThreadProbe {
    static int Dispatch(CReceiveThread* t, const uint8_t* bytes, size_t n) {
        if (n > static_cast<size_t>(CReceiveThread::kPacketSize)) n = CReceiveThread::kPacketSize;
        if (n != 0) std::memcpy(t->m_packet, bytes, n);
        t->m_packet[n] = '\0';
        t->m_nPacketLength = static_cast<int>(n);
        return t->DispatchPacket();
    }
};

namespace {

constexpr int kConnNo = 3;

void QuietLog(const char* line) { ZV_FUZZ_CHECK(std::strlen(line) < 10240); }

int CommKey(int, void*, const char* answer, char* keyText, int size) {
    const size_t n = std::strlen(answer) % static_cast<size_t>(size);
    std::memset(keyText, 'k', n);
    return static_cast<int>(n);
}

// True when a record of text[0..n) begins "B|" and its field 3 still begins "15".
bool HasUnrenamedPush(const char* text, size_t n) {
    size_t i = 0;
    while (i < n) {
        const char* rec = text + i;
        const char* nul = static_cast<const char*>(std::memchr(rec, '\0', n - i));
        const size_t len = nul != nullptr ? static_cast<size_t>(nul - rec) : n - i;
        if (len >= 2 && rec[0] == 'B' && rec[1] == '|') {
            size_t bars = 0, k = 0;
            while (k < len && bars < 3) bars += rec[k++] == '|';
            if (bars == 3 && k + 1 < len && rec[k] == '1' && rec[k + 1] == '5') return true;
        }
        i += len + 1;
    }
    return false;
}

void CheckPacket(CQrxSocket* conn, CReceiveThread* thread, const uint8_t* bytes, size_t len, bool pushOn) {
    static char out[CReceiveThread::kPacketSize + 8];
    CCmdQueue* answers = conn->GetAnswerQueue();
    CCmdQueue* pushes = Zvi().pushQueue;
    const size_t n = len < static_cast<size_t>(CReceiveThread::kPacketSize) ? len : CReceiveThread::kPacketSize;
    const int r = CReceiveThreadProbe::Dispatch(thread, bytes, len);
    const char first = n > 0 ? static_cast<char>(bytes[0]) : '\0';
    std::uint32_t tag = 0, got = 0;
    if (first == 'A') {
        ZV_FUZZ_CHECK(r == 1);
        ZV_FUZZ_CHECK(answers->GetCount() == 1 && pushes->GetCount() == 0);
        ZV_FUZZ_CHECK(answers->Pop(&tag, out, &got, nullptr, nullptr, 0) == 0);
        // The queue keeps at most 8191 bytes of an element.
        const size_t kept = n < 8191 ? n : 8191;
        ZV_FUZZ_CHECK(got == kept && std::memcmp(out, bytes, kept) == 0);
        conn->CheckAnswerSeq(out);
        return;
    }
    if (first == 'B') {
        const bool closing = n >= 10 && std::memcmp(bytes, "B|||15007|", 10) == 0;
        ZV_FUZZ_CHECK(r == (closing ? -2 : 1));
        ZV_FUZZ_CHECK(answers->GetCount() == 0);
        if (!pushOn) {
            ZV_FUZZ_CHECK(pushes->GetCount() == 0);
            return;
        }
        ZV_FUZZ_CHECK(pushes->GetCount() == 1);
        ZV_FUZZ_CHECK(pushes->Pop(&tag, out, &got, nullptr, nullptr, 0) == 0);
        std::uint32_t textLen = 0;
        std::int32_t connNo = 0;
        push_packet::Parse(out, got, &textLen, &connNo);
        const size_t cut = n < push_packet::kMaxText ? n : push_packet::kMaxText;
        ZV_FUZZ_CHECK(textLen == cut && got == cut + push_packet::kTrailer && connNo == kConnNo);
        ZV_FUZZ_CHECK(out[cut] == '\0');
        for (size_t i = 0; i < cut; ++i) {
            if (out[i] == static_cast<char>(bytes[i])) continue;
            ZV_FUZZ_CHECK(bytes[i] == '5' && out[i] == '6' && i >= 2 && out[i - 1] == '1' && out[i - 2] == '|');
        }
        ZV_FUZZ_CHECK(!HasUnrenamedPush(out, cut));
        return;
    }
    ZV_FUZZ_CHECK(r == -1);
    ZV_FUZZ_CHECK(answers->GetCount() == 0 && pushes->GetCount() == 0);
}

void CheckRequest(CQrxSocket* conn, const uint8_t* bytes, size_t len) {
    static char line[8192];
    if (len > sizeof line - 1) len = sizeof line - 1;
    if (len != 0) std::memcpy(line, bytes, len);
    line[len] = '\0';
    std::uint32_t n = 0;
    const int r = conn->PrepareRequest(line, &n, sizeof line);
    if (r < 0) return;
    ZV_FUZZ_CHECK(static_cast<size_t>(r) == std::strlen(line) && n == static_cast<std::uint32_t>(r));
    // The answer to this request carries its fields 1 and 2 back.
    CSList l;
    l.Split(line, '|');
    char f1[100], f2[100];
    StrCopy(l.GetAt(1), f1, sizeof f1);
    StrCopy(l.GetAt(2), f2, sizeof f2);
    Trim(f2);
    if (f2[0] == '\0') return;  // no pair remembered (or only the earlier request's)
    const std::string answer = std::string("A|") + f1 + "|" + f2 + "|Y|";
    ZV_FUZZ_CHECK(conn->CheckAnswerSeq(answer.c_str()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t control = in.Byte();
    ZviState& z = Zvi();
    static bool ready = false;
    if (!ready) {
        z.param.pOnWriteLog = QuietLog;
        z.param.logLevel = 9;
        z.param.answerCapacity = 4;
        z.pushQueue = new CCmdQueue("推送队列", 4);
        ready = true;
    }
    const bool pushOn = (control & 2) == 0;
    z.param.pushSwitch = pushOn ? 1 : 0;
    // A fresh connection per input: no request pairs remembered from an earlier one.
    CQrxSocket* conn = new CQrxSocket(kConnNo);
    ZV_FUZZ_CHECK(conn->GetAnswerQueue() != nullptr);
    conn->SetOrderType("OT#1");
    if ((control & 1) != 0) conn->SetCommKeyCallback(nullptr, CommKey);
    CReceiveThread* thread = new CReceiveThread(conn);

    for (int k = 0; k < 32 && in.size() > 0; ++k) {
        const uint8_t op = in.Byte();
        size_t len = in.U16();
        if (len > in.size()) len = in.size();
        std::vector<uint8_t> item(in.data(), in.data() + len);  // a buffer of its own size
        for (size_t i = 0; i < len; ++i) in.Byte();
        if ((op & 1) != 0)
            CheckRequest(conn, item.data(), item.size());
        else
            CheckPacket(conn, thread, item.data(), item.size(), pushOn);
    }
    z.pushQueue->Clear();
    delete thread;
    delete conn;
    return 0;
}
