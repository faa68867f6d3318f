// CCmdQueue: capacities (drop-oldest and blocking), records, truncation, and waits ended by a push or
// a flag.
#include "transport/queue/cmd_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transport/zvi/zvi_state.h"

namespace {

using Clock = std::chrono::steady_clock;

// Queues may log from whichever thread pushes, so the captured lines need a lock.
std::mutex g_logLock;
std::vector<std::string> g_log;  // guarded by g_logLock

// The log hook is a plain function pointer and cannot carry state, which is why the lines go to a
// global. The text is copied before the call returns.
void CaptureLog(const char* line) {
    std::lock_guard<std::mutex> guard(g_logLock);
    g_log.emplace_back(line);
}

// Redirects the library's log into g_log for the length of a test and puts the former parameters
// back afterwards, because Zvi() outlives the fixture and other tests share it.
class CmdQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = Zvi().param;
        Zvi().param.pOnWriteLog = CaptureLog;
        Zvi().param.logLevel = 3;
        std::lock_guard<std::mutex> guard(g_logLock);
        g_log.clear();
    }
    void TearDown() override { Zvi().param = saved_; }
    // Returns a copy taken under the lock, so a test can walk it while threads still log.
    static std::vector<std::string> Log() {
        std::lock_guard<std::mutex> guard(g_logLock);
        return g_log;
    }
    // Tags each element with 7, which the record test looks for. The default time-out of 0 makes a
    // full queue report at once instead of waiting.
    static int Push(CCmdQueue& q, const std::string& s, std::uint32_t timeoutMs = 0,
                    std::uint32_t* stop = nullptr, std::uint32_t* exit = nullptr) {
        return q.Push(7, s.data(), static_cast<int>(s.size()), stop, exit, timeoutMs);
    }
    // Takes without waiting. The buffer is read only when the result is 0, and its length comes
    // from len, so NUL bytes inside an element survive.
    static std::string Pop(CCmdQueue& q, int* result = nullptr) {
        char out[8192];
        std::uint32_t tag = 0, len = 0;
        int r = q.Pop(&tag, out, &len, nullptr, nullptr, 0);
        if (result != nullptr) *result = r;
        return r == 0 ? std::string(out, len) : std::string("<none>");
    }
    ZVIInitParam saved_;
};

