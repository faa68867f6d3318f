// Instance manager: serials and pool ids, the shared set-up and tear-down, holds, the status
// callback, queues and the version text.
#include "mdapi/mgr/md_api_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "alloc_failer.h"
#include "md_api_fakes.h"
#include "support/log/apilog.h"
#include "support/log/apilog_reader.h"
#include "support/log/zlg_reader.h"
#include "tests/os/test_os.h"

using mdfake::CMdApiTest;
using mdfake::Fake;

namespace {

// The same manager serves every test in the process. Its serial counter and its list of free pool
// ids carry over from one test to the next, so tests compare serials with each other and not with
// fixed numbers.
CMdApiMgr* Mgr() { return CMdApiMgr::GetInstance(); }

// Releases in ascending pool-id order, which leaves the free list ascending when it held all.
void ReleaseAll(std::vector<CMdApiImpl*>* impls) {
    // A freed id goes to the end of the free list. With all 256 ids held the list is empty, and
    // releasing 0, 1, 2 and so on leaves it in just that order.
    std::sort(impls->begin(), impls->end(),
              [](CMdApiImpl* a, CMdApiImpl* b) { return a->GetPoolId() < b->GetPoolId(); });
    for (CMdApiImpl* impl : *impls) impl->Release();
    impls->clear();
}

// Makes the pool ids predictable, so that a test can expect 0 for its first instance and 1 for its
// second. This set-up itself brings the shared parts up and down once, so tests must read the
// transport counters as a base value before they compare.
class CMdApiMgrTest : public CMdApiTest {
  protected:
    void SetUp() override {
        CMdApiTest::SetUp();
        // Bring the free pool ids into ascending order: take all, give back in order.
        std::vector<CMdApiImpl*> all;
        for (int i = 0; i < kMdMaxInstances; ++i) all.push_back(Create());
        // Must come before ReleaseAll, which calls GetPoolId on each pointer and can't take a null
        // one.
        ASSERT_EQ(std::count(all.begin(), all.end(), nullptr), 0);
        ReleaseAll(&all);
    }
};

}  // namespace

TEST_F(CMdApiMgrTest, SerialsAndPoolIdsInOrderFreedIdsReusedLast) {
    CMdApiImpl* a = Create();
    CMdApiImpl* b = Create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetSerial(), a->GetSerial() + 1);
    EXPECT_EQ(a->GetPoolId(), 0);
    EXPECT_EQ(b->GetPoolId(), 1);
    EXPECT_EQ(a->GetInstanceInfo()->Serial, a->GetSerial());
    EXPECT_EQ(a->GetInstanceInfo()->PoolId, 0);
    EXPECT_EQ(a->GetInstanceInfo()->State, kMdStateCreated);
    // Read before the release, since the instance must not be used after it.
    const uint32_t aSerial = a->GetSerial();
    a->Release();
    // Id 0 was freed but now stands behind 255, so this creation gets id 2. Instance b keeps the
    // shared parts up meanwhile.
    CMdApiImpl* c = Create();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetSerial(), b->GetSerial() + 1);  // serials are never reused
    EXPECT_EQ(c->GetPoolId(), 2);                   // a freed id waits behind the unused ones
    EXPECT_EQ(Mgr()->FindBySerial(aSerial), nullptr);
    EXPECT_EQ(Mgr()->FindBySerial(c->GetSerial()), c);
    EXPECT_EQ(Mgr()->FindByPoolId(1), b);
    EXPECT_EQ(Mgr()->SerialOfPoolId(2), c->GetSerial());
    // Serial 0 means that no instance holds the pool id.
    EXPECT_EQ(Mgr()->SerialOfPoolId(0), 0u);
    b->Release();
    c->Release();
}

