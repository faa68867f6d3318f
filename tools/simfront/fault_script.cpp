// Scripted misbehaviour of the simulated front.
#include "tools/simfront/fault_script.h"

namespace simfront {

// Holds the faults the simulated front should show, in one Faults value that every method reads or
// changes under mutex_. Set replaces the whole value, while the other setters change single
// settings and leave the rest. Get returns a copy and uses nothing up; the Take methods test a
// fault and consume it in one locked step, so two threads cannot both take the last one.
Faults FaultScript::Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return f_;
}

void FaultScript::Set(const Faults& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    f_ = f;
}

void FaultScript::SetStopReading(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    f_.stop_reading = on;
}

void FaultScript::SetSilent(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    f_.silent = on;
}

// Both fields change under one lock, so Get cannot return the new delay with the old function.
void FaultScript::SetAnswerDelay(int ms, int function) {
    std::lock_guard<std::mutex> lock(mutex_);
    f_.answer_delay_ms = ms;
    f_.delay_function = function;
}

void FaultScript::SetWrongSequence(WrongSequence mode, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    f_.wrong_sequence = mode;
    f_.wrong_sequence_count = count;
}

void FaultScript::SetWrongPacketSeq(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    f_.wrong_packet_seq = on;
}

void FaultScript::SetWildcardPair(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    f_.wildcard_pair = on;
}

void FaultScript::SetGlueAfterConnect(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    f_.glue_after_connect = on;
}

void FaultScript::SetRefuseHandshake(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    f_.refuse_handshake = on;
}

void FaultScript::SetDropOnConnect(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    f_.drop_on_connect = on;
}

// A positive count refuses that many logins, zero refuses none, and a negative count is never used
// up.
void FaultScript::RefuseLogins(int count, int code, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    f_.refuse_logins = count;
    f_.refuse_code = code;
    f_.refuse_text = text;
}

void FaultScript::DropAfterFunction(int function) {
    std::lock_guard<std::mutex> lock(mutex_);
    f_.drop_after_function = function;
}

WrongSequence FaultScript::TakeWrongSequence() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (f_.wrong_sequence == WrongSequence::kOff || f_.wrong_sequence_count == 0) return WrongSequence::kOff;
    // Only a positive count goes down: with 2, two calls return the mode and the third returns
    // kOff. A negative count lasts until it is set again.
    if (f_.wrong_sequence_count > 0) --f_.wrong_sequence_count;
    return f_.wrong_sequence;
}

// When it returns false, code and text are left untouched.
bool FaultScript::TakeLoginRefusal(int* code, std::string* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (f_.refuse_logins == 0) return false;
    if (f_.refuse_logins > 0) --f_.refuse_logins;
    *code = f_.refuse_code;
    *text = f_.refuse_text;
    return true;
}

bool FaultScript::TakeDropAfter(int function) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (f_.drop_after_function == 0 || f_.drop_after_function != function) return false;
    // Works once: the match clears the setting, so the same function does not trigger again until
    // DropAfterFunction is called. Zero means off.
    f_.drop_after_function = 0;
    return true;
}

}  // namespace simfront
