// The ZLG reader on a file that is being written: every line rewrites the header in place, and a
// read must never take such a file for a foreign one (tests and the dump tool read live logs).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/log/zlg_reader.h"
#include "support/log/zvlog.h"

namespace fs = std::filesystem;

namespace {

TEST(ZlgLiveReadTest, AFileBeingWrittenIsNeverReadAsForeign) {
    const fs::path dir = fs::temp_directory_path() / ("zlg_live_read_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string dirText = dir.string() + "/";
    CZVLog log;
    ASSERT_TRUE(log.SetFileNames(dirText.c_str(), "L_", ".zlg"));
    ASSERT_TRUE(log.Open(nullptr));
    std::string path;
    for (const auto& e : fs::directory_iterator(dir)) path = e.path().string();
    ASSERT_FALSE(path.empty());

    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The API log's way: one record, then the header, per line.
        while (!done.load(std::memory_order_relaxed)) log.WriteString("a line of the live log", true);
    });
    // Each read stops at the first record, so it costs the header and one record however long
    // the file grows; a read that overlapped a header rewrite would say "not a ZLG file".
    int foreign = 0;
    int reads = 0;
    std::string message;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (; reads < 100000 && std::chrono::steady_clock::now() < end; ++reads) {
        const int rc = zlg::ReadFile(path.c_str(), [](const zlg::Record&) { return false; }, nullptr, &message);
        if (rc != zlg::kReadOk) {
            ++foreign;
            ADD_FAILURE() << "read " << reads << ": " << zlg::ReadResultText(rc) << ": " << message;
            if (foreign >= 5) break;
        }
    }
    done.store(true);
    writer.join();
    log.CloseAndReset();
    EXPECT_GT(reads, 0);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
