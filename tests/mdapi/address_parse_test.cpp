// Front and name-server address strings and their parsed records; the masked
// registration trace; the locale-independent field readers.
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <clocale>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "mdapi/data/address_parse.h"
#include "mdapi/data/md_data_mgr.h"
#include "mdapi/data/text_fields.h"

namespace {

// Gives each CMdDataMgr the same all-zero instance information, so no result depends on leftover
// stack contents.
SMdInstanceInfoField ZeroInfo() {
    SMdInstanceInfoField info;
    std::memset(&info, 0, sizeof(info));
    return info;
}

// Gives null both for an empty table and for several rows, so the caller's single null check also
// proves that exactly one row was added.
const SZVFFrontAddressField* OnlyFront(CMdDataMgr& dm) {
    CFrontAddressTable* t = dm.GetFrontTable();
    return t->GetCount() == 1 ? (*t)[0] : nullptr;
}

// The cases fill this struct by position, so a new member has to go at the end or be added to
// every row.
struct FrontCase {
    const char* address;
    const char* host;
    int port;
    int proxyType;
    const char* proxyHost;
    int proxyPort;
    const char* user;
    const char* password;
};

TEST(AddressParse, FrontForms) {
    const FrontCase cases[] = {
        {"tcp://192.0.2.1:7000", "192.0.2.1", 7000, 0, "", 0, "", ""},
        {"tcp://front.example:17001", "front.example", 17001, 0, "", 0, "", ""},
        {"socks4://192.0.2.1:7000/192.0.2.9:1080", "192.0.2.1", 7000, 1, "192.0.2.9", 1080, "", ""},
        {"socks4://192.0.2.1:7000/u:pw@192.0.2.9:1080", "192.0.2.1", 7000, 1, "192.0.2.9", 1080, "u", "pw"},
        {"socks5://192.0.2.1:7000/192.0.2.9:1080", "192.0.2.1", 7000, 2, "192.0.2.9", 1080, "", ""},
        {"socks5://192.0.2.1:7000/u:pw@192.0.2.9:1080", "192.0.2.1", 7000, 3, "192.0.2.9", 1080, "u", "pw"},
        {"http://192.0.2.1:7000/192.0.2.9:8080", "192.0.2.1", 7000, 4, "192.0.2.9", 8080, "", ""},
        {"http://192.0.2.1:7000/u:pw@192.0.2.9:8080", "192.0.2.1", 7000, 5, "192.0.2.9", 8080, "u", "pw"},
        // Passwords holding ':' or '@' keep the proxy instead of dropping it.
        {"socks5://192.0.2.1:7000/u:p:w@192.0.2.9:1080", "192.0.2.1", 7000, 3, "192.0.2.9", 1080, "u", "p:w"},
        {"http://192.0.2.1:7000/u:a:b:c@192.0.2.9:8080", "192.0.2.1", 7000, 5, "192.0.2.9", 8080, "u",
         "a:b:c"},
        {"socks5://192.0.2.1:7000/u:p@w@192.0.2.9:1080", "192.0.2.1", 7000, 3, "192.0.2.9", 1080, "u", "p@w"},
        // IPv6 hosts, with and without brackets.
        {"tcp://[2001:db8::1]:7000", "[2001:db8::1]", 7000, 0, "", 0, "", ""},
        {"tcp://2001:db8::1:7000", "2001:db8::1", 7000, 0, "", 0, "", ""},
        {"tcp://[::1]:7000", "[::1]", 7000, 0, "", 0, "", ""},
        // Bad input: no scheme, no port, a port that is not a number, cut fields (a port out of
        // range and a host too long for its field are refused: md_data_mgr_log_test.cpp).
        {"192.0.2.1:7000", " ", 0, 0, "", 0, "", ""},
        {"tcp://192.0.2.1", "192.0.2.1", 0, 0, "", 0, "", ""},
        {"tcp://192.0.2.1:abc", "192.0.2.1", 0, 0, "", 0, "", ""},
        {"tcp://192.0.2.1:70x", "192.0.2.1", 70, 0, "", 0, "", ""},
        {"", " ", 0, 0, "", 0, "", ""},
        {"tcp:", " ", 0, 0, "", 0, "", ""},
        {"socks5://192.0.2.1:7000/", "192.0.2.1", 7000, 2, "", 0, "", ""},
        {"socks5://h:1/averyveryverylonguser:pw@ph:2", "h", 1, 3, "ph", 2, "averyveryverylo", "pw"},
    };
    for (const FrontCase& c : cases) {
        SCOPED_TRACE(c.address);
        CMdDataMgr dm(nullptr, ZeroInfo());
        dm.ParseFront(c.address);
        const SZVFFrontAddressField* f = OnlyFront(dm);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->Address, c.address);
        EXPECT_STREQ(f->Host, c.host);
        EXPECT_EQ(f->Port, c.port);
        EXPECT_EQ(f->ProxyType, c.proxyType);
        EXPECT_STREQ(f->ProxyHost, c.proxyHost);
        EXPECT_EQ(f->ProxyPort, c.proxyPort);
        EXPECT_STREQ(f->ProxyUser, c.user);
        EXPECT_STREQ(f->ProxyPassword, c.password);
        EXPECT_EQ(dm.GetUdpSetting().Enabled, 0);
    }
}

