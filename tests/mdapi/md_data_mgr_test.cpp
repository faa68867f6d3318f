// Data manager: credential text, login answer text, the login-state rule,
// copies under the lock, instrument codes, and what ClearMarketTables keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "mdapi/data/md_data_mgr.h"
#include "support/util/safe_string.h"

namespace {

// Exercises one data manager directly, with no front or worker threads: values go in through its
// setters and tables and are read back through its copying getters. Each test gets a fresh manager
// from the fixture, so no state carries over between tests. The checks centre on what happens at
// the edges, such as text cut to a buffer or field, refused state changes, failed lookups, and
// which tables survive a clear.
class DataMgrTest : public ::testing::Test {
  protected:
    static SMdInstanceInfoField Info() {
        SMdInstanceInfoField info;
        std::memset(&info, 0, sizeof(info));
        info.Serial = 7;
        info.PoolId = 3;
        return info;
    }
    // The serial 7 and pool id 3 from Info() are what ConstructionState expects to read back; the
    // rest of the record is zero.
    CMdDataMgr dm{nullptr, Info()};
};

TEST_F(DataMgrTest, ConstructionState) {
    EXPECT_EQ(dm.GetSerial(), 7u);
    EXPECT_EQ(dm.GetPoolId(), 3);
    EXPECT_EQ(dm.GetState(), kMdStateCreated);
    EXPECT_EQ(dm.GetServerHash(), 0);
    EXPECT_EQ(dm.GetSpareNumber(), -1);
    dm.SetSpareText("abcdef");
    char spare[4];
    dm.GetSpareText(spare, sizeof(spare));
    EXPECT_STREQ(spare, "abc");  // a copy cut to the caller's buffer
    SMdTradingTimesField t;
    dm.GetTradingTimes(&t);
    EXPECT_STREQ(t.TradingDay, "");
    EXPECT_EQ(dm.GetUdpSetting().Enabled, 0);
}

TEST_F(DataMgrTest, CredentialTextAndCopies) {
    SMdLoginInfoField li;
    std::memset(&li, 0, sizeof(li));
    SafeCopy(li.BrokerId, "9999", 10);
    SafeCopy(li.ProductText, "other#ZVF", 32);
    SafeCopy(li.UserId, "u1", 15);
    SafeCopy(li.Password, "pw", 40);
    // A credential text supplied by the caller must not survive: SetLoginInfo builds it anew from
    // the broker, product, user and password fields, joined by '|'.
    SafeCopy(li.CredentialText, "stale", 128);
    dm.SetLoginInfo(&li);
    char cred[129];
    dm.GetCredentialText(cred, sizeof(cred));
    EXPECT_STREQ(cred, "9999|other#ZVF|u1|pw");
    SMdLoginInfoField copy;
    dm.GetLoginInfo(&copy);
    EXPECT_STREQ(copy.CredentialText, "9999|other#ZVF|u1|pw");
    // Six bytes hold five characters and the terminator, so the text is cut after "9999|".
    char small[6];
    dm.GetCredentialText(small, sizeof(small));
    EXPECT_STREQ(small, "9999|");

    // Unterminated input fields cannot run past their field.
    std::memset(&li, 'x', sizeof(li));
    dm.SetLoginInfo(&li);
    dm.GetCredentialText(cred, sizeof(cred));
    // Each field contributes its full width of 10, 32, 15 and 40 characters, plus three
    // separators, 100 in total. A read past a field's end would make the text longer.
    EXPECT_EQ(std::strlen(cred), 10u + 1 + 32 + 1 + 15 + 1 + 40);
}

TEST_F(DataMgrTest, LoginAnswerTextAndState) {
    dm.SetLoginAnswerText("first");
    dm.SetLoginAnswerText("");  // empty leaves the stored text
    dm.SetLoginAnswerText(nullptr);
    char text[401];
    dm.GetLoginAnswerText(text, sizeof(text));
    EXPECT_STREQ(text, "first");
    std::string longText(500, 'a');
    // Of the 500 characters 400 come back, which together with the terminator exactly fill the
    // 401-byte buffer.
    dm.SetLoginAnswerText(longText.c_str());
    dm.GetLoginAnswerText(text, sizeof(text));
    EXPECT_EQ(std::strlen(text), 400u);

    // The steps depend on each other: a login is refused from "started" and leaves the state as it
    // was, then is accepted once a front is selected. From "logged in" a lost link is still
    // accepted.
    EXPECT_TRUE(dm.SetState(kMdStateStarted));
    EXPECT_FALSE(dm.SetState(kMdStateLoggedIn));  // not from "started"
    EXPECT_EQ(dm.GetState(), kMdStateStarted);
    EXPECT_TRUE(dm.SetState(kMdStateFrontSelected));
    EXPECT_TRUE(dm.SetState(kMdStateLoggedIn));
    EXPECT_FALSE(dm.SetState(kMdStateFrontSelected));  // a late selection does not undo a login
    EXPECT_TRUE(dm.SetState(kMdStateLinkLost));
    // The instance record shows the same state as GetState(), so both views must stay in step.
    EXPECT_EQ(dm.GetInstanceInfo()->State, kMdStateLinkLost);
}

TEST_F(DataMgrTest, TradingTimesAndCurrentFront) {
    dm.SetTradingDayAndLoginTime("202612281", "09:00:00");
    dm.SetExchangeClock(kClockGfex, "09:00:05");
    dm.SetServerHash(1677554);
    char day[9];
    dm.GetTradingDay(day);
    EXPECT_STREQ(day, "20261228");  // cut to 8 characters
    SMdTradingTimesField t;
    dm.GetTradingTimes(&t);
    EXPECT_STREQ(t.LoginTime, "09:00:00");
    EXPECT_STREQ(t.GfexTime, "09:00:05");
    EXPECT_EQ(dm.GetServerHash(), 1677554);

    SZVFFrontAddressField f;
    std::memset(&f, 0, sizeof(f));
    SafeCopy(f.Host, "192.0.2.1", 67);
    f.Port = 7000;
    f.ProxyType = kFrontProxySocks5;
    SafeCopy(f.ProxyHost, "192.0.2.9", 67);
    dm.SetCurrentFront(&f);
    // Called after SetCurrentFront so that there is a SOCKS5 setting to reset: replacing host and
    // port also turns the proxy type to none, but leaves the other proxy text in place.
    dm.SetCurrentFrontHost("192.0.2.7", 7100);
    SZVFFrontAddressField cur;
    dm.GetCurrentFront(&cur);
    EXPECT_STREQ(cur.Host, "192.0.2.7");
    EXPECT_EQ(cur.Port, 7100);
    EXPECT_EQ(cur.ProxyType, kFrontProxyNone);
    EXPECT_STREQ(cur.ProxyHost, "192.0.2.9");  // kept, unused with proxy type 0
}

TEST_F(DataMgrTest, InstrumentCodeAndClearMarketTables) {
    SZVFExchangeInfoField ex;
    std::memset(&ex, 0, sizeof(ex));
    SafeCopy(ex.MarketCode, "1", 8);
    SafeCopy(ex.ExchangeID, "CZCE", 8);
    dm.GetExchangeTable()->Add(&ex);
    SZVFInstrInfoField in;
    std::memset(&in, 0, sizeof(in));
    SafeCopy(in.ExchangeID, "CZCE", 8);
    SafeCopy(in.InstrumentID, "SR2405", 80);
    // The exchange's code differs from the instrument id, so the lookup below shows which of the
    // two fields it returns.
    SafeCopy(in.ExchInstrCode, "SR405", 30);
    dm.GetInstrumentTable()->Add(&in);

    char code[31];
    EXPECT_TRUE(dm.GetInstrumentCode("CZCE", "SR2405", code, sizeof(code)));
    EXPECT_STREQ(code, "SR405");
    EXPECT_TRUE(dm.GetInstrumentCode("", "SR2405", code, sizeof(code)));  // fall-back by instrument id
    EXPECT_FALSE(dm.GetInstrumentCode("CZCE", "XX", code, sizeof(code)));
    // A failed lookup empties the caller's buffer, unlike GetExchangeId, which leaves it untouched
    // on a miss.
    EXPECT_STREQ(code, "");

    SZVFMarketDataField md;
    std::memset(&md, 0, sizeof(md));
    SafeCopy(md.ExchangeID, "CZCE", 8);
    SafeCopy(md.InstrumentID, "SR2405", 80);
    dm.GetDepthTable()->Add(&md);
    SZVFQuoteDataField q;
    std::memset(&q, 0, sizeof(q));
    dm.GetQuoteTable()->Add(&q);
    ZorvantaAPI::CMdSpecificInstrumentField s;
    std::memset(&s, 0, sizeof(s));
    SafeCopy(s.InstrumentID, "SR2405", 80);
    ZorvantaAPI::CZVSpecificInstrumentField z;
    std::memset(&z, 0, sizeof(z));
    SafeCopy(z.InstrumentID, "SR2405", 80);
    // The tables are gathered in two arrays because their row types differ: plain rows are keyed
    // without an exchange field being filled here, and the others take the CZV record. Each gets
    // one row, so a table forgotten by the clear shows a count of 1.
    CSpecificInstrTable* plain[] = {dm.GetMdRequestedTable(),     dm.GetMdAnswerTable(),
                                    dm.GetMdSubscribedTable(),    dm.GetMdResultTable(),
                                    dm.GetQuoteRequestedTable(),  dm.GetQuoteAnswerTable(),
                                    dm.GetQuoteSubscribedTable(), dm.GetQuoteResultTable()};
    CZVSpecificInstrTable* withEx[] = {dm.GetMdExRequestedTable(),     dm.GetMdExAnswerTable(),
                                       dm.GetMdExSubscribedTable(),    dm.GetMdExResultTable(),
                                       dm.GetQuoteExRequestedTable(),  dm.GetQuoteExAnswerTable(),
                                       dm.GetQuoteExSubscribedTable(), dm.GetQuoteExResultTable()};
    for (auto* t : plain) t->Add(&s);
    for (auto* t : withEx) t->Add(&z);
    // Registers one front, which must still be there after the clear.
    dm.ParseFront("tcp://192.0.2.1:7000");

    // A disconnect empties the market tables on one thread while another looks up instruments.
    std::thread reader([&] {
        char c[31];
        // The instrument table is not cleared, so every one of the 1000 lookups must succeed,
        // whether it runs before, during or after the clear.
        for (int i = 0; i < 1000; ++i) ASSERT_TRUE(dm.GetInstrumentCode("CZCE", "SR2405", c, sizeof(c)));
    });
    dm.ClearMarketTables();
    // The thread uses dm by reference and must end before the test goes on; destroying a thread
    // that is still joinable would end the whole process.
    reader.join();

    EXPECT_EQ(dm.GetDepthTable()->GetCount(), 0);
    EXPECT_EQ(dm.GetQuoteTable()->GetCount(), 0);
    for (auto* t : plain) EXPECT_EQ(t->GetCount(), 0);
    for (auto* t : withEx) EXPECT_EQ(t->GetCount(), 0);
    // What the clear keeps: the exchange row, the instrument row and the registered front.
    EXPECT_NE(dm.GetExchangeTable()->Find(&ex), nullptr);
    EXPECT_TRUE(dm.GetInstrumentCode("CZCE", "SR2405", code, sizeof(code)));
    EXPECT_EQ(dm.GetFrontTable()->GetCount(), 1);
    // Sixteen distinct sets.
    for (int i = 0; i < 8; ++i)
        for (int j = i + 1; j < 8; ++j) EXPECT_NE(plain[i], plain[j]);
}

// The exchange id of a market code: the whole code is the key (no prefix, no longer text).
TEST_F(DataMgrTest, ExchangeIdOfMarketCode) {
    // The last row fills all eight characters of both the code and the exchange id, the longest
    // case, which needs the ninth byte of id for the terminator.
    const char* rows[][2] = {{"1", "CZCE"}, {"SF", "SHFE"}, {"12345678", "ABCDEFGH"}};
    for (const auto& row : rows) {
        SZVFExchangeInfoField ex;
        std::memset(&ex, 0, sizeof(ex));
        SafeCopy(ex.MarketCode, row[0], 8);
        SafeCopy(ex.ExchangeID, row[1], 8);
        SafeCopy(ex.ExchangeName, "name", 60);
        ASSERT_TRUE(dm.GetExchangeTable()->Add(&ex));
    }
    struct Case {
        const char* marketCode;
        const char* exchangeId;  // null: no row
    };
    // The misses cover a prefix ("S"), a longer text ("SFX"), an empty code, a trailing blank ("1
    // ") and different case ("sf"), each close to a stored code.
    const Case cases[] = {
        {"1", "CZCE"},    {"SF", "SHFE"}, {"12345678", "ABCDEFGH"}, {"S", nullptr},
        {"SFX", nullptr}, {"", nullptr},  {"1 ", nullptr},          {"sf", nullptr},
    };
    for (const Case& c : cases) {
        char id[9];
        // Fills the buffer with a known letter so that a miss that writes even one byte is
        // noticed. It then has no terminator, which is why the miss is compared by length over all
        // nine bytes.
        std::memset(id, 'Z', sizeof(id));
        const bool found = dm.GetExchangeId(c.marketCode, id);
        EXPECT_EQ(found, c.exchangeId != nullptr) << c.marketCode;
        if (c.exchangeId != nullptr)
            EXPECT_STREQ(id, c.exchangeId) << c.marketCode;
        else
            EXPECT_EQ(std::string(id, sizeof(id)), "ZZZZZZZZZ") << c.marketCode;  // left as it was
    }
}

TEST_F(DataMgrTest, UserInfoIsCopiedWhole) {
    CMdUserInfoField u;
    std::memset(&u, 0, sizeof(u));
    SafeCopy(u.UserId, "u9", 15);
    u.NameServiceOption = 'Y';
    dm.SetUserInfo(&u);
    // Changes the caller's record after the call; the old user id must still come back, which
    // shows that the manager holds its own copy and not the pointer.
    SafeCopy(u.UserId, "changed", 15);
    CMdUserInfoField out;
    dm.GetUserInfo(&out);
    EXPECT_STREQ(out.UserId, "u9");
    EXPECT_EQ(out.NameServiceOption, 'Y');
}

}  // namespace
