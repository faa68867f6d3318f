// At API log level 3 every pushed line's record, with the header that counts it, is in the log
// file before the line reaches its callback, also when several pushes wait in the push queue
// at once and the TCP receive thread writes their records together.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mdapi/threads/md_recv_tcp_thread.h"
#include "support/log/apilog.h"
#include "support/log/apilog_reader.h"
#include "support/log/zlg_reader.h"
#include "tests/mdapi/road_fixture.h"
#include "transport/zvi/zvi_api.h"

namespace roadtest {
namespace {

constexpr int kVolumeBase = 900000000;  // volumes no other field of the line carries
constexpr int kVolumeField = 17;

// line with its volume field set to volume.
std::string WithVolume(const std::string& line, int volume) {
    size_t from = 0;
    for (int i = 0; i < kVolumeField; ++i) from = line.find('|', from) + 1;
    const size_t to = line.find('|', from);
    return line.substr(0, from) + std::to_string(volume) + line.substr(to);
}

// Pushes lines count lines from volume first on, per packets of perPacket lines.
void PushNumbered(simfront::SimFront& front, const std::string& line, int first, int count, int perPacket) {
    for (int v = first; v < first + count; v += perPacket) {
        std::vector<std::string> packet;
        for (int k = v; k < std::min(first + count, v + perPacket); ++k)
            packet.push_back(WithVolume(line, k));
        ASSERT_EQ(front.PushLines(packet), 1);
    }
}

// The volume field of a logged line ("[conn]B| | |16001|..."), 0 when it has none.
int VolumeOfRecord(const std::string& text) {
    size_t from = 0;
    for (int i = 0; i < kVolumeField && from != std::string::npos; ++i) {
        from = text.find('|', from);
        if (from != std::string::npos) ++from;
    }
    return from == std::string::npos ? 0 : std::atoi(text.c_str() + from);
}

class RecvLogOrderTest : public RoadTest {};

TEST_F(RecvLogOrderTest, EveryLinesRecordIsInTheFileBeforeItsCallback) {
    simfront::SimFront front;
    ASSERT_TRUE(front.Start());
    CRecordingSpi spi;
    // The first callback is held until the gate opens; every callback looks for its line's
    // record in the log file as it stands. The file only grows, so a record seen by an earlier
    // callback's read is still there: the file is read again only for a volume not seen yet.
    std::mutex gate;
    std::condition_variable gateCv;
    bool held = false, open = false;
    std::atomic<long> checked{0};
    std::mutex missingMutex;
    std::vector<int> missing;  // guarded by missingMutex
    std::set<int> logged;      // event thread only: volumes of the records read so far
    spi.onDepth = [&](SZVFMarketDataField* f) {
        if (f->Volume < kVolumeBase) return;
        {
            std::unique_lock<std::mutex> hold(gate);
            if (!held) {
                held = true;
                gateCv.notify_all();
                gateCv.wait(hold, [&] { return open; });
            }
        }
        if (logged.count(f->Volume) == 0) {
            std::vector<std::string> texts;
            (void)ReadCurrentApiLogTexts(&texts);
            for (const std::string& t : texts) logged.insert(VolumeOfRecord(t));
        }
        if (logged.count(f->Volume) == 0) {
            std::lock_guard<std::mutex> hold(missingMutex);
            missing.push_back(f->Volume);
        }
        ++checked;
    };
    CRoadApi api;
    SAtExit cleanup{[&] {
        {
            std::lock_guard<std::mutex> hold(gate);
            open = true;
        }
        gateCv.notify_all();
        api.Release();
    }};
    api = Start(front, spi);
    ASSERT_NE(api, nullptr);
    ASSERT_TRUE(g_APILog.IsOpen()) << "the API log did not open (all slots taken?)";
    ASSERT_TRUE(g_APILog.IsLevelEnabled(3));
    ASSERT_TRUE(Login(api, spi, 1));
    char* cu = const_cast<char*>("cu2609");
    ASSERT_EQ(api->SubscribeMarketData(&cu, 1), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= 1; }));
    auto* receiver = static_cast<CMdRecvTcpThread*>(CMdApiMgr::GetInstance()->WorkerThread(kMdWorkerRecvTcp));
    ASSERT_NE(receiver, nullptr);
    const uint64_t batched0 = receiver->BatchedPushes();
    const uint64_t dropped0 = receiver->DroppedLines();
    const std::string line = front.MarketDataLine("cu2609");
    ASSERT_FALSE(line.empty());

    // 1. The first line's callback is held; more lines than the event queue takes (1,023) fill
    //    it, its producer waits for room holding up to 8 pushes of 20 lines, and the pushes
    //    behind pile up in the push queue.
    int pushed = 0;
    PushNumbered(front, line, kVolumeBase, 1, 1);
    pushed += 1;
    {
        std::unique_lock<std::mutex> hold(gate);
        ASSERT_TRUE(gateCv.wait_for(hold, kWait, [&] { return held; }));
    }
    PushNumbered(front, line, kVolumeBase + pushed, 1400, 20);
    pushed += 1400;
    CMdMsgQueue* rtn = CMdApiMgr::GetInstance()->GetQueue(kRtnQueue);
    ASSERT_NE(rtn, nullptr);
    const auto pileEnd = std::chrono::steady_clock::now() + kWait;
    while ((ZVI_GetPushCount_MDV3N() < 4 || rtn->Count() < 1000) &&
           std::chrono::steady_clock::now() < pileEnd)
        std::this_thread::sleep_for(5ms);  // neither queue has a signal for its count
    EXPECT_GE(ZVI_GetPushCount_MDV3N(), 4) << "the pushes did not pile up";
    // Every line on the event queue now has its record in the file (the queue's count is read
    // first): the TCP receive thread waits for room in the middle of a push.
    const int queued = rtn->Count();
    ASSERT_GE(queued, 1000);
    {
        std::vector<std::string> texts;
        ASSERT_EQ(ReadCurrentApiLogTexts(&texts), zlg::kReadOk);
        std::set<int> inFile;
        for (const std::string& t : texts) inFile.insert(VolumeOfRecord(t));
        int without = 0;
        // The held line may still hold its slot: the last queued line is at most this one.
        for (int v = kVolumeBase + 1; v < kVolumeBase + queued; ++v) without += inFile.count(v) == 0 ? 1 : 0;
        EXPECT_EQ(without, 0) << "lines on the event queue without their record in the log";
    }
    {
        std::lock_guard<std::mutex> hold(gate);
        open = true;
    }
    gateCv.notify_all();

    // 2. Pushes that find the callback waiting for them, several at a time.
    for (int i = 0; i < 40; ++i) {
        PushNumbered(front, line, kVolumeBase + pushed, 60, 20);
        pushed += 60;
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(spi.Wait(
        [&] { return checked.load() + static_cast<long>(receiver->DroppedLines() - dropped0) >= pushed; },
        120s))
        << checked.load() << " of " << pushed << " lines came";
    EXPECT_GT(receiver->BatchedPushes(), batched0) << "no push was taken behind another";
    std::lock_guard<std::mutex> hold(missingMutex);
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << checked.load()
                                 << " lines reached the callback before their record, the first of volume "
                                 << (missing.empty() ? 0 : missing.front());
}

}  // namespace
}  // namespace roadtest