TEST(AddressParse, FrontTableKeysAndUdp) {
    CMdDataMgr dm(nullptr, ZeroInfo());
    dm.ParseFront("tcp://192.0.2.1:7000");
    dm.ParseFront("tcp://192.0.2.1:7000");  // same text: one row
    dm.ParseFront("tcp://192.0.2.2:7000");
    EXPECT_EQ(dm.GetFrontTable()->GetCount(), 2);
    EXPECT_STREQ((*dm.GetFrontTable())[1]->Host, "192.0.2.2");  // registration order

    dm.ParseFront("udp://0.0.0.0:7100");
    dm.ParseFront("udp://0.0.0.0:7200");  // the last one wins
    EXPECT_EQ(dm.GetFrontTable()->GetCount(), 2);
    EXPECT_EQ(dm.GetUdpSetting().Enabled, 1);
    EXPECT_EQ(dm.GetUdpSetting().Port, 7200u);

    // A text longer than the address field is cut to 100 characters for the key; its host of 67
    // characters fits its field whole.
    std::string longText = "tcp://" + std::string(67, 'h') + ":1/" + std::string(40, 'x') + ":2";
    dm.ParseFront(longText.c_str());
    EXPECT_EQ(dm.GetFrontTable()->GetCount(), 3);
    EXPECT_EQ(std::strlen((*dm.GetFrontTable())[2]->Address), 100u);
    EXPECT_EQ(std::string((*dm.GetFrontTable())[2]->Host), std::string(67, 'h'));
    EXPECT_EQ((*dm.GetFrontTable())[2]->Port, 1);
}

// The two table counts prove that null addresses add no row. For SetUserInfo and SetLoginInfo the
// test asks no more than that a null argument is survived.
TEST(AddressParse, NullRegistrationsAreIgnored) {
    CMdDataMgr dm(nullptr, ZeroInfo());
    dm.ParseFront(nullptr);
    dm.ParseNameServer(nullptr);
    dm.SetUserInfo(nullptr);
    dm.SetLoginInfo(nullptr);
    EXPECT_EQ(dm.GetFrontTable()->GetCount(), 0);
    EXPECT_EQ(dm.GetNsTable()->GetCount(), 0);
}

// key is the text expected in Address, which differs from the input when a QCT suffix has been
// taken off.
struct NsCase {
    const char* address;
    const char* key;
    int qct;
    const char* host;
    int port;
    int proxyType;
    const char* proxyHost;
    int proxyPort;
    const char* user;
    const char* password;
};

