#include "udp/market_line.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "udp/text_out.h"

namespace {

// Empty must stay first: its value 0 is what MakeTable leaves in positions it does not assign.
enum class Src : uint8_t { Empty, Literal, Int, Double, Text, Code };

struct LineField {
    Src src;
    uint16_t offset;  // in PackRecord
    uint8_t width;    // of a text field
    const char* literal;
};

constexpr int kLineFields = 63;

struct LineTable {
    LineField f[kLineFields];
};

#define ZV_INT(n) \
    LineField { Src::Int, offsetof(PackRecord, n), 0, nullptr }
#define ZV_DBL(n) \
    LineField { Src::Double, offsetof(PackRecord, n), 0, nullptr }
// Brace initialisation makes a text field wider than 255 bytes a compile error rather than a cut
// width.
#define ZV_TXT(n) \
    LineField { Src::Text, offsetof(PackRecord, n), sizeof(PackRecord::n), nullptr }
#define ZV_LIT(s) \
    LineField { Src::Literal, 0, 0, s }

constexpr LineTable MakeTable() {
    // The index is the position in the line, so moving an entry changes the format. Unassigned
    // positions, such as 1, 2 and 32 to 39, still yield their '|': a line begins B|||16001|1| and
    // then LVOL2.
    LineTable t{};
    t.f[0] = ZV_LIT("B");
    t.f[3] = ZV_LIT("16001");
    t.f[4] = ZV_LIT("1");
    t.f[5] = ZV_INT(LVOL2);
    t.f[8] = ZV_TXT(SMARKET_CODE);
    t.f[10] = LineField{Src::Code, 0, 0, nullptr};
    t.f[12] = ZV_DBL(DAMT31);
    t.f[13] = ZV_DBL(DAMT20);
    t.f[14] = ZV_DBL(DAMT24);
    t.f[15] = ZV_DBL(DAMT25);
    t.f[16] = ZV_DBL(DAMT23);
    t.f[17] = ZV_INT(LVOL11);
    t.f[18] = ZV_DBL(DAMT17);
    t.f[19] = ZV_DBL(DAMT26);
    t.f[20] = ZV_DBL(DAMT21);
    t.f[21] = ZV_DBL(DAMT22);
    t.f[22] = ZV_INT(LVOL9);
    t.f[23] = ZV_INT(LVOL10);
    t.f[24] = ZV_DBL(DAMT27);
    t.f[25] = ZV_DBL(DAMT28);
    t.f[26] = ZV_DBL(DAMT32);
    t.f[27] = ZV_DBL(DAMT33);
    t.f[28] = ZV_DBL(DAMT29);
    t.f[29] = ZV_DBL(DAMT30);
    t.f[30] = ZV_INT(LVOL12);
    t.f[31] = ZV_TXT(SDATE1);
    t.f[40] = ZV_INT(LVOL0);
    t.f[41] = ZV_DBL(DAMT0);
    t.f[42] = ZV_INT(LVOL1);
    t.f[43] = ZV_DBL(DAMT1);
    t.f[44] = ZV_INT(LVOL3);
    t.f[45] = ZV_DBL(DAMT2);
    t.f[46] = ZV_INT(LVOL4);
    t.f[47] = ZV_DBL(DAMT3);
    t.f[48] = ZV_INT(LVOL8);
    t.f[49] = ZV_DBL(DAMT4);
    t.f[50] = ZV_INT(LBANK_ACC_TYPE);
    t.f[51] = ZV_DBL(DAMT5);
    t.f[52] = ZV_INT(LBANK_ACC_TYPE2);
    t.f[53] = ZV_DBL(DAMT6);
    t.f[54] = ZV_INT(LSERIAL0);
    t.f[55] = ZV_DBL(DAMT7);
    t.f[56] = ZV_DBL(DAMT8);
    t.f[57] = ZV_INT(LVOL5);
    t.f[58] = ZV_TXT(SDATE0);
    t.f[59] = ZV_TXT(STIME0);
    t.f[60] = ZV_INT(LVOL7);
    t.f[61] = ZV_DBL(DAMT10);
    t.f[62] = ZV_DBL(DAMT9);
    return t;
}

#undef ZV_INT
#undef ZV_DBL
#undef ZV_TXT
#undef ZV_LIT

constexpr LineTable kLine = MakeTable();

// Bytes from 0x80 up pass unchanged.
bool Unsafe(unsigned char c) { return c == '|' || c < 0x20 || c == 0x7F; }

// Appends a text of at most width bytes (up to its NUL), '|' and control bytes as blanks. One
// pass maps the bytes into a small buffer that goes out with one copy: the texts are short.
void PutClean(TextOut& t, const char* text, size_t width) {
    char buf[64];
    size_t n = 0;
    for (size_t i = 0; i < width && text[i] != '\0'; ++i) {
        const char c = text[i];
        buf[n++] = Unsafe(static_cast<unsigned char>(c)) ? ' ' : c;
        if (n == sizeof buf) {
            t.Put(buf, n);
            n = 0;
        }
    }
    t.Put(buf, n);
}

void PutCode(TextOut& t, const PackRecord& rec, int status) {
    if (status == 0) {
        const size_t stock = strnlen(rec.SSTOCK_CODE, sizeof rec.SSTOCK_CODE);
        PutClean(t, rec.SSTOCK_CODE, stock);
        // SDATE1 gets only what the stock code leaves of kInstrumentCodeMax, or its own width if
        // that is less.
        PutClean(
            t, rec.SDATE1,
            kInstrumentCodeMax - stock < sizeof rec.SDATE1 ? kInstrumentCodeMax - stock : sizeof rec.SDATE1);
    } else {
        PutClean(t, rec.SCUST_LIMIT, sizeof rec.SCUST_LIMIT);
    }
}

// Field I of the line and its '|'. The table is known at compile time, so each field becomes
// its own straight code: a loop over the table paid a mispredicted jump per field.
template <size_t I>
inline void PutField(TextOut& t, const PackRecord& rec) {
    constexpr LineField f = kLine.f[I];
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&rec);
    if constexpr (f.src == Src::Literal) {
        t.Put(f.literal);
    } else if constexpr (f.src == Src::Int) {
        int32_t v;
        std::memcpy(&v, base + f.offset, 4);
        t.PutInt(v);
    } else if constexpr (f.src == Src::Double) {
        double v;
        std::memcpy(&v, base + f.offset, 8);
        if (v != kNoPrice) t.PutFixed6(v);
    } else if constexpr (f.src == Src::Text) {
        PutClean(t, reinterpret_cast<const char*>(base + f.offset), f.width);
    } else if constexpr (f.src == Src::Code) {
        PutCode(t, rec, RecordStatus(rec));
    }
    t.PutChar('|');
}

template <size_t... I>
void PutFields(TextOut& t, const PackRecord& rec, std::index_sequence<I...>) {
    (PutField<I>(t, rec), ...);
}

}  // namespace

int RecordStatus(const PackRecord& rec) {
    const char* s = rec.SSTATUS0;
    // Parses like atoi but stays inside the field: "7x" gives 7, "-12" gives -12, and a blank text
    // gives 0, which makes PutCode take the stock code.
    const size_t n = strnlen(s, sizeof rec.SSTATUS0);
    size_t i = 0;
    while (i < n && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int v = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
    return negative ? -v : v;
}

size_t RecordInstrumentCode(const PackRecord& rec, int status, char* out, size_t outSize) {
    TextOut t(out, outSize);
    PutCode(t, rec, status);
    return t.size();
}

size_t WriteMarketDataLine(const PackRecord& rec, char* out, size_t outSize) {
    TextOut t(out, outSize);
    PutFields(t, rec, std::make_index_sequence<kLineFields>());
    if (t.overflow()) {
        if (outSize != 0) out[0] = '\0';
        return 0;
    }
    return t.size();
}
