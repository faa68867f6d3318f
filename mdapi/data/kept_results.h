// CKeptInstrResults: the subscription results that the request thread has reconciled and the
// reply thread has not reported yet, one per request, each under the tag its message carries.
//
// A group's result set holds one answer's result at a time, so a second request reconciled
// before the first is reported would overwrite (or, when the first report empties it, lose)
// the first one's rows. Each request's rows are therefore copied here when it is reconciled and
// taken back by the report of exactly that request.
//
// Tags grow with every kept result (one counter per data manager). The reply thread reports in
// the order the request thread posted, so taking a tag also drops every older result of the
// group: those belong to messages that were never delivered (a full reply queue). At most
// kMaxKept results wait; beyond that the oldest is dropped.
//
// Thread-safety: none of its own; the data manager calls it under the group's set lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

template <class Record>
class CKeptInstrResults {
  public:
    static constexpr size_t kMaxKept = 4096;

    // Keeps rows under tag; false when an older result had to be dropped for room.
    bool Keep(uint32_t tag, std::vector<Record> rows) {
        m_kept.push_back(SKept{tag, std::move(rows)});
        if (m_kept.size() <= kMaxKept) return true;
        m_kept.pop_front();
        return false;
    }

    // Moves the rows kept under tag into out and forgets them and every older result; false
    // (out empty) when none is kept under tag (forgotten at a disconnect, or never kept).
    bool Take(uint32_t tag, std::vector<Record>* out) {
        out->clear();
        for (size_t i = 0; i < m_kept.size(); ++i) {
            if (m_kept[i].tag != tag) continue;
            *out = std::move(m_kept[i].rows);
            m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return true;
        }
        return false;
    }

    void Clear() { m_kept.clear(); }
    size_t Count() const { return m_kept.size(); }

  private:
    struct SKept {
        uint32_t tag;
        std::vector<Record> rows;
    };
    std::deque<SKept> m_kept;
};