TEST_F(CMdApiMgrTest, The257thCreationReturnsNullAndAReleaseMakesRoom) {
    std::vector<CMdApiImpl*> all;
    std::set<int> ids;
    for (int i = 0; i < kMdMaxInstances; ++i) {
        all.push_back(Create());
        ASSERT_NE(all.back(), nullptr);
        ids.insert(all.back()->GetPoolId());
    }
    // 256 different values from 0 to 255 mean that each id was handed out exactly once.
    EXPECT_EQ(ids.size(), 256u);
    EXPECT_EQ(*ids.begin(), 0);
    EXPECT_EQ(*ids.rbegin(), 255);
    // The 257th creation is refused without a log line (unless every log slot of the user is
    // taken on a crowded machine, the log is open while instances live).
    std::vector<std::string> before, after;
    const bool logged = ReadCurrentApiLogTexts(&before) == zlg::kReadOk;
    EXPECT_EQ(Create(), nullptr);
    if (logged) {
        ASSERT_EQ(ReadCurrentApiLogTexts(&after), zlg::kReadOk);
        // The whole log is compared, so a line of any kind written by the refused creation would
        // show.
        EXPECT_EQ(after, before);
    }
    EXPECT_EQ(Mgr()->LiveCount(), 256);
    // With every id in use, the freed one is alone in the free list, so the next creation must get
    // it.
    const int freed = all[17]->GetPoolId();
    all[17]->Release();
    // The released pointer has to leave the list, or ReleaseAll would release it again.
    all.erase(all.begin() + 17);
    CMdApiImpl* again = Create();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetPoolId(), freed);
    all.push_back(again);
    ReleaseAll(&all);
}

TEST_F(CMdApiMgrTest, LastReleaseTakesTheSharedSetUpDownAndTheNextCreationStartsOver) {
    // Base values, because the counters run on through all tests of the process.
    const int inits = Fake().initCalls;
    const int cleanUps = Fake().cleanUpCalls;
    CMdApiImpl* a = Create();
    CMdApiImpl* b = Create();
    EXPECT_EQ(Fake().initCalls, inits + 1);  // once for the first live instance
    EXPECT_TRUE(Mgr()->IsSharedUp());
    EXPECT_TRUE(g_APILog.IsOpen());
    for (int i = 0; i < kMdWorkerCount; ++i) EXPECT_NE(Mgr()->WorkerThread(i), nullptr);
    const uint32_t bSerial = b->GetSerial();
    // Another instance is still live, so this release must leave the log, the workers and the
    // transport up.
    a->Release();
    EXPECT_TRUE(Mgr()->IsSharedUp());
    b->Release();
    EXPECT_FALSE(Mgr()->IsSharedUp());
    EXPECT_FALSE(g_APILog.IsOpen());
    EXPECT_EQ(Fake().cleanUpCalls, cleanUps + 1);
    // The workers must end before the transport goes down. A fake worker that sees it down counts
    // a violation, and the base tear-down expects none.
    EXPECT_EQ(mdfake::RunningWorkers(), 0);
    for (int i = 0; i < kMdWorkerCount; ++i) EXPECT_EQ(Mgr()->WorkerThread(i), nullptr);

    CMdApiImpl* c = Create();
    ASSERT_NE(c, nullptr);
    // The serial counter is not part of what the last release takes down, so it goes on from b.
    EXPECT_EQ(c->GetSerial(), bSerial + 1);
    EXPECT_EQ(Fake().initCalls, inits + 2);
    EXPECT_TRUE(g_APILog.IsOpen());
    EXPECT_NE(Mgr()->WorkerThread(kMdWorkerEvent), nullptr);
    c->Release();
}

TEST_F(CMdApiMgrTest, AFailedTransportSetUpIsUndoneAndTheNextCreationSucceeds) {
    // With this result FakeInit counts the call but leaves the transport down. The creation must
    // then close the log again and leave no worker running.
    Fake().initResult = -5;
    EXPECT_EQ(Create(), nullptr);
    EXPECT_FALSE(Mgr()->IsSharedUp());
    EXPECT_FALSE(g_APILog.IsOpen());
    EXPECT_EQ(mdfake::RunningWorkers(), 0);
    EXPECT_EQ(Mgr()->LiveCount(), 0);
    Fake().initResult = 0;
    CMdApiImpl* a = Create();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetPoolId(), 0);  // the failed creation took no pool id
    a->Release();
}

TEST_F(CMdApiMgrTest, UnknownSerialChangesNothing) {
    CMdApiImpl* a = Create();
    // This serial has not been given out yet. With a single live instance, counting such a release
    // by mistake would take the shared parts down under a.
    Mgr()->ReleaseInstance(a->GetSerial() + 1000);
    EXPECT_TRUE(Mgr()->IsSharedUp());
    EXPECT_EQ(Mgr()->LiveCount(), 1);
    EXPECT_NE(Mgr()->WorkerThread(kMdWorkerConn), nullptr);
    a->Release();
}

