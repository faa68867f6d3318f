// Scripted misbehaviour of the simulated front.
//
// Tests switch faults on and off while sessions run; sessions read the script
// at each step. Thread-safety: every member is safe from any thread; mutex_
// guards all fields.
#pragma once

#include <mutex>
#include <string>

namespace simfront {

// How answers get a wrong request pair (fields 1 and 2).
enum class WrongSequence {
    kOff,
    kWrongThenRight,  // a wrong answer first, then the right one
    kWrongOnly,       // only the wrong answer: the client waits in vain
};

// A snapshot of the faults in force.
struct Faults {
    bool silent = false;      // no answers, heartbeats or pushes
    int answer_delay_ms = 0;  // answers wait this long
    int delay_function = 0;   // 0: every answer is delayed; else only this function's
    WrongSequence wrong_sequence = WrongSequence::kOff;
    int wrong_sequence_count = 0;     // answers still to get the wrong pair
    bool wrong_packet_seq = false;    // answers carry another packet sequence number
    bool wildcard_pair = false;       // answers carry the pair that matches any request
    bool glue_after_connect = false;  // bytes of another packet follow the CONNECT answer
    bool refuse_handshake = false;    // the CONNECT answer is wrong
    bool drop_on_connect = false;     // the link is closed instead of answering CONNECT
    int refuse_logins = 0;            // logins still to refuse (-1: all)
    int refuse_code = 1001;           // code of a refused login
    std::string refuse_text = "用户名或密码错误";
    int drop_after_function = 0;  // close the link after answering this function once
    bool stop_reading = false;    // logged-in sessions read nothing (the client's sends back up)
};

class FaultScript {
  public:
    Faults Get() const;
    void Set(const Faults& f);
    void Reset() { Set(Faults{}); }

    void SetSilent(bool on);
    void SetAnswerDelay(int ms, int function = 0);
    void SetWrongSequence(WrongSequence mode, int count = 1);
    void SetWrongPacketSeq(bool on);
    // Answers carry fields 1 and 2 "1919750603503" and "00" instead of the
    // request's, which a client accepts for any request.
    void SetWildcardPair(bool on);
    void SetGlueAfterConnect(bool on);
    void SetRefuseHandshake(bool on);
    void SetDropOnConnect(bool on);
    // Logged-in sessions stop reading their socket (their own heartbeats and pushes go on), so a
    // client's sends fill the socket buffers and then block.
    void SetStopReading(bool on);
    void RefuseLogins(int count, int code, const std::string& text);
    void DropAfterFunction(int function);

    // Takes one wrong-sequence answer if any is due; returns the mode to apply.
    WrongSequence TakeWrongSequence();
    // Takes one login refusal if any is due.
    bool TakeLoginRefusal(int* code, std::string* text);
    // Takes the drop-after trigger when function matches.
    bool TakeDropAfter(int function);

  private:
    mutable std::mutex mutex_;
    Faults f_;  // guarded by mutex_
};

}  // namespace simfront