// Name servers number their proxies differently from fronts: socks5 with a user is 2 here and 3
// there, and http with a user is 3 here and 5 there. Code that handles both record kinds must not
// share these values.
TEST(AddressParse, NameServerForms) {
    // Only a suffix spelled ",QCT=" is removed from the key. ",QCT", ",qct=3" and ",x=3" stay in
    // it and leave QCT at 0, yet the port still reads 9000 because the number ends at the comma.
    // "QCT=abc" is removed but counts as 0, and a value too large for int saturates at INT_MAX.
    const NsCase cases[] = {
        {"tcp://192.0.2.5:9000", "tcp://192.0.2.5:9000", 0, "192.0.2.5", 9000, 0, "", 0, "", ""},
        {"tcp://192.0.2.5:9000,QCT=3", "tcp://192.0.2.5:9000", 3, "192.0.2.5", 9000, 0, "", 0, "", ""},
        {"tcp://192.0.2.5:9000,x=3", "tcp://192.0.2.5:9000,x=3", 0, "192.0.2.5", 9000, 0, "", 0, "", ""},
        {"tcp://192.0.2.5:9000,QCT", "tcp://192.0.2.5:9000,QCT", 0, "192.0.2.5", 9000, 0, "", 0, "", ""},
        {"tcp://192.0.2.5:9000,qct=3", "tcp://192.0.2.5:9000,qct=3", 0, "192.0.2.5", 9000, 0, "", 0, "", ""},
        {"tcp://192.0.2.5:9000,QCT=abc", "tcp://192.0.2.5:9000", 0, "192.0.2.5", 9000, 0, "", 0, "", ""},
        {"tcp://192.0.2.5:9000,QCT=99999999999", "tcp://192.0.2.5:9000", INT_MAX, "192.0.2.5", 9000, 0, "", 0,
         "", ""},
        {"socks4://192.0.2.5:9000/192.0.2.9:1080", "socks4://192.0.2.5:9000/192.0.2.9:1080", 0, "192.0.2.5",
         9000, 1, "192.0.2.9", 1080, "", ""},
        {"socks5://192.0.2.5:9000/u:pw@192.0.2.9:1080,QCT=2", "socks5://192.0.2.5:9000/u:pw@192.0.2.9:1080",
         2, "192.0.2.5", 9000, 2, "192.0.2.9", 1080, "u", "pw"},
        {"http://192.0.2.5:9000/u:pw@192.0.2.9:8080", "http://192.0.2.5:9000/u:pw@192.0.2.9:8080", 0,
         "192.0.2.5", 9000, 3, "192.0.2.9", 8080, "u", "pw"},
        {"http://192.0.2.5:9000/u:p:w@192.0.2.9:8080", "http://192.0.2.5:9000/u:p:w@192.0.2.9:8080", 0,
         "192.0.2.5", 9000, 3, "192.0.2.9", 8080, "u", "p:w"},
        {"tcp://[2001:db8::5]:9000,QCT=1", "tcp://[2001:db8::5]:9000", 1, "[2001:db8::5]", 9000, 0, "", 0, "",
         ""},
        {"tcp://2001:db8::5:9000", "tcp://2001:db8::5:9000", 0, "2001:db8::5", 9000, 0, "", 0, "", ""},
        {"udp://192.0.2.5:9000", "udp://192.0.2.5:9000", 0, "192.0.2.5", 9000, 0, "", 0, "", ""},
        {"192.0.2.5:9000", "192.0.2.5:9000", 0, " ", 0, 0, "", 0, "", ""},
    };
    for (const NsCase& c : cases) {
        SCOPED_TRACE(c.address);
        CMdDataMgr dm(nullptr, ZeroInfo());
        dm.ParseNameServer(c.address);
        // Stops the case here if the row is missing, since row 0 is read next.
        ASSERT_EQ(dm.GetNsTable()->GetCount(), 1);
        const SZVFNsAddressField* ns = (*dm.GetNsTable())[0];
        EXPECT_STREQ(ns->Address, c.key);
        EXPECT_EQ(ns->QCT, c.qct);
        // One address yields one server entry, so the host and port are checked in Hosts[0].
        EXPECT_EQ(ns->Servers.Count, 1u);
        EXPECT_STREQ(ns->Servers.Hosts[0].Host, c.host);
        EXPECT_EQ(ns->Servers.Hosts[0].Port, c.port);
        EXPECT_EQ(ns->Proxy.ProxyType, c.proxyType);
        EXPECT_STREQ(ns->Proxy.ProxyHost, c.proxyHost);
        EXPECT_EQ(ns->Proxy.ProxyPort, c.proxyPort);
        EXPECT_STREQ(ns->Proxy.ProxyUser, c.user);
        EXPECT_STREQ(ns->Proxy.ProxyPassword, c.password);
        EXPECT_EQ(dm.GetUdpSetting().Enabled, 0);  // no "udp" form for name servers
    }
}

// The password runs from the first ':' after the user to the last '@', so "p:a@s/s" is hidden as a
// whole. Passwords of 1, 2 and 7 characters all become six asterisks, which keeps their length out
// of the trace. A user without a password stays as it is, and a null address gives "NULL".
TEST(AddressParse, MaskedTraceHasNoPassword) {
    struct Case {
        const char* address;
        const char* masked;
    } cases[] = {
        {"socks5://192.0.2.1:7000/u:pw@192.0.2.9:1080", "socks5://192.0.2.1:7000/u:******@192.0.2.9:1080"},
        {"http://h:1/user:p:a@s/s@ph:2,QCT=3", "http://h:1/user:******@ph:2,QCT=3"},
        {"socks5://192.0.2.1:7000/192.0.2.9:1080", "socks5://192.0.2.1:7000/192.0.2.9:1080"},
        {"tcp://192.0.2.1:7000", "tcp://192.0.2.1:7000"},
        {"socks5://h:1/onlyuser@ph:2", "socks5://h:1/onlyuser@ph:2"},
        // No '/' before the proxy part: the parser still reads "p" as the password.
        {"http://10.1.1.1:41213ou:p@10.2.2.2:8080", "http://10.1.1.1:41213ou:******@10.2.2.2:8080"},
        {"", ""},
        {nullptr, "NULL"},
    };
    for (const auto& c : cases) {
        char out[256];
        MaskAddressPassword(c.address, out, sizeof(out));
        EXPECT_STREQ(out, c.masked) << (c.address ? c.address : "(null)");
    }
    char small[12];
    MaskAddressPassword("socks5://h:1/u:secret@ph:2", small, sizeof(small));
    // Building the std::string needs a terminator within the 12 bytes, so this also relies on the
    // cut output being terminated.
    EXPECT_EQ(std::string(small).find("secret"), std::string::npos);
}

