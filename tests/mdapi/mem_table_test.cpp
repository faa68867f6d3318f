// In-memory tables: upsert in place, case-sensitive keys, key order against
// insertion order, the fall-back lookups, Remove with its index entry,
// allocation failure, lookups while another thread walks the table, and the
// refresh that drops what a new list did not name, with readers on other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "mdapi/tables/address_tables.h"
#include "mdapi/tables/exchange_table.h"
#include "mdapi/tables/instr_set_tables.h"
#include "mdapi/tables/instrument_table.h"
#include "mdapi/tables/market_tables.h"
#include "support/util/safe_string.h"
#include "tests/mdapi/alloc_failer.h"

namespace {

// Drives the in-memory tables through small records built on the stack. The helpers zero a record
// and fill the fields a test needs; the tests pass such records to Add and use the same record
// types as queries, since a lookup reads key fields from the record it is given. Results are
// judged by row address, row count, list position and a payload field that tells rows apart. Each
// test has tables of its own, so the tests can run in any order. Later tests repeat the checks
// with forced allocation failures and with a second thread adding rows.
SZVFMarketDataField Depth(const char* exchange, const char* instrument, int volume) {
    SZVFMarketDataField r{};
    SafeCopy(r.ExchangeID, exchange, sizeof(r.ExchangeID) - 1);
    SafeCopy(r.InstrumentID, instrument, sizeof(r.InstrumentID) - 1);
    SafeCopy(r.TradingDay, "20261228", 8);
    r.Volume = volume;
    return r;
}

// The code is payload and takes no part in the lookup, so tests use it to tell which row came
// back. Queries leave it empty.
SZVFInstrInfoField Instr(const char* exchange, const char* instrument, const char* code = "") {
    SZVFInstrInfoField r{};
    SafeCopy(r.ExchangeID, exchange, sizeof(r.ExchangeID) - 1);
    SafeCopy(r.InstrumentID, instrument, sizeof(r.InstrumentID) - 1);
    SafeCopy(r.ExchInstrCode, code, sizeof(r.ExchInstrCode) - 1);
    return r;
}

// Rows may share an exchange id or alternative code while their market codes differ, which gives
// the lookups below a tie to resolve.
SZVFExchangeInfoField Exch(const char* market, const char* id, const char* alt) {
    SZVFExchangeInfoField r{};
    SafeCopy(r.MarketCode, market, sizeof(r.MarketCode) - 1);
    SafeCopy(r.ExchangeID, id, sizeof(r.ExchangeID) - 1);
    SafeCopy(r.AltCode, alt, sizeof(r.AltCode) - 1);
    return r;
}

TEST(MemTable, AddOverwritesInPlace) {
    CDepthMarketDataTable table(500);
    SZVFMarketDataField a = Depth("SHFE", "rb2505", 1);
    // A second row makes the later count and position checks meaningful: an update that removed
    // and appended the row would move it behind this one.
    SZVFMarketDataField b = Depth("SHFE", "cu2505", 2);
    ASSERT_TRUE(table.Add(&a));
    ASSERT_TRUE(table.Add(&b));
    // The address is taken before the update, so the comparison below shows that a pointer held by
    // a caller still refers to the live row.
    SZVFMarketDataField* row = table.Find(&a);
    ASSERT_NE(row, nullptr);

    SZVFMarketDataField a2 = Depth("SHFE", "rb2505", 99);
    SafeCopy(a2.TradingDay, "20261229", 8);
    a2.BidPrice1 = 3500.5;
    ASSERT_TRUE(table.Add(&a2));
    EXPECT_EQ(table.Find(&a), row);                   // same address
    EXPECT_EQ(table.GetCount(), 2);                   // no new row
    EXPECT_EQ(table[0], row);                         // same place in the list
    // Raw bytes are compared, so the unused tail of each string counts too, not just the visible
    // text.
    EXPECT_EQ(std::memcmp(row, &a2, sizeof(a2)), 0);  // every field replaced
}

TEST(MemTable, KeysAreCaseSensitiveAndFormedWithBar) {
    CDepthMarketDataTable table(10);
    SZVFMarketDataField a = Depth("SHFE", "rb2505", 1);
    table.Add(&a);
    SZVFMarketDataField lower = Depth("shfe", "rb2505", 1);
    EXPECT_EQ(table.Find(&lower), nullptr);
    EXPECT_EQ(CDepthMarketDataTable::GetKey(&a), "SHFE|rb2505");
    // The bar is written even for an empty exchange, so "|rb2505" equals neither a bare "rb2505"
    // nor "SHFE|rb2505".
    SZVFMarketDataField noExchange = Depth("", "rb2505", 1);
    EXPECT_EQ(CDepthMarketDataTable::GetKey(&noExchange), "|rb2505");

    // The two instrument set tables form their keys differently: this one uses the instrument id
    // alone, the next puts the exchange in front.
    ZorvantaAPI::CMdSpecificInstrumentField s{};
    SafeCopy(s.InstrumentID, "IF2506", 80);
    EXPECT_EQ(CSpecificInstrTable::GetKey(&s), "IF2506");
    ZorvantaAPI::CZVSpecificInstrumentField z{};
    SafeCopy(z.InstrumentID, "IF2506", 80);
    SafeCopy(z.ExchangeID, "CFFEX", 8);
    EXPECT_EQ(CZVSpecificInstrTable::GetKey(&z), "CFFEX|IF2506");
}

TEST(MemTable, QuoteKeyIncludesForQuoteNumber) {
    CQuoteDataTable table(10);
    SZVFQuoteDataField q1{}, q2{};
    SafeCopy(q1.ExchangeID, "DCE", 8);
    SafeCopy(q1.InstrumentID, "m2509", 80);
    // Copied before the numbers are set, so the records differ in ForQuoteNumber alone; without it
    // in the key the second Add would overwrite the first row.
    q2 = q1;
    SafeCopy(q1.ForQuoteNumber, "1", 20);
    SafeCopy(q2.ForQuoteNumber, "2", 20);
    table.Add(&q1);
    table.Add(&q2);
    EXPECT_EQ(table.GetCount(), 2);
    EXPECT_EQ(CQuoteDataTable::GetKey(&q2), "DCE|m2509|2");
}

TEST(MemTable, InsertionOrderAgainstKeyOrderFallback) {
    CInstrumentInfoTable table(500);
    SZVFInstrInfoField sse = Instr("SSE", "510050", "sse-code");
    // Keys compare character by character: at the fourth position 'A' (65) is below '|' (124), so
    // "SSEA|510050" comes before "SSE|510050" although "SSE" is the shorter name.
    SZVFInstrInfoField ssea = Instr("SSEA", "510050", "ssea-code");
    SZVFInstrInfoField shfe = Instr("SHFE", "rb2505", "rb-code");
    table.Add(&sse);
    table.Add(&shfe);
    // Added last on purpose: a fall-back that followed insertion order would return "sse-code"
    // instead.
    table.Add(&ssea);
    ASSERT_EQ(table.GetCount(), 3);
    EXPECT_STREQ(table[0]->ExchangeID, "SSE");  // the row list keeps first-insertion order

    struct Case {
        const char* exchange;
        const char* instrument;
        const char* expectedCode;  // null: no row
    };
    const Case cases[] = {
        {"", "510050", "ssea-code"},     // fall-back walk: "SSEA|..." sorts before "SSE|..."
        {"XXX", "510050", "ssea-code"},  // exchange that matches no row
        {"SSE", "510050", "sse-code"},   // exact key wins without a walk
        {"", "rb2505", "rb-code"},
        {"SHFE", "RB2505", nullptr},  // case-sensitive
        {"", "", nullptr},            // no row with an empty instrument id
        {"SHFE", "nope", nullptr},
    };
    // Both forms of the lookup run on every case, so the pointer and the copy must agree on hit,
    // miss and chosen row.
    for (const Case& c : cases) {
        SZVFInstrInfoField q = Instr(c.exchange, c.instrument);
        SZVFInstrInfoField* row = table.FindWithFallback(&q);
        SZVFInstrInfoField copy{};
        bool copied = table.FindWithFallbackCopy(&q, &copy);
        if (c.expectedCode == nullptr) {
            EXPECT_EQ(row, nullptr) << c.exchange << "|" << c.instrument;
            EXPECT_FALSE(copied);
        } else {
            ASSERT_NE(row, nullptr) << c.exchange << "|" << c.instrument;
            EXPECT_STREQ(row->ExchInstrCode, c.expectedCode);
            EXPECT_TRUE(copied);
            EXPECT_STREQ(copy.ExchInstrCode, c.expectedCode);
        }
    }
    // Added only after the loop, because the case with two empty strings expects no row. Now the
    // key "|" still misses "SSE|", but the fall-back matches the empty instrument id.
    SZVFInstrInfoField empty = Instr("SSE", "", "empty-id");
    table.Add(&empty);
    SZVFInstrInfoField q = Instr("", "");
    ASSERT_NE(table.FindWithFallback(&q), nullptr);
    EXPECT_STREQ(table.FindWithFallback(&q)->ExchInstrCode, "empty-id");
}

TEST(MemTable, ExchangeLookupsFollowMarketCodeOrder) {
    CExchangeInfoTable table(10);
    SZVFExchangeInfoField b = Exch("B", "SHFE", "alt1");
    // Inserted after "B" with the same id and code, so getting "A" back proves market code order
    // rather than insertion order.
    SZVFExchangeInfoField a = Exch("A", "SHFE", "alt1");
    SZVFExchangeInfoField c = Exch("C", "DCE", "alt2");
    table.Add(&b);
    table.Add(&a);
    table.Add(&c);
    SZVFExchangeInfoField q = Exch("", "SHFE", "alt1");
    ASSERT_NE(table.FindByAltCode(&q), nullptr);
    EXPECT_STREQ(table.FindByAltCode(&q)->MarketCode, "A");
    EXPECT_STREQ(table.FindByExchangeId(&q)->MarketCode, "A");
    SZVFExchangeInfoField out{};
    SZVFExchangeInfoField q2 = Exch("", "DCE", "alt2");
    EXPECT_TRUE(table.FindByExchangeIdCopy(&q2, &out));
    EXPECT_STREQ(out.MarketCode, "C");
    EXPECT_TRUE(table.FindByAltCodeCopy(&q2, &out));
    // Matches no row by market code, id or alternative code, so each of the three lookups has to
    // miss.
    SZVFExchangeInfoField q3 = Exch("Z", "GFEX", "none");
    EXPECT_EQ(table.FindByAltCode(&q3), nullptr);
    EXPECT_FALSE(table.FindByExchangeIdCopy(&q3, &out));
    // A missed copy must leave the output alone; it still holds the DCE row from the lookups
    // above.
    EXPECT_STREQ(out.MarketCode, "C");  // unchanged
    EXPECT_FALSE(table.FindCopy(&q3, &out));
    EXPECT_TRUE(table.FindCopy(&c, &out));
}

TEST(MemTable, ClearAndRemoveDropIndexEntries) {
    CNsAddressTable ns(5);
    EXPECT_EQ(ns.GetCount(), 0);
    CSpecificInstrTable set(500);
    ZorvantaAPI::CMdSpecificInstrumentField a{}, b{};
    SafeCopy(a.InstrumentID, "a", 80);
    SafeCopy(b.InstrumentID, "b", 80);
    set.Add(&a);
    set.Add(&b);
    set.Remove(&a);
    EXPECT_EQ(set.GetCount(), 1);
    EXPECT_EQ(set.Find(&a), nullptr);  // no index entry left pointing at the deleted row
    EXPECT_NE(set.Find(&b), nullptr);
    ASSERT_TRUE(set.Add(&a));  // a fresh row for the key
    EXPECT_EQ(set.GetCount(), 2);
    // Removing "a" moved "b" up to position 0, so the new row for "a" is appended at position 1.
    EXPECT_EQ(set.Find(&a), set[1]);
    set.Clear();
    EXPECT_EQ(set.GetCount(), 0);
    EXPECT_EQ(set.Find(&b), nullptr);
}

TEST(MemTable, AddThatCannotAllocateLeavesTableUnchanged) {
    CFrontAddressTable table(5);
    SZVFFrontAddressField f{};
    SafeCopy(f.Address, "tcp://192.0.2.1:7000", 100);
    ASSERT_TRUE(table.Add(&f));
    SZVFFrontAddressField g{};
    // At 41 characters the address outgrows the inline buffer of common std::string
    // implementations, so a key string holding it needs the heap, one more allocation that can
    // fail.
    SafeCopy(g.Address, "tcp://192.0.2.2:7000/with-a-long-key-text", 100);
    // Fail the row itself, then each later allocation of the insertion in turn.
    for (int allowed = 0; allowed < 4; ++allowed) {
        bool ok;
        bool fired;
        {
            // The failure is confined to this block, so the expectations below can allocate
            // normally. Both results are saved in locals before it ends.
            alloc_failer::CScopedFailure failure(allowed);
            ok = table.Add(&g);
            fired = alloc_failer::Fired();
        }
        // Nothing failed, so Add needs no more than this many allocations and higher limits would
        // test nothing new.
        if (!fired) {  // every allocation of Add succeeded: the row is in
            EXPECT_TRUE(ok);
            break;
        }
        EXPECT_FALSE(ok) << "allowed " << allowed;
        EXPECT_EQ(table.GetCount(), 1);
        // An index entry left behind by a half-finished insertion would show up here.
        EXPECT_EQ(table.Find(&g), nullptr);
    }
    // The table stays usable from any thread.
    std::thread other([&] { EXPECT_TRUE(table.Add(&g)); });
    other.join();
    // Two rows on either path: if the loop already inserted the record, the thread's Add overwrote
    // it; otherwise it added it.
    EXPECT_EQ(table.GetCount(), 2);
    EXPECT_NE(table.Find(&g), nullptr);
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
}

TEST(MemTable, LookupWhileAnotherThreadWalks) {
    CFrontAddressTable table(5);
    constexpr int kRows = 500;
    std::thread writer([&] {
        for (int i = 0; i < kRows; ++i) {
            SZVFFrontAddressField f{};
            // Gives each row a distinct key with octets below 250: row 499 becomes 10.0.1.249. A
            // repeated address would overwrite a row and spoil the final count.
            std::snprintf(f.Address, sizeof(f.Address), "tcp://10.0.%d.%d:7000", i / 250, i % 250);
            // The port repeats the insertion index, which lets the walk check each row's position.
            f.Port = i;
            table.Add(&f);
        }
    });
    for (int walk = 0; walk < 200; ++walk) {
        {
            // A walk holds the table mutex; Find may be called inside it (recursive).
            CTableLock hold(table.Mutex());
            // The size is read under the same lock as the rows. A walk may see any number of rows
            // from 0 to 500, and the checks hold for each such prefix.
            for (size_t i = 0; i < table.size(); ++i) {
                SZVFFrontAddressField* row = table[i];
                ASSERT_EQ(table.Find(row), row);
                ASSERT_EQ(row->Port, static_cast<int>(i));  // insertion order
            }
        }
        std::this_thread::yield();  // let the writer in between walks
    }
    writer.join();
    EXPECT_EQ(table.GetCount(), kRows);
}

// A refresh: rows stored after BeginRefresh are refreshed; DropStale deletes the others with both
// index entries and keeps the order of the rest. Without a refresh nothing is stale.
TEST(MemTable, DropStaleRemovesWhatTheRefreshDidNotStore) {
    CInstrumentInfoTable table(10);
    SZVFInstrInfoField a = Instr("SHFE", "au2612", "a"), b = Instr("SHFE", "cu2609", "b");
    SZVFInstrInfoField c = Instr("CZCE", "SR609", "c"), d = Instr("DCE", "m2609", "d");
    table.Add(&a);
    table.Add(&b);
    table.Add(&c);
    EXPECT_EQ(table.DropStale(), 0);
    ASSERT_EQ(table.GetCount(), 3);

    table.BeginRefresh();
    SZVFInstrInfoField out;
    EXPECT_FALSE(table.FindRefreshedCopy(&b, &out));
    SZVFInstrInfoField b2 = Instr("SHFE", "cu2609", "b2");
    table.Add(&d);
    table.Add(&b2);  // an overwrite counts as refreshed
    EXPECT_TRUE(table.FindRefreshedCopy(&b, &out));
    EXPECT_STREQ(out.ExchInstrCode, "b2");
    EXPECT_FALSE(table.FindRefreshedCopy(&a, &out));
    EXPECT_TRUE(table.FindCopy(&a, &out));  // still there until the drop

    EXPECT_EQ(table.DropStale(), 2);
    ASSERT_EQ(table.GetCount(), 2);
    EXPECT_STREQ(table[0]->ExchInstrCode, "b2");  // list order kept
    EXPECT_STREQ(table[1]->ExchInstrCode, "d");
    EXPECT_FALSE(table.FindCopy(&a, &out));
    SZVFInstrInfoField byId = Instr("", "SR609");
    EXPECT_FALSE(table.FindWithFallbackCopy(&byId, &out));  // the further index dropped it too
    byId = Instr("", "m2609");
    ASSERT_TRUE(table.FindWithFallbackCopy(&byId, &out));
    EXPECT_STREQ(out.ExchInstrCode, "d");
    EXPECT_EQ(table.DropStale(), 0);  // the same refresh again drops nothing
}

// Readers on other threads copy rows while one thread refreshes the table again and again,
// dropping half the rows each time: every copy is a whole row as it was written.
TEST(MemTable, ReadersCopyWhileARefreshDrops) {
    CExchangeInfoTable table(10);
    constexpr int kRows = 16;
    auto row = [](int k, int round) {
        char market[9], id[9], alt[21];
        std::snprintf(market, sizeof(market), "M%02d", k);
        std::snprintf(id, sizeof(id), "E%02d", k);
        std::snprintf(alt, sizeof(alt), "A%02d-%d", k, round);
        return Exch(market, id, alt);
    };
    std::atomic<bool> done{false};
    std::atomic<int> found{0};
    auto reader = [&](bool byExchangeId) {
        int k = 0;
        while (!done.load()) {
            SZVFExchangeInfoField q = row(k, 0), out;
            const bool ok = byExchangeId ? table.FindByExchangeIdCopy(&q, &out) : table.FindCopy(&q, &out);
            if (ok) {
                ++found;
                ASSERT_STREQ(out.MarketCode + 1, out.ExchangeID + 1);
                ASSERT_EQ(std::strncmp(out.AltCode + 1, out.MarketCode + 1, 2), 0);
            }
            k = (k + 1) % kRows;
        }
    };
    std::thread r1(reader, true), r2(reader, false);
    // At least 300 rounds, and on until the readers have copied rows often (their threads may
    // start late on a loaded machine), within a generous limit.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int round = 1; round <= 300 || (found.load() < 1000 && std::chrono::steady_clock::now() < limit);
         ++round) {
        table.BeginRefresh();
        for (int k = round % 2; k < kRows; k += 2) {
            SZVFExchangeInfoField r = row(k, round);
            ASSERT_TRUE(table.Add(&r));
        }
        ASSERT_EQ(table.DropStale(), round == 1 ? 0 : kRows / 2);
        ASSERT_EQ(table.GetCount(), kRows / 2);
    }
    done = true;
    r1.join();
    r2.join();
    EXPECT_GT(found.load(), 0);
}

}  // namespace