TEST_F(CMdApiMgrTest, VersionTextIsBuiltFromItsBaseEveryTime) {
    EXPECT_STREQ(ZorvantaAPI::CMdApi::GetApiVersion(), "2.4.60627.0");
    // Set before the creation, since the address is read while an instance is being set up.
    Fake().ipv6 = "fe80::1";
    // Each round goes through a full set-up and tear-down. If the address were added to the
    // previous text, the second round would show ",IPV6=[fe80::1]" twice.
    for (int round = 0; round < 2; ++round) {
        CMdApiImpl* a = Create();
        EXPECT_STREQ(ZorvantaAPI::CMdApi::GetApiVersion(), "2.4.60627.0,IPV6=[fe80::1]");
        a->Release();
    }
    // An address of just a space counts as none, and the suffix of the earlier rounds must be
    // gone.
    Fake().ipv6 = " ";
    CMdApiImpl* a = Create();
    EXPECT_STREQ(ZorvantaAPI::CMdApi::GetApiVersion(), "2.4.60627.0");
    a->Release();
}

TEST_F(CMdApiMgrTest, QueuesByNumber) {
    std::set<CMdMsgQueue*> qs;
    for (int n : {0, 1, 2, 5}) {
        ASSERT_NE(Mgr()->GetQueue(n), nullptr) << n;
        qs.insert(Mgr()->GetQueue(n));
    }
    // Four entries in the set show that the four numbers lead to four different queues. The gaps 3
    // and 4 and numbers outside the range give null.
    EXPECT_EQ(qs.size(), 4u);
    for (int n : {-1, 3, 4, 6}) EXPECT_EQ(Mgr()->GetQueue(n), nullptr) << n;
}

// More pending link losses than one take holds: the rest stay pending for the next take.
TEST_F(CMdApiMgrTest, PendingLinkLossesBeyondOneTakeStayPending) {
    CMdApiImpl* a = Create();
    CMdApiImpl* b = Create();
    CMdMsgQueue* rtn = Mgr()->GetQueue(kRtnQueue);
    SZVFMsgField filler;
    ZeroMsg(&filler);
    // With the return queue full, the link losses below can't be queued and have to be kept as
    // pending.
    while (rtn->Push(&filler, 0)) {
    }
    CMdApiMgr::OnStatusChange_MDV3N(a->GetPoolId(), 5, 6);
    CMdApiMgr::OnStatusChange_MDV3N(b->GetPoolId(), 5, 6);
    uint32_t serials[2] = {};
    std::set<uint32_t> taken;
    // Room for one serial, so one of the two losses is handed out and the other stays for the next
    // call.
    ASSERT_EQ(Mgr()->TakePendingLinkLost(serials, 1), 1);
    taken.insert(serials[0]);
    ASSERT_EQ(Mgr()->TakePendingLinkLost(serials, 1), 1);
    taken.insert(serials[0]);
    // Compared as a set, so the test does not depend on which instance comes first.
    EXPECT_EQ(taken, (std::set<uint32_t>{a->GetSerial(), b->GetSerial()}));
    EXPECT_EQ(Mgr()->TakePendingLinkLost(serials, 2), 0);
    mdfake::DrainQueues();
    a->Release();
    b->Release();
}

// A lost link takes no slot of RtnQueue: it is posted as the instance's pending flag, full
// queue or not, once per loss, and the status callback never waits.
TEST_F(CMdApiMgrTest, StatusCallbackPostsLinkLostOnceAndNeverDropsIt) {
    CMdApiImpl* a = Create();
    CMdApiImpl* b = Create();
    CMdMsgQueue* rtn = Mgr()->GetQueue(kRtnQueue);
    SZVFMsgField msg;
    uint32_t serials[256];

    CMdApiMgr::OnStatusChange_MDV3N(300, 5, 6);  // a probe connection
    CMdApiMgr::OnStatusChange_MDV3N(b->GetPoolId(), 4, 5);
    EXPECT_EQ(Mgr()->TakePendingLinkLost(serials, 256), 0);
    CMdApiMgr::OnStatusChange_MDV3N(b->GetPoolId(), 5, 6);
    ASSERT_EQ(Mgr()->TakePendingLinkLost(serials, 256), 1);
    EXPECT_EQ(serials[0], b->GetSerial());
    EXPECT_EQ(Mgr()->TakePendingLinkLost(serials, 256), 0);
    // Nothing on the queue but the wake token (a pop that ends without an element).
    EXPECT_FALSE(rtn->Pop(&msg, 0));
    EXPECT_FALSE(rtn->Pop(&msg, 0));

    // A full queue: the callback does not wait, and the event is pending all the same.
    SZVFMsgField filler;
    ZeroMsg(&filler);
    while (rtn->Push(&filler, 0)) {
    }
    CMdApiMgr::OnStatusChange_MDV3N(a->GetPoolId(), 5, 6);
    ASSERT_EQ(Mgr()->TakePendingLinkLost(serials, 256), 1);
    EXPECT_EQ(serials[0], a->GetSerial());
    EXPECT_EQ(Mgr()->TakePendingLinkLost(serials, 256), 0);
    mdfake::DrainQueues();
    a->Release();
    b->Release();
}

