// '|'-separated lines of the simulated front.
#include "tools/simfront/line.h"

#include <charconv>

namespace simfront {

// Stores views into line, not copies. A final bar closes the last field and opens no new one:
// "A|b|" has two fields, "A||b" has three, and an empty line has none.
void LineView::Reset(std::string_view line) {
    fields_.clear();
    size_t start = 0;
    for (;;) {
        size_t bar = line.find('|', start);
        if (bar == std::string_view::npos) {
            if (start < line.size()) fields_.push_back(line.substr(start));
            break;
        }
        fields_.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
}

std::string_view Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// from_chars rejects a leading plus, so it is removed first. Reading stops at the first non-digit
// ("12ab" gives 12), and v stays 0 when nothing parses or the number overflows.
long ParseLong(std::string_view s) {
    s = Trim(s);
    long v = 0;
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

std::string_view LineView::At(size_t i) const { return Trim(Raw(i)); }

long LineView::Int(size_t i) const { return ParseLong(Raw(i)); }

LineBuilder& LineBuilder::Add(std::string_view field) {
    fields_.emplace_back(field);
    return *this;
}

LineBuilder& LineBuilder::Add(long value) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    fields_.emplace_back(buf, r.ptr);
    return *this;
}

// Setting field 4 of a two-field line makes it five fields long, with 2 and 3 empty.
LineBuilder& LineBuilder::Set(size_t i, std::string_view field) {
    if (fields_.size() <= i) fields_.resize(i + 1);
    fields_[i] = std::string(field);
    return *this;
}

// Nothing is escaped, so a bar inside a field would split it in two for the reader.
std::string LineBuilder::Build() const {
    std::string out;
    for (const auto& f : fields_) {
        out += f;
        out += '|';
    }
    return out;
}

// Goes through the text overload, which drops numbers below 3 and shifts the rest: field 8 is
// stored at index 5.
AnswerBody& AnswerBody::Set(size_t field, long value) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return Set(field, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

std::string PriceText(int64_t hundredths) {
    std::string s;
    // The sign is taken off first, because -50 / 100 is 0 and would lose it; this way -50 gives
    // "-0.50".
    if (hundredths < 0) {
        s = "-";
        hundredths = -hundredths;
    }
    s += std::to_string(hundredths / 100);
    s += '.';
    s += char('0' + hundredths % 100 / 10);
    s += char('0' + hundredths % 10);
    return s;
}

}  // namespace simfront
