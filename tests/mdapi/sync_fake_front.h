// A scripted front behind the send-and-answer seam (MdSetLineSender) for the
// tests of the synchronisation queries: each function number has a head answer
// and rows; continuation lines fetch the rows of the last head in turn. Every
// line sent is recorded. Transport failures can be scripted for a head or for
// one row. Installed for the lifetime of the object (one at a time).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "mdapi/protocol/line_protocol.h"
#include "mdapi/protocol/line_sender.h"
#include "support/strings/slist.h"
#include "support/util/safe_string.h"

namespace synctest {

struct SScript {
    std::string head;               // the head answer line
    std::vector<std::string> rows;  // row answers, in order; the last repeats when asked for more
    int headFailure = 0;            // non-zero: the head send fails with this code
    int rowFailureAt = -1;          // row index whose send fails with rowFailureCode
    int rowFailureCode = -2;
};

class CFakeFront {
  public:
    CFakeFront() {
        current_ = this;
        previous_ = MdSetLineSender(&CFakeFront::Send);
    }
    ~CFakeFront() {
        MdSetLineSender(previous_);
        current_ = nullptr;
    }
    CFakeFront(const CFakeFront&) = delete;
    CFakeFront& operator=(const CFakeFront&) = delete;

    void Set(int function, SScript s) { scripts_[function] = std::move(s); }
    // A "Y" head with n rows given.
    static SScript Yes(std::vector<std::string> rows, const std::string& extra = "") {
        SScript s;
        s.head = "A| |0|Y|" + std::to_string(rows.size()) + "|" + extra;
        s.rows = std::move(rows);
        return s;
    }
    static SScript Line(const std::string& head) {
        SScript s;
        s.head = head;
        return s;
    }

    const std::vector<std::string>& Sent() const { return sent_; }
    // Function numbers of the head lines sent, in order.
    std::vector<int> Heads() const {
        std::vector<int> out;
        for (const auto& l : sent_) {
            CSList f;
            f.Split(l.c_str(), '|');
            const int fn = std::atoi(f.GetAt(mdproto::kFieldFunction));
            if (fn != mdproto::kFuncContinuation) out.push_back(fn);
        }
        return out;
    }
    size_t RowLinesSent() const {
        size_t n = 0;
        for (const auto& l : sent_) {
            CSList f;
            f.Split(l.c_str(), '|');
            if (std::atoi(f.GetAt(mdproto::kFieldFunction)) == mdproto::kFuncContinuation) ++n;
        }
        return n;
    }
    int lastConn = -1;

  private:
    static int Send(int conn, const char* request, char* answer, int size) {
        CFakeFront* self = current_;
        self->lastConn = conn;
        self->sent_.emplace_back(request);
        CSList f;
        f.Split(request, '|');
        const int fn = std::atoi(f.GetAt(mdproto::kFieldFunction));
        std::string out;
        if (fn != mdproto::kFuncContinuation) {
            auto it = self->scripts_.find(fn);
            if (it == self->scripts_.end()) {
                self->active_ = nullptr;
                out = "A| |0|N|99|no such function|";
            } else {
                if (it->second.headFailure != 0) return it->second.headFailure;
                self->active_ = &it->second;
                self->nextRow_ = 0;
                out = it->second.head;
            }
        } else {
            SScript* s = self->active_;
            if (s == nullptr || s->rows.empty()) return -2;
            const int i = self->nextRow_++;
            if (i == s->rowFailureAt) return s->rowFailureCode;
            out = s->rows[static_cast<size_t>(i) < s->rows.size() ? static_cast<size_t>(i)
                                                                  : s->rows.size() - 1];
        }
        SafeCopy(answer, out.c_str(), static_cast<size_t>(size - 1));
        return 0;
    }

    static inline CFakeFront* current_ = nullptr;
    MdLineSendFn previous_ = nullptr;
    std::map<int, SScript> scripts_;
    SScript* active_ = nullptr;
    int nextRow_ = 0;
    std::vector<std::string> sent_;
};

}  // namespace synctest