TEST_F(CMdApiMgrTest, ReleaseWaitsUntilNoWorkerHoldsTheInstance) {
    CMdApiImpl* a = Create();
    const uint32_t serial = a->GetSerial();
    CMdInstanceRef ref;
    // This hold belongs to the test thread and stands in for a worker that is busy with the
    // instance.
    ASSERT_TRUE(Mgr()->AcquireBySerial(serial, &ref));
    EXPECT_TRUE(MdIsLibraryThread());  // a hold marks the thread
    std::promise<void> started;
    std::atomic<bool> released{false};
    // The release runs on a thread without a hold. The test thread is marked as a library thread
    // while it holds the instance, and a release from such a thread does not wait.
    std::thread releaser([&] {
        started.set_value();
        a->Release();
        released = true;
    });
    started.get_future().wait();
    // Gives the releaser time to get into its wait. After that the instance must be marked as
    // releasing but not yet be released.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(released.load());
    EXPECT_TRUE(ref->IsReleasing());
    CMdInstanceRef other;
    EXPECT_FALSE(Mgr()->AcquireBySerial(serial, &other));  // no new holds once releasing
    // Dropping the last hold lets the releaser finish, and it also takes the library mark off this
    // thread.
    ref.Reset();
    releaser.join();
    EXPECT_TRUE(released.load());
    EXPECT_FALSE(MdIsLibraryThread());
}

TEST_F(CMdApiMgrTest, ReleaseFromALibraryThreadIsLoggedAndLeftToTheLastHold) {
    // Keeps one instance live, so that releasing a does not also take down the shared parts.
    CMdApiImpl* keep = Create();
    CMdApiImpl* a = Create();
    std::thread worker([&] {
        CMdLibraryThreadMark mark;
        CMdInstanceRef ref;
        ASSERT_TRUE(Mgr()->AcquireBySerial(a->GetSerial(), &ref));
        a->Release();  // from "inside a callback": must not wait for this very hold
        // The lookup loses the instance at once, while the hold keeps the object itself alive
        // until the Reset below.
        EXPECT_EQ(Mgr()->FindBySerial(ref->GetSerial()), nullptr);
        EXPECT_EQ(ref->GetInstanceInfo()->Serial, ref->GetSerial());  // still usable
        ref.Reset();                                                  // deletes it (the sanitizers check)
    });
    worker.join();
    EXPECT_EQ(Mgr()->LiveCount(), 1);
    keep->Release();
    EXPECT_FALSE(Mgr()->IsSharedUp());
}

TEST_F(CMdApiMgrTest, ConcurrentCreateAndReleaseKeepThreadsAndTransportTogether) {
    const int inits = Fake().initCalls;
    const int cleanUps = Fake().cleanUpCalls;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Six threads with at most two instances each make 12 live at once, far below the limit of
    // 256, so a null result is a real failure.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                CMdApiImpl* x = Create();
                if (x == nullptr) {
                    failures++;
                    continue;
                }
                // Adding t makes the threads call Init in different rounds: thread 0 in rounds 0,
                // 3, 6 and thread 1 in rounds 2, 5, 8.
                if ((i + t) % 3 == 0) x->Init();  // a connect message for the fake connection worker
                // In even rounds y is created before x goes, so the two overlap. In odd rounds the
                // thread has one instance, which gives the live count a chance to fall to zero in
                // the middle of the run.
                CMdApiImpl* y = (i % 2 == 0) ? Create() : nullptr;
                x->Release();
                if (y != nullptr) y->Release();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Mgr()->LiveCount(), 0);
    EXPECT_FALSE(Mgr()->IsSharedUp());
    EXPECT_EQ(mdfake::RunningWorkers(), 0);
    // How often the shared parts go up and down depends on timing, so the test checks that the two
    // counts match and not what they are.
    EXPECT_EQ(Fake().initCalls - inits, Fake().cleanUpCalls - cleanUps);
    EXPECT_FALSE(Fake().up.load());
}