// The sign of the capacity picks the behaviour when full: negative drops the oldest, positive or
// zero blocks. The size is limited to 1024 either way, and 0 stays 0 in GetCapacity() but holds
// 1024.
TEST_F(CmdQueueTest, CapacitiesDropOrBlock) {
    struct Case {
        int requested;
        int stored;
        int holds;   // elements held before the next push drops or blocks
        bool drops;  // the next push drops the oldest instead of timing out
    } cases[] = {
        {5000, 1024, 1024, false},   {1024, 1024, 1024, false},   {2, 2, 2, false},  {0, 0, 1024, false},
        {-5000, -1024, 1024, false}, {-1024, -1024, 1024, false}, {-3, -3, 3, true}, {-1, -1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        CCmdQueue q("q", c.requested);
        EXPECT_EQ(q.GetCapacity(), c.stored);
        for (int i = 0; i < c.holds; ++i) ASSERT_EQ(Push(q, "e" + std::to_string(i)), 0);
        EXPECT_EQ(q.GetCount(), c.holds);
        // With a time-out of 0 a blocking queue gives -2 straight away; a dropping queue accepts
        // the element and its count stays the same.
        EXPECT_EQ(Push(q, "next"), c.drops ? 0 : -2);
        EXPECT_EQ(q.GetCount(), c.holds);
        // With capacity -3 the queue holds e0, e1, e2; the next push removes e0, so e1 comes
        // first. With -1 the one element is replaced and "next" comes first.
        EXPECT_EQ(Pop(q), c.drops ? (c.holds > 1 ? "e1" : "next") : "e0");  // the oldest went when it dropped
    }
    bool logged = false;
    for (const std::string& l : Log()) logged |= l == "[ZVI]Queue[q] deleted a element.";
    EXPECT_TRUE(logged);
}

// The lengths are given by hand because a string built from a plain literal would stop at its
// first NUL. A NUL ends a record, so one at the very end adds no empty record, but two in a row
// do: "abc\0\0" yields "abc" and "".
TEST_F(CmdQueueTest, PopRecordWalksNulSeparatedRecords) {
    struct Case {
        std::string element;
        std::vector<std::string> records;
    } cases[] = {
        {std::string("abc\0de", 6), {"abc", "de"}},
        {std::string("abc\0", 4), {"abc"}},  // a final NUL of its own must not leave a wrapped length
        {std::string("abc\0\0", 5), {"abc", ""}},
        {std::string("", 0), {""}},  // an empty element is one empty record
        {std::string("A|1|Y|\0A|2|Y|\0A|3|Y|", 20), {"A|1|Y|", "A|2|Y|", "A|3|Y|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        CCmdQueue q("rec", 4);
        ASSERT_EQ(Push(q, c.element), 0);
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            char out[8192];
            // len starts at a wrong value so that an empty record must really write its 0.
            std::uint32_t tag = 0, len = 99;
            ASSERT_EQ(q.PopRecord(&tag, out, &len, nullptr, nullptr, 0), 0);
            EXPECT_EQ(tag, 7u);
            EXPECT_EQ(std::string(out, len), c.records[i]);
            // The element stays counted while records remain in it, so "abc\0de" gives 1 after the
            // first call and 0 after the second.
            EXPECT_EQ(q.GetCount(), i + 1 < c.records.size() ? 1 : 0)
                << "only the last record frees the slot";
        }
        char out[8192];
        std::uint32_t len = 0;
        // After the last record the queue is empty and reports the ordinary time-out. A null tag
        // pointer is accepted.
        EXPECT_EQ(q.PopRecord(nullptr, out, &len, nullptr, nullptr, 0), -2);
        // All four slots are free again.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Push(q, "x"), 0);
    }
}

TEST_F(CmdQueueTest, PopAfterPartialPopRecordReturnsTheRest) {
    CCmdQueue q("part", 4);
    ASSERT_EQ(Push(q, std::string("abc\0de\0fg", 9)), 0);
    char out[8192];
    std::uint32_t len = 0;
    ASSERT_EQ(q.PopRecord(nullptr, out, &len, nullptr, nullptr, 0), 0);
    // PopRecord moved past "abc" and its NUL. Pop then takes the other 5 bytes in one piece, inner
    // NUL included, and frees the slot.
    EXPECT_EQ(Pop(q), std::string("de\0fg", 5));
    EXPECT_EQ(q.GetCount(), 0);
}

TEST_F(CmdQueueTest, LongElementIsCutAndLogged) {
    CCmdQueue q("long", 4);
    // A too long element is still accepted with 0; the cut to 8191 bytes shows just in the log and
    // in what Pop returns.
    ASSERT_EQ(Push(q, std::string(10000, 'L')), 0);
    EXPECT_EQ(Pop(q), std::string(8191, 'L'));
    auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "[ZVI]Queue[long] push a package size = 10000 >= 8192, truncated length to 8191. ");
}

TEST_F(CmdQueueTest, ClearEmptiesAndEmptyClearLogsNothing) {
    CCmdQueue q("clr", 8);
    q.Clear();
    EXPECT_TRUE(Log().empty());
    for (int i = 0; i < 5; ++i) Push(q, "x");
    q.Clear();
    EXPECT_EQ(q.GetCount(), 0);
    // Five of eight slots were in use. If Clear emptied the queue without returning them, the
    // fourth push here would fail with -2.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Push(q, "y"), 0) << "Clear gave every slot back";
}

TEST_F(CmdQueueTest, FlagsAreCheckedOnlyWhenTheQueueCannotServe) {
    CCmdQueue q("flags", 2);
    std::uint32_t stop = 1, exitFlag = 1, clear = 0;
    EXPECT_EQ(Push(q, "a", 0, &stop, &exitFlag), 0);  // a free slot is taken even with flags set
    EXPECT_EQ(Push(q, "b", 0), 0);
    // The long time-out makes the point: a full queue with a flag set returns immediately rather
    // than after a minute. With both flags set, the stop code -1000 wins over the exit code -1001.
    EXPECT_EQ(Push(q, "c", 60000, &stop, &exitFlag), -1000);  // stop before exit, without waiting
    EXPECT_EQ(Push(q, "c", 60000, &clear, &exitFlag), -1001);
    EXPECT_EQ(Push(q, "c", 0, &clear, &clear), -2);
}

TEST_F(CmdQueueTest, BlockedWaitsEndPromptlyOnPushOrFlag) {
    CCmdQueue q("wake", 1);
    // A push wakes a blocked take.
    {
        int result = 1;
        std::string got;
        std::thread consumer([&] {
            char out[8192];
            std::uint32_t len = 0;
            result = q.Pop(nullptr, out, &len, nullptr, nullptr, 30000);
            got.assign(out, len);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto t0 = Clock::now();
        ASSERT_EQ(Push(q, "wake up"), 0);
        consumer.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(got, "wake up");
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 5.0);
    }
    // A stop flag set with the bell ends a blocked push at once; an exit flag stored without it is
    // found by no periodic look (nothing wakes an idle wait), only at the take's time-out, which
    // then ends with the flag's result.
    ASSERT_EQ(Push(q, "fill"), 0);
    std::uint32_t stop = 0;
    int pushResult = 1;
    const auto t0 = Clock::now();
    std::thread producer([&] { pushResult = Push(q, "blocked", 30000, &stop, nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetFlag(&stop, 1);
    producer.join();
    EXPECT_EQ(pushResult, -1000);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 5.0);

    CCmdQueue empty("empty", 1);
    std::uint32_t exitFlag = 0;
    int popResult = 1;
    const auto t1 = Clock::now();
    std::thread taker([&] {
        char out[8192];
        std::uint32_t len = 0;
        popResult = empty.Pop(nullptr, out, &len, nullptr, &exitFlag, 3000);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    __atomic_store_n(&exitFlag, 1u, __ATOMIC_RELEASE);  // no bell
    taker.join();
    EXPECT_EQ(popResult, -1001);
    EXPECT_GE(Clock::now() - t1, std::chrono::milliseconds(3000));
}

// Producers blocked on a full queue of 1,024 slots are woken once 32 slots are free, by Pop and by
// PopRecord alike, long before their time-out; a producer whose time-out ends while fewer slots
// are free (no wake-up) still takes one.
TEST_F(CmdQueueTest, BlockedProducersWakeOnceABatchOfSlotsIsFree) {
    constexpr int kSlots = 1024, kBatch = 32;
    for (const bool byRecord : {false, true}) {
        SCOPED_TRACE(byRecord ? "PopRecord" : "Pop");
        CCmdQueue q("batch", kSlots);
        for (int i = 0; i < kSlots; ++i) ASSERT_EQ(Push(q, "x"), 0);
        auto take = [&] {
            char out[8192];
            std::uint32_t len = 0;
            return byRecord ? q.PopRecord(nullptr, out, &len, nullptr, nullptr, 0)
                            : q.Pop(nullptr, out, &len, nullptr, nullptr, 0);
        };
        std::vector<int> results(3, 1);
        std::vector<std::thread> producers;
        const auto t0 = Clock::now();
        for (int p = 0; p < 3; ++p) producers.emplace_back([&, p] { results[p] = Push(q, "late", 20000); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int i = 0; i < kBatch; ++i) ASSERT_EQ(take(), 0);
        for (auto& t : producers) t.join();
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 10.0);
        EXPECT_EQ(results, std::vector<int>(3, 0));
        EXPECT_EQ(q.GetCount(), kSlots - kBatch + 3);
    }
    // One slot free, no wake-up: the producer's own time-out finds it.
    CCmdQueue q("timeout", kSlots);
    for (int i = 0; i < kSlots; ++i) ASSERT_EQ(Push(q, "x"), 0);
    int result = 1;
    std::thread producer([&] { result = Push(q, "late", 1500); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(Pop(q), "x");
    producer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(q.GetCount(), kSlots);
}

// Values 0 to 5999 are each pushed once, so their sum shows loss or duplication without storing
// them. The capacity is positive on purpose: a dropping queue would discard elements under this
// load.
TEST_F(CmdQueueTest, ManyProducersAndConsumersLoseNothing) {
    CCmdQueue q("mt", 16);
    constexpr int kPerProducer = 2000;
    std::vector<std::thread> threads;
    std::atomic<long> sum{0};
    std::atomic<int> taken{0};
    for (int p = 0; p < 3; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
                ASSERT_EQ(Push(q, std::to_string(p * kPerProducer + i), 30000), 0);
        });
    for (int c = 0; c < 3; ++c)
        threads.emplace_back([&] {
            char out[8192];
            std::uint32_t len = 0;
            // The short time-out in the loop lets a consumer come back and see that the others
            // took the last element; with an endless wait it would hang.
            while (taken.load() < 3 * kPerProducer) {
                if (q.Pop(nullptr, out, &len, nullptr, nullptr, 50) == 0) {
                    sum += std::stol(std::string(out, len));
                    ++taken;
                }
            }
        });
    for (auto& t : threads) t.join();
    const long n = 3 * kPerProducer;
    // For 6000 values the sum is 6000 * 5999 / 2 = 17997000.
    EXPECT_EQ(sum.load(), n * (n - 1) / 2);
    EXPECT_EQ(q.GetCount(), 0);
}

// Follows the pool through creation, growth and destruction. The order matters, as Take() and
// Give() behave differently with and without a pool.
TEST(BlockPool, ReusesBlocksAndWorksWithoutAPool) {
    QueBlock* loose = CBlockPool::Take();  // no pool: a block of its own
    ASSERT_NE(loose, nullptr);
    CBlockPool::Give(loose);
    CBlockPool::CreateProcessPool();
    EXPECT_EQ(CBlockPool::FreeCount(), 32);
    std::vector<QueBlock*> taken;
    for (int i = 0; i < 33; ++i) taken.push_back(CBlockPool::Take());
    // The first 32 takes empty the pool and the 33rd adds 32 more and uses one, which leaves 31.
    // Giving back all 33 makes 64, so the pool keeps what it grew by.
    EXPECT_EQ(CBlockPool::FreeCount(), 31);  // grew by 32 once
    for (QueBlock* b : taken) CBlockPool::Give(b);
    EXPECT_EQ(CBlockPool::FreeCount(), 64);
    QueBlock* again = CBlockPool::Take();
    EXPECT_EQ(again, taken.back()) << "the last block given is the first taken";
    // One block is still held by the test at this point; it stays valid and may be given back
    // later.
    CBlockPool::DestroyProcessPool();
    CBlockPool::Give(again);  // after the pool is gone: freed
    EXPECT_EQ(CBlockPool::FreeCount(), 0);
}

}  // namespace
