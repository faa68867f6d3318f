// TextOut: appends text and numbers to a caller's fixed buffer, never past its end, always
// terminated; numbers through std::to_chars (no locale, no allocation). Used by the pack dumps and
// the market-data line writer. Not shared: one object per call on one thread.
#ifndef ZV_UDP_TEXT_OUT_H
#define ZV_UDP_TEXT_OUT_H

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>

class TextOut {
  public:
    // out must hold size bytes; size 0 makes a sink that writes nothing.
    TextOut(char* out, size_t size)
        : m_begin(out), m_cur(out), m_end(size == 0 ? out : out + size - 1), m_writable(size != 0) {
        Terminate();
    }

    void Put(const char* text, size_t n) {
        size_t room = static_cast<size_t>(m_end - m_cur);
        if (n > room) {
            n = room;
            m_overflow = true;
        }
        if (n == 0) return;  // also keeps a null sink (out null, size 0) away from memcpy
        std::memcpy(m_cur, text, n);
        m_cur += n;
        Terminate();
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void PutChar(char c) {
        if (m_cur == m_end) {
            m_overflow = true;  // as Put of one byte without room
            return;
        }
        *m_cur++ = c;
        Terminate();
    }
    // A text of at most width bytes, up to its NUL.
    void PutBounded(const char* text, size_t width) { Put(text, strnlen(text, width)); }
    void PutInt(long long v) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        Put(buf, static_cast<size_t>(r.ptr - buf));
    }
    // Six decimals, as "%f" writes in the C locale (the exact binary value, rounded half to even).
    // Prices below 10^9 whose sixth decimal is not a near tie take a short integer road with the
    // same result; everything else goes through std::to_chars.
    void PutFixed6(double v) {
        char buf[400];                     // the largest double has 309 integer digits
        if (v == 0 && !std::signbit(v)) {  // the most common value of a line
            Put("0.000000", 8);
            return;
        }
        const double a = std::fabs(v);
        if (a < 1e9) {
            // n: a * 10^6 rounded to a near integer; d: the exact a * 10^6 - n, rounded once (fma),
            // so |d| well below one half proves n is the correctly rounded value.
            const unsigned long long n = static_cast<unsigned long long>(a * 1e6 + 0.5);
            const double d = std::fma(a, 1e6, -static_cast<double>(n));
            if (std::fabs(d) < 0.4999) {
                char* p = buf;
                if (std::signbit(v)) *p++ = '-';
                p = std::to_chars(p, buf + sizeof buf, n / 1000000).ptr;
                *p++ = '.';
                unsigned long long frac = n % 1000000;
                for (int i = 5; i >= 0; --i) {
                    p[i] = static_cast<char>('0' + frac % 10);
                    frac /= 10;
                }
                Put(buf, static_cast<size_t>(p + 6 - buf));
                return;
            }
        }
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
        Put(buf, static_cast<size_t>(r.ptr - buf));
    }
    // Replaces the last character written (if any) by nothing; used to drop a trailing comma.
    void DropLast() {
        if (m_cur > m_begin) {
            --m_cur;
            Terminate();
        }
    }

    size_t size() const { return static_cast<size_t>(m_cur - m_begin); }
    bool overflow() const { return m_overflow; }

  private:
    void Terminate() {
        if (m_writable) *m_cur = '\0';
    }

    char* m_begin;
    char* m_cur;
    char* m_end;  // last byte, kept for the NUL
    bool m_writable;
    bool m_overflow = false;
};

#endif  // ZV_UDP_TEXT_OUT_H