TEST_F(CMdApiMgrTest, ACreationRacingTheLastReleaseAlwaysHasThreadsAndTransport) {
    for (int round = 0; round < 30; ++round) {
        CMdApiImpl* last = Create();
        ASSERT_NE(last, nullptr);
        std::promise<void> go;
        // Both threads wait on this future, so the release and the creation start as close
        // together as possible.
        std::shared_future<void> start = go.get_future().share();
        std::thread releaser([&] {
            start.wait();
            last->Release();
        });
        CMdApiImpl* fresh = nullptr;
        std::thread creator([&] {
            start.wait();
            fresh = Create();
        });
        go.set_value();
        releaser.join();
        creator.join();
        // Either order is fine. If the creation wins, the shared parts stay up; if the release
        // wins, they go down and come up again. In both cases the new instance must have its
        // workers and transport.
        ASSERT_NE(fresh, nullptr);
        EXPECT_TRUE(Mgr()->IsSharedUp());
        EXPECT_TRUE(Fake().up.load());
        for (int i = 0; i < kMdWorkerCount; ++i) EXPECT_NE(Mgr()->WorkerThread(i), nullptr);
        fresh->Release();
        // By now fresh was the last live instance, so its release must take the transport down.
        EXPECT_FALSE(Fake().up.load());
    }
}

TEST_F(CMdApiMgrTest, ReleaseClosesAStartedConnectionAndFreesThePoolId) {
    CMdApiImpl* a = Create();
    // Read before the release, because the checks after it can no longer ask the instance.
    const int pool = a->GetPoolId();
    const int closes = Fake().closeCalls;
    EXPECT_EQ(a->Init(), 0);
    // The pool id serves as the connection number. FakeStart sets the status to 2 and FakeStop
    // sets it back to 1, so the 1 after the release shows that the connection was stopped as well
    // as closed.
    EXPECT_EQ(Fake().status[pool].load(), 2);
    a->Release();
    EXPECT_EQ(Fake().closeCalls, closes + 1);
    EXPECT_EQ(Fake().status[pool].load(), 1);
    EXPECT_EQ(Mgr()->SerialOfPoolId(pool), 0u);
}

// Out of memory at each allocation of a first creation in turn: the creation returns null (no
// exception crosses the boundary), nothing of it stays up, and the next creation succeeds.
TEST_F(CMdApiMgrTest, OutOfMemoryDuringCreationReturnsNullAndUndoesIt) {
    // A failed creation keeps nothing of what it took, its API log slot among them: the handles
    // (descriptors) with no API object live are the same after all of them as before. The slot's
    // lock holds a descriptor on POSIX, and a mutex handle on Windows. Events and semaphores are
    // left out: the run-time makes those once per lock on its first contention (see
    // testos::SyncHandleCount).
    // Where each process has its own slots (a flow folder of its own, POSIX), the slot numbers
    // say it too: the creation after all of them gets the first one's slot or a lower one. On
    // Windows the slots are the whole session's, and other test programs hold them meanwhile.
    CMdApiImpl* first = Create();
    ASSERT_NE(first, nullptr);
    const int slot = g_APILog.GetSlot();
    ASSERT_GE(slot, 0);
    first->Release();
    const int handles = testos::HandleCount() - testos::SyncHandleCount();
    bool succeeded = false;
    int allowed = 0;
    for (; allowed < 2000 && !succeeded; ++allowed) {
        CMdApiImpl* impl = nullptr;
        bool threw = false;
        {
            alloc_failer::CScopedFailure fail(allowed);
            try {
                impl = Create();
            } catch (...) {
                threw = true;
            }
            succeeded = !alloc_failer::Fired();
        }
        ASSERT_FALSE(threw) << "allocation " << allowed;
        if (impl != nullptr) {
            // Never an instance without its threads.
            for (int i = 0; i < kMdWorkerCount; ++i)
                EXPECT_NE(Mgr()->WorkerThread(i), nullptr) << "allocation " << allowed;
            EXPECT_TRUE(Fake().up.load()) << "allocation " << allowed;
            impl->Release();
            continue;
        }
        ASSERT_FALSE(succeeded);
        EXPECT_EQ(Mgr()->LiveCount(), 0) << "allocation " << allowed;
        EXPECT_FALSE(Mgr()->IsSharedUp()) << "allocation " << allowed;
        EXPECT_FALSE(Fake().up.load()) << "allocation " << allowed;
    }
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(testos::HandleCount() - testos::SyncHandleCount(), handles) << testos::HandlesText();
    CMdApiImpl* again = Create();
    ASSERT_NE(again, nullptr);
    const int againSlot = g_APILog.GetSlot();
    again->Release();
    EXPECT_GE(againSlot, 0);
    if (testos::WhyNotPosix() == nullptr) {
        EXPECT_LE(againSlot, slot);
    }
}