namespace {

TEST(MemTable, InstrumentFallbackIndexFollowsRemoveAndFailedAdd) {
    CInstrumentInfoTable table(10);
    SZVFInstrInfoField sse = Instr("SSE", "510050", "sse-code");
    SZVFInstrInfoField ssea = Instr("SSEA", "510050", "ssea-code");
    table.Add(&sse);
    table.Add(&ssea);
    SZVFInstrInfoField q = Instr("", "510050");
    EXPECT_STREQ(table.FindWithFallback(&q)->ExchInstrCode, "ssea-code");
    table.Remove(table[1]);  // the SSEA row
    ASSERT_NE(table.FindWithFallback(&q), nullptr);
    // With the first match in key order gone, the lookup must move on to the remaining row rather
    // than return the removed one.
    EXPECT_STREQ(table.FindWithFallback(&q)->ExchInstrCode, "sse-code");

    // A failed insertion leaves neither index with an entry.
    SZVFInstrInfoField other = Instr("DCE", "m2509-C-3000-long-enough-for-heap-keys", "m");
    for (int allowed = 0; allowed < 6; ++allowed) {
        bool ok;
        bool fired;
        {
            alloc_failer::CScopedFailure failure(allowed);
            ok = table.Add(&other);
            fired = alloc_failer::Fired();
        }
        // Once no allocation fails the row is in, and the checks below, which expect it to be
        // absent, no longer apply.
        if (!fired) break;
        EXPECT_FALSE(ok);
        EXPECT_EQ(table.GetCount(), 1);
        // The empty exchange rules out an exact match, so a hit could only come from the
        // fall-back.
        SZVFInstrInfoField q2 = Instr("", other.InstrumentID);
        EXPECT_EQ(table.FindWithFallback(&q2), nullptr) << "allowed " << allowed;
    }
    table.Clear();
    // This query found "sse-code" before, so Clear must empty the fall-back index along with the
    // rows.
    EXPECT_EQ(table.FindWithFallback(&q), nullptr);
}

}  // namespace