TEST(TextFields, BlankPriceAndIntIndependentOfLocale) {
    // A locale with a decimal comma must not change what is read.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // A copy is needed because a later setlocale call may overwrite the string that old points to.
    std::string saved = old ? old : "C";
    // If the system lacks this locale, setlocale returns null and changes nothing, and the checks
    // below run under the current locale.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    // Blank means null, empty or exactly one space. Two spaces already count as content.
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank(" "));
    EXPECT_TRUE(IsBlank(nullptr));
    EXPECT_FALSE(IsBlank("  "));
    EXPECT_FALSE(IsBlank("0"));

    // Blank text means "no price" and gives kNoPrice, whereas text without a number, such as
    // "abc", gives 0.0. "12,5" must stop at the comma and give 12.0 even where the comma is the
    // decimal sign. "1e-400" is too small for a double and becomes 0.0.
    struct PriceCase {
        const char* text;
        double value;
    } prices[] = {
        {"", kNoPrice},  {" ", kNoPrice}, {"12.5", 12.5}, {" -3.25", -3.25}, {"+4", 4.0},
        {"1e3", 1000.0}, {"abc", 0.0},    {"7.5x", 7.5},  {"12,5", 12.0},    {"1e-400", 0.0},
    };
    for (const auto& c : prices) EXPECT_EQ(ParsePrice(c.text), c.value) << c.text;
    // Overflow gives an infinity with the sign of the text, which differs from the kNoPrice of a
    // blank field.
    EXPECT_EQ(ParsePrice("1e400"), HUGE_VAL);
    EXPECT_EQ(ParsePrice("-1e400"), -HUGE_VAL);
    // Pins the number behind kNoPrice, the largest finite double, because the rows above compare
    // with the constant by name.
    EXPECT_EQ(ParsePrice(" "), 1.7976931348623157e308);

    // The pairs around INT_MAX and INT_MIN check the last value that fits and the first that
    // saturates. The 30-digit number is beyond 64 bits as well and must still give INT_MAX.
    struct IntCase {
        const char* text;
        int value;
    } ints[] = {
        {"7000", 7000},
        {" 42x", 42},
        {"-17", -17},
        {"+8", 8},
        {"", 0},
        {"x1", 0},
        {nullptr, 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"123456789012345678901234567890", INT_MAX},
        {"--5", 0},
    };
    for (const auto& c : ints) EXPECT_EQ(ParseInt(c.text), c.value) << (c.text ? c.text : "(null)");

    // The locale belongs to the whole process, so it is put back for later tests. The checks above
    // use EXPECT, which carries on after a failure, so this line is still reached.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace

namespace {

// A field read in place ends at its range, even in the middle of its digits.
TEST(TextFields, NumbersReadOnlyInsideTheirRange) {
    // The range is [text, text + length), and the characters after it are there to show that they
    // are not read.
    struct Case {
        const char* text;
        size_t length;  // characters of text in the range
        int intValue;
        double priceValue;
    };
    // "77.25" with length 4 is read as "77.2". "2147483648" with length 9 loses its last digit and
    // gives 214748364, where the full text would saturate. "-99|7" gives -99 for both lengths,
    // once because the range ends and once because '|' is no digit.
    const Case cases[] = {
        {"12345", 3, 123, 123.0},
        {"-99|7", 3, -99, -99.0},
        {"-99|7", 5, -99, -99.0},
        {" 42", 1, 0, 1.7976931348623157e308},  // only the blank: no price
        {"77.25", 2, 77, 77.0},
        {"77.25", 4, 77, 77.2},
        {"2147483648", 9, 214748364, 214748364.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseInt(c.text, c.text + c.length), c.intValue) << c.text << " " << c.length;
        EXPECT_DOUBLE_EQ(ParsePrice(c.text, c.text + c.length), c.priceValue) << c.text << " " << c.length;
    }
    const char* empty = "5";
    // Both pointers are equal, so the range is empty and the '5' they point at must not be read.
    EXPECT_EQ(ParseInt(empty, empty), 0);
}

}  // namespace

