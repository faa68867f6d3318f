// CAPILogBatch: records of several connections' lines kept in their order and written, as the
// one-line call writes them, only when the batch is flushed or full.
#include "support/log/apilog_batch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/apilog_fixture.h"

namespace {

TEST_F(APILogTest, BatchWritesItsRecordsInOrderOnlyAtFlushOrWhenFull) {
    ASSERT_TRUE(Open(3));
    const std::vector<std::string> bodies = {
        "B|||16001|7||||SF||cu2609|",
        std::string(1100, 'p'),
        std::string(20000, 'y'),  // beyond the formatted text's 10,239 characters
        "a||b|",
    };
    // Reference: the one-line call's records, connection 7, then 9, then 7 again.
    const int conns[] = {7, 9, 7};
    for (int conn : conns)
        for (const std::string& b : bodies) log_.WriteLog(3, "[%d]%s", conn, b.c_str());
    const std::vector<std::string> reference = Texts();
    const size_t n = 3 * bodies.size();
    ASSERT_EQ(reference.size(), 1 + n);

    auto batch = std::make_unique<CAPILogBatch>(&log_, 3);
    for (int conn : conns)
        for (const std::string& b : bodies) batch->Add(conn, b);
    EXPECT_EQ(Texts().size(), reference.size()) << "records written before the flush";
    batch->Flush();
    std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), reference.size() + n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(texts[reference.size() + i], reference[1 + i]) << i;
    batch->Flush();  // empty: nothing more
    EXPECT_EQ(Texts().size(), texts.size());

    // More lines than a batch holds (512): the full batch is written first, nothing is lost.
    for (int i = 0; i < 600; ++i) batch->Add(3, "line " + std::to_string(i));
    EXPECT_EQ(Texts().size(), texts.size() + 512);
    batch->Flush();
    std::vector<std::string> after = Texts();
    ASSERT_EQ(after.size(), texts.size() + 600);
    for (int i = 0; i < 600; ++i) EXPECT_EQ(after[texts.size() + i], "[3]line " + std::to_string(i));

    // A batch above the configured level writes nothing.
    auto high = std::make_unique<CAPILogBatch>(&log_, 4);
    high->Add(1, "x");
    high->Flush();
    EXPECT_EQ(Texts().size(), after.size());
}

}  // namespace
