// '|'-separated protocol lines as the simulated front reads and writes them.
//
// Fields are numbered from 0; a field that a line lacks reads as empty; fields
// are compared trimmed, since clients write an empty field as one blank.
// Thread-safety: plain values, no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace simfront {

// A split view of one line; the viewed text must outlive it.
class LineView {
  public:
    LineView() = default;
    explicit LineView(std::string_view line) { Reset(line); }
    void Reset(std::string_view line);

    size_t Count() const { return fields_.size(); }
    // Field i as it arrived (empty when missing).
    std::string_view Raw(size_t i) const { return i < fields_.size() ? fields_[i] : std::string_view(); }
    // Field i without surrounding blanks.
    std::string_view At(size_t i) const;
    // Field i as a decimal integer; 0 for a blank or non-number.
    long Int(size_t i) const;

  private:
    std::vector<std::string_view> fields_;
};

std::string_view Trim(std::string_view s);
long ParseLong(std::string_view s);

// Builds a line field by field, each followed by '|'.
class LineBuilder {
  public:
    LineBuilder& Add(std::string_view field);
    LineBuilder& Add(long value);
    // Sets field i (growing the line with empty fields as needed).
    LineBuilder& Set(size_t i, std::string_view field);
    std::string Build() const;

  private:
    std::vector<std::string> fields_;
};

// An answer's fields from field 3 on, set by their numbers in the whole line
// ("A|f1|f2|" is added by the session).
class AnswerBody {
  public:
    AnswerBody& Set(size_t field, std::string_view text) {
        if (field >= 3) b_.Set(field - 3, text);
        return *this;
    }
    AnswerBody& Set(size_t field, long value);
    std::string Build() const { return b_.Build(); }

  private:
    LineBuilder b_;
};

// A price in hundredths as decimal text ("1234.50").
std::string PriceText(int64_t hundredths);

}  // namespace simfront