namespace {

// A price reads bit for bit as the standard library's from_chars reads it, for the plain
// decimals a front sends (the common case, read without from_chars) and at every edge of that
// case: 2^53 and beyond, 19 and 20 digits, 22 and 23 digits after the point, exponents.
TEST(TextFields, PricesReadAsFromCharsReadsThem) {
    auto reference = [](const std::string& text) {
        const char* p = text.c_str();
        const char* end = p + text.size();
        bool negative = false;
        while (p < end && *p == ' ') ++p;
        if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
        double v = 0.0;
        const auto r = std::from_chars(p, end, v, std::chars_format::general);
        if (r.ec != std::errc()) return 0.0;
        return negative ? -v : v;
    };
    auto same = [&](const std::string& text) {
        const double got = ParsePrice(text.data(), text.data() + text.size());
        const double want = reference(text);
        return std::memcmp(&got, &want, sizeof(double)) == 0;
    };
    const char* edges[] = {
        "0",
        "-0",
        "0.0",
        "00",
        ".5",
        "5.",
        "72150",
        "72150.5",
        "72150.50",
        "72150.00",
        "-0.000",
        "100.10",
        "9007199254740992.000",
        "9007199254740994.00",
        "0.10000000000000000000",
        "-3.25",
        "+4",
        "0.1",
        "0.3",
        "9007199254740992",
        "9007199254740993",
        "9007199254740993.0",
        "900719925474099.3",
        "1234567890123456789",
        "12345678901234567890",
        "0.1234567890123456789",
        "1.0000000000000000000001",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "1e5",
        "1.5e3",
        "1.5e",
        "2.5E-3",
        "7.5x",
        "12,5",
        "1.2.3",
        "4503599627370497.5",
        "0.000000000000000000000000000001",
        "179769313486231570000000000000000",
    };
    for (const char* e : edges) EXPECT_TRUE(same(e)) << e;

    std::mt19937_64 rng(20261228);
    for (int i = 0; i < 1000000; ++i) {
        std::string text = (rng() % 8 == 0) ? "-" : "";
        const int whole = static_cast<int>(rng() % 17);
        const int part = static_cast<int>(rng() % 10);
        for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + rng() % 10);
        if (part > 0 || whole == 0) {
            text += '.';
            for (int d = 0; d < (part > 0 ? part : 1); ++d) text += static_cast<char>('0' + rng() % 10);
        }
        ASSERT_TRUE(same(text)) << text;
    }
}

}  // namespace

namespace {

// Every form a line can carry reads as atof reads it in the "C" locale: numbers beyond the range
// go by their magnitude (not the sign of their exponent), hexadecimal after "0x", more digits
// than an integer holds. Expected values typed from what atof gives.
TEST(TextFields, PricesReadAsAtofReadsThemInEveryForm) {
    const std::string zeros(400, '0');
    struct Case {
        std::string text;
        double value;
    };
    const Case cases[] = {
        {"0." + zeros + "1", 0.0},
        {"-0." + zeros + "1", -0.0},
        {"1" + zeros + "e-10", HUGE_VAL},
        {"-1" + zeros + "e-10", -HUGE_VAL},
        {"1" + zeros, HUGE_VAL},
        {"0." + zeros + "1e500", 1e99},
        {"0x10", 16.0},
        {"0X1.8p1", 3.0},
        {"-0x1P-2", -0.25},
        {"0x", 0.0},
        {"0xg", 0.0},
        {"0x1p99999", HUGE_VAL},
        {"0x1p-99999", 0.0},
        {"18446744073709551617", 18446744073709551617.0},  // 20 digits: beyond 64 bits
        {"18446744073709551616.5", 18446744073709551616.5},
        {"9999999999999999999", 9999999999999999999.0},  // 19 digits
        {"4e-320", 4e-320},                              // below the normal range, not zero
        {"1e-400", 0.0},
        {"inf", HUGE_VAL},
        {"-Infinity", -HUGE_VAL},
    };
    for (const Case& c : cases) {
        const double got = ParsePrice(c.text.c_str());
        EXPECT_EQ(got, c.value) << c.text.substr(0, 40);
        EXPECT_EQ(std::signbit(got), std::signbit(c.value)) << c.text.substr(0, 40);
    }
    EXPECT_TRUE(std::isnan(ParsePrice("nan")));
}

}  // namespace
