// The receive thread's memory of the subscribed set's answers: an answer is given back only for
// its own code and only under the count of changes it was kept with; codes too long are never
// kept; many codes sharing the memory's slots never get one another's answer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "udp/subscribed_memo.h"

namespace {

TEST(SubscribedMemoTest, AnAnswerHoldsForItsCodeUnderItsCountOnly) {
    SubscribedMemo memo;
    const std::string cu = "cu2609", longCode(48, 'x'), longest(47, 'y');
    memo.Keep(cu.data(), cu.size(), 7, true);
    memo.Keep(longCode.data(), longCode.size(), 7, true);
    memo.Keep(longest.data(), longest.size(), 7, false);
    struct Case {
        std::string code;
        uint64_t changes;
        int found;
    };
    const Case cases[] = {
        {"cu2609", 7, 1},
        {"cu2609", 8, -1},
        {"cu260", 7, -1},
        {"cu26090", 7, -1},
        {"", 7, -1},
        {std::string(48, 'x'), 7, -1},
        {std::string(47, 'y'), 7, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(memo.Find(c.code.data(), c.code.size(), c.changes), c.found) << c.code;
    memo.Keep(cu.data(), cu.size(), 8, false);  // asked again after a change
    EXPECT_EQ(memo.Find(cu.data(), cu.size(), 8), 0);
    EXPECT_EQ(memo.Find(cu.data(), cu.size(), 7), -1);
}

TEST(SubscribedMemoTest, CodesSharingSlotsNeverGetAnotherCodesAnswer) {
    SubscribedMemo memo;
    constexpr int kCodes = 5000;  // about five a slot
    auto code = [](int i) { return "c" + std::to_string(i); };
    for (int i = 0; i < kCodes; ++i) memo.Keep(code(i).data(), code(i).size(), 1, i % 2 == 0);
    int kept = 0;
    for (int i = 0; i < kCodes; ++i) {
        const int found = memo.Find(code(i).data(), code(i).size(), 1);
        if (found < 0) continue;
        ++kept;
        EXPECT_EQ(found, i % 2 == 0 ? 1 : 0) << code(i);
    }
    EXPECT_GT(kept, 500);  // the last code of each slot at least
    EXPECT_LE(kept, 1024);
}

}  // namespace
